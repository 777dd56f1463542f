#pragma once

// Include this before any Qt header: GLib's headers use the word "signals",
// which Qt defines as a macro.
#include <libsecret/secret.h>

namespace platform::libsecret {

// The functions of libsecret and of the GLib, GObject and GIO libraries it
// brings, resolved through libsecret when it is first needed instead of
// being linked: the main window's first frame has no need of them. The
// library stays loaded for the life of the process, as its bus connection does.
struct Functions {
  // Whole operations, each waiting for the service or answering later.
  gchar* (*lookupSync)(const SecretSchema*, GCancellable*, GError**, ...) = nullptr;
  void (*storeAsync)(const SecretSchema*, const gchar*, const gchar*, const gchar*, GCancellable*, GAsyncReadyCallback,
                     gpointer, ...) = nullptr;
  gboolean (*storeFinish)(GAsyncResult*, GError**) = nullptr;
  void (*clearAsync)(const SecretSchema*, GCancellable*, GAsyncReadyCallback, gpointer, ...) = nullptr;
  gboolean (*clearFinish)(GAsyncResult*, GError**) = nullptr;
  void (*freeSecret)(gchar*) = nullptr;

  // The service with its session, its secrets as the bus carries them, and its prompts (secret-paths.h).
  SecretService* (*serviceGetSync)(SecretServiceFlags, GCancellable*, GError**) = nullptr;
  GVariant* (*encodeSecret)(SecretService*, SecretValue*) = nullptr;
  void (*promptAtPath)(SecretService*, const gchar*, const GVariantType*, GCancellable*, GAsyncReadyCallback,
                       gpointer) = nullptr;
  GVariant* (*promptAtPathFinish)(SecretService*, GAsyncResult*, GError**) = nullptr;
  SecretValue* (*valueNew)(const gchar*, gssize, const gchar*) = nullptr;
  void (*valueUnref)(gpointer) = nullptr;
  GQuark (*secretErrorDomain)() = nullptr;
  GQuark (*busErrorDomain)() = nullptr;
  GQuark (*ioErrorDomain)() = nullptr;

  // The bus.
  GDBusConnection* (*proxyConnection)(GDBusProxy*) = nullptr;
  const gchar* (*proxyName)(GDBusProxy*) = nullptr;
  void (*setDefaultTimeout)(GDBusProxy*, gint) = nullptr;
  void (*setExitOnClose)(GDBusConnection*, gboolean) = nullptr;
  void (*call)(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
               const GVariantType*, GDBusCallFlags, gint, GCancellable*, GAsyncReadyCallback, gpointer) = nullptr;
  GVariant* (*callFinish)(GDBusConnection*, GAsyncResult*, GError**) = nullptr;

  // Values.
  GVariant* (*variantNew)(const gchar*, ...) = nullptr;
  void (*variantGet)(GVariant*, const gchar*, ...) = nullptr;
  GVariant* (*variantRefSink)(GVariant*) = nullptr;
  void (*variantUnref)(GVariant*) = nullptr;
  GVariantBuilder* (*builderNew)(const GVariantType*) = nullptr;
  void (*builderAdd)(GVariantBuilder*, const gchar*, ...) = nullptr;
  GVariant* (*builderEnd)(GVariantBuilder*) = nullptr;
  void (*builderUnref)(GVariantBuilder*) = nullptr;
  void (*freeStrings)(gchar**) = nullptr;

  // A main loop of its own thread.
  GMainContext* (*contextNew)() = nullptr;
  void (*pushThreadDefault)(GMainContext*) = nullptr;
  GMainLoop* (*loopNew)(GMainContext*, gboolean) = nullptr;
  void (*loopRun)(GMainLoop*) = nullptr;
  GSource* (*idleSourceNew)() = nullptr;
  void (*sourceSetCallback)(GSource*, GSourceFunc, gpointer, GDestroyNotify) = nullptr;
  guint (*sourceAttach)(GSource*, GMainContext*) = nullptr;
  void (*sourceUnref)(GSource*) = nullptr;

  void (*freeError)(GError*) = nullptr;
  void (*freeMemory)(gpointer) = nullptr;
  void (*objectUnref)(gpointer) = nullptr;
};

// The functions, or nullptr when the library cannot be opened.
const Functions* functions();

// The items' schema: the attributes "service" and "account".
const SecretSchema* passwordSchema();

// Owns an error slot for one call.
class ErrorSlot {
 public:
  explicit ErrorSlot(const Functions& library) : library_(library) {}
  ~ErrorSlot() {
    if (error != nullptr) library_.freeError(error);
  }
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  GError* error = nullptr;

 private:
  const Functions& library_;
};

}  // namespace platform::libsecret
