/*
 * Opens libsecret at run time and hands out a table of its functions and GLib's, together with the
 * schema that password items are stored under. The first request for the table opens the library
 * and looks the names up one after another; later requests get the same answer. The table is all
 * or nothing, so a caller that has checked the pointer may call through any entry.
 */
#include "platform/secrets/LibSecret.h"

#include <dlfcn.h>

#include <optional>

namespace platform::libsecret {

namespace {

// True when every function was found.
template <typename Function>
bool resolve(void* library, Function& slot, const char* name) {
  // The cast takes its type from the slot, and nothing compares it with the symbol: the slot's
  // declaration in Functions must match the signature of the function named.
  slot = reinterpret_cast<Function>(dlsym(library, name));
  return slot != nullptr;
}

std::optional<Functions> load() {
  // RTLD_NOW binds the library's symbols here, so one that cannot be bound fails this call and not
  // a later one.
  void* library = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  Functions f;
  // dlsym searches the library and then the libraries it depends on (GLib, GIO).
  const bool found =
      resolve(library, f.lookupSync, "secret_password_lookup_sync") &&
      resolve(library, f.storeAsync, "secret_password_store") &&
      resolve(library, f.storeFinish, "secret_password_store_finish") &&
      resolve(library, f.clearAsync, "secret_password_clear") &&
      resolve(library, f.clearFinish, "secret_password_clear_finish") &&
      resolve(library, f.freeSecret, "secret_password_free") &&
      resolve(library, f.serviceGetSync, "secret_service_get_sync") &&
      resolve(library, f.encodeSecret, "secret_service_encode_dbus_secret") &&
      resolve(library, f.promptAtPath, "secret_service_prompt_at_dbus_path") &&
      resolve(library, f.promptAtPathFinish, "secret_service_prompt_at_dbus_path_finish") &&
      resolve(library, f.valueNew, "secret_value_new") && resolve(library, f.valueUnref, "secret_value_unref") &&
      resolve(library, f.secretErrorDomain, "secret_error_get_quark") &&
      resolve(library, f.busErrorDomain, "g_dbus_error_quark") && resolve(library, f.ioErrorDomain, "g_io_error_quark") &&
      resolve(library, f.proxyConnection, "g_dbus_proxy_get_connection") &&
      resolve(library, f.proxyName, "g_dbus_proxy_get_name") &&
      resolve(library, f.setDefaultTimeout, "g_dbus_proxy_set_default_timeout") &&
      resolve(library, f.setExitOnClose, "g_dbus_connection_set_exit_on_close") &&
      resolve(library, f.call, "g_dbus_connection_call") &&
      resolve(library, f.callFinish, "g_dbus_connection_call_finish") &&
      resolve(library, f.variantNew, "g_variant_new") && resolve(library, f.variantGet, "g_variant_get") &&
      resolve(library, f.variantRefSink, "g_variant_ref_sink") &&
      resolve(library, f.variantUnref, "g_variant_unref") && resolve(library, f.builderNew, "g_variant_builder_new") &&
      resolve(library, f.builderAdd, "g_variant_builder_add") &&
      resolve(library, f.builderEnd, "g_variant_builder_end") &&
      resolve(library, f.builderUnref, "g_variant_builder_unref") &&
      resolve(library, f.freeStrings, "g_strfreev") &&
      resolve(library, f.contextNew, "g_main_context_new") &&
      resolve(library, f.pushThreadDefault, "g_main_context_push_thread_default") &&
      resolve(library, f.loopNew, "g_main_loop_new") && resolve(library, f.loopRun, "g_main_loop_run") &&
      resolve(library, f.idleSourceNew, "g_idle_source_new") &&
      resolve(library, f.sourceSetCallback, "g_source_set_callback") &&
      resolve(library, f.sourceAttach, "g_source_attach") && resolve(library, f.sourceUnref, "g_source_unref") &&
      resolve(library, f.freeError, "g_error_free") && resolve(library, f.freeMemory, "g_free") &&
      resolve(library, f.objectUnref, "g_object_unref");
  // The chain above stops at the first name not found, so a single missing function gives up the
  // whole table.
  if (!found) return std::nullopt;
  return f;
}

}  // namespace

const Functions* functions() {
  // Initialised once even when several threads arrive together: the others wait for the first. A
  // failed load is kept too and not tried again.
  static const std::optional<Functions> loaded = load();
  return loaded ? &*loaded : nullptr;
}

const SecretSchema* passwordSchema() {
  // The attribute names must equal the keys passed to the lookup, store and clear calls, and items
  // already saved are found by them. The entry with the null name ends the list.
  static const SecretSchema schema = {
      "com.brevandt.osku.GenericPassword",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

}  // namespace platform::libsecret
