// libsecret comes first (LibSecret.h).
#include "platform/LibSecret.h"

#include "platform/SecretWrites.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace platform::SecretWrites {

namespace {

using libsecret::ErrorSlot;
using libsecret::Functions;

constexpr char kServicePath[] = "/org/freedesktop/secrets";
constexpr char kDefaultCollection[] = "/org/freedesktop/secrets/aliases/default";

const GVariantType* variantType(const char* typeString) {
  // A valid type string is a GVariantType, as GLib's own G_VARIANT_TYPE has it.
  return reinterpret_cast<const GVariantType*>(typeString);
}

using Item = std::pair<QString, QString>;  // service, account

struct Write {
  quint64 id = 0;  // 0 once done
  QString service;
  QString account;
  std::optional<QString> secret;
  std::function<void()> done;

  Item item() const { return {service, account}; }
  QString name() const { return account + QStringLiteral(" (") + service + u')'; }
  // What the keyring shows of the item.
  QByteArray label() const { return QByteArrayLiteral("Osku password (") + account.toUtf8() + ')'; }
};

class Pipeline;

// One write's calls on the bus, handed to GIO as the calls' user data.
struct Call {
  Pipeline* pipeline = nullptr;
  Write write;
  bool overtaken = false;  // a removal whose search a newer write of the item overtook
  int deletesLeft = 0;
  bool needsWholeOperation = false;
};

gpointer handOver(std::shared_ptr<Call> call) {
  return std::make_unique<std::shared_ptr<Call>>(std::move(call)).release();
}

std::shared_ptr<Call> takeBack(gpointer data) {
  const std::unique_ptr<std::shared_ptr<Call>> held(static_cast<std::shared_ptr<Call>*>(data));
  return *held;
}

class Pipeline {
 public:
  // Never destroyed: its thread may wait on the service for as long as the process lives.
  static Pipeline& shared() {
    static Pipeline& pipeline = [] () -> Pipeline& {
      Pipeline& made = *std::make_unique<Pipeline>().release();
      started().store(&made);
      return made;
    }();
    return pipeline;
  }

  // The pipeline once a write has started it; nothing before.
  static std::atomic<Pipeline*>& started() {
    static std::atomic<Pipeline*> pipeline{nullptr};
    return pipeline;
  }

  Pipeline() {
    std::thread([this] { run(); }).detach();
  }

  void put(Write write) {
    std::function<void()> overtaken;
    GMainContext* context = nullptr;
    {
      std::unique_lock lock(mutex_);
      if (unavailable_) {
        lock.unlock();
        if (write.done) write.done();
        return;
      }
      write.id = ++nextId_;
      outstanding_[write.id] = write.name();
      // A write of the item still waiting here gives way to this one, keeping its place.
      bool replaced = false;
      for (Write& waiting : queued_) {
        if (waiting.item() != write.item()) continue;
        outstanding_.erase(waiting.id);
        overtaken = std::move(waiting.done);
        waiting = std::move(write);
        replaced = true;
        break;
      }
      if (!replaced) queued_.push_back(std::move(write));
      changed_.notify_all();
      context = context_;
    }
    if (overtaken) overtaken();
    if (context != nullptr) wake(context);
  }

  bool waitUntilWritten(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    const auto done = [this] { return outstanding_.empty(); };
    if (limit == std::chrono::milliseconds::max()) {
      changed_.wait(lock, done);
      return true;
    }
    return changed_.wait_for(lock, limit, done);
  }

  QStringList unwritten() const {
    std::lock_guard lock(mutex_);
    QStringList names;
    for (const auto& [id, name] : outstanding_) {
      if (!names.contains(name)) names << name;
    }
    return names;
  }

 private:
  struct ItemState {
    quint64 latest = 0;              // the last write of the item sent or held
    std::shared_ptr<Call> searching;  // a removal waiting for its search
    bool wholeOperation = false;      // libsecret runs a whole save or removal (unlock, prompt)
    std::optional<Write> held;        // the newest write given meanwhile
  };

  // The writes' thread: a GLib main loop of its own, where every answer of the service arrives.
  void run() {
    library_ = libsecret::functions();
    GMainContext* context = library_ != nullptr ? library_->contextNew() : nullptr;
    if (context == nullptr) {
      std::deque<Write> left;
      {
        std::lock_guard lock(mutex_);
        unavailable_ = true;
        left.swap(queued_);
      }
      for (Write& write : left) finish(write);
      return;
    }
    library_->pushThreadDefault(context);
    GMainLoop* loop = library_->loopNew(context, FALSE);
    {
      std::lock_guard lock(mutex_);
      context_ = context;
    }
    wake(context);
    library_->loopRun(loop);
  }

  void wake(GMainContext* context) {
    const Functions& lib = *libsecret::functions();
    GSource* source = lib.idleSourceNew();
    lib.sourceSetCallback(
        source,
        [](gpointer self) -> gboolean {
          static_cast<Pipeline*>(self)->sendWaiting();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    lib.sourceAttach(source, context);
    lib.sourceUnref(source);
  }

  std::optional<Write> takeWaiting() {
    std::lock_guard lock(mutex_);
    if (queued_.empty()) return std::nullopt;
    Write next = std::move(queued_.front());
    queued_.pop_front();
    return next;
  }

  void sendWaiting() {
    const bool connected = ensureService();
    while (std::optional<Write> next = takeWaiting()) {
      if (connected) {
        send(std::move(*next));
      } else {
        finish(*next);
      }
    }
  }

  // The service with an open session, asked for once it answers. Until then
  // writes wait here: nothing of them is on the bus yet.
  bool ensureService() {
    if (service_ != nullptr) return true;
    ErrorSlot slot(*library_);
    service_ = library_->serviceGetSync(SECRET_SERVICE_OPEN_SESSION, nullptr, &slot.error);
    if (service_ == nullptr) return false;
    // The shared bus connection would raise SIGTERM when the bus goes, as
    // its closing is seen on this loop: a bus that goes ends no process here.
    library_->setExitOnClose(connection(), FALSE);
    return true;
  }

  GDBusConnection* connection() const {
    return library_->proxyConnection(reinterpret_cast<GDBusProxy*>(service_));
  }
  const gchar* busName() const { return library_->proxyName(reinterpret_cast<GDBusProxy*>(service_)); }

  void finish(Write& write) {
    if (write.id == 0) return;
    const quint64 id = write.id;
    write.id = 0;
    if (write.done) std::exchange(write.done, nullptr)();
    std::lock_guard lock(mutex_);
    outstanding_.erase(id);
    changed_.notify_all();
  }

  void send(Write write) {
    ItemState& item = items_[write.item()];
    item.latest = write.id;
    if (item.wholeOperation) {
      if (item.held) finish(*item.held);
      item.held = std::move(write);
      return;
    }
    if (item.searching) {
      // Its item is deleted only if no newer write of it has gone out meanwhile.
      item.searching->overtaken = true;
      finish(item.searching->write);
      item.searching.reset();
    }
    if (write.secret) {
      createItem(std::move(write));
    } else {
      searchItem(std::move(write));
    }
  }

  GVariant* attributes(const Write& write, bool withSchema) const {
    const Functions& lib = *library_;
    GVariantBuilder* builder = lib.builderNew(variantType("a{ss}"));
    lib.builderAdd(builder, "{ss}", "service", write.service.toUtf8().constData());
    lib.builderAdd(builder, "{ss}", "account", write.account.toUtf8().constData());
    // Saved as libsecret saves with a schema, so the same item is replaced.
    if (withSchema) lib.builderAdd(builder, "{ss}", "xdg:schema", libsecret::passwordSchema()->name);
    GVariant* value = lib.builderEnd(builder);
    lib.builderUnref(builder);
    return value;
  }

  // One call: CreateItem, replacing the item with the same attributes.
  void createItem(Write write) {
    const Functions& lib = *library_;
    const QByteArray secret = write.secret->toUtf8();
    SecretValue* value = lib.valueNew(secret.constData(), secret.size(), "text/plain");
    GVariant* encoded = lib.encodeSecret(service_, value);
    lib.valueUnref(value);
    if (encoded == nullptr) {
      finish(write);
      return;
    }
    const QByteArray label = write.label();
    GVariantBuilder* properties = lib.builderNew(variantType("a{sv}"));
    lib.builderAdd(properties, "{sv}", "org.freedesktop.Secret.Item.Label", lib.variantNew("s", label.constData()));
    lib.builderAdd(properties, "{sv}", "org.freedesktop.Secret.Item.Attributes", attributes(write, true));
    GVariant* parameters = lib.variantNew("(@a{sv}@(oayays)b)", lib.builderEnd(properties), encoded, TRUE);
    lib.builderUnref(properties);
    callService(kDefaultCollection, "org.freedesktop.Secret.Collection", "CreateItem", parameters, "(oo)",
                &Pipeline::created, std::make_shared<Call>(Call{this, std::move(write)}));
  }

  // One method call, answered on this thread's loop to done with call.
  void callService(const char* path, const char* interface, const char* method, GVariant* parameters,
                   const char* replyType, GAsyncReadyCallback done, std::shared_ptr<Call> call) const {
    library_->call(connection(), busName(), path, interface, method, parameters, variantType(replyType),
                   G_DBUS_CALL_FLAGS_NONE, G_MAXINT, nullptr, done, handOver(std::move(call)));
  }

  // A write the service took is done; one it turned down for want of an
  // unlock or a prompt goes to libsecret's whole operation.
  void endWrite(Write& write, bool needsWholeOperation) {
    if (needsWholeOperation) {
      runWhole(write);
    } else {
      finish(write);
    }
  }

  static void created(GObject* source, GAsyncResult* result, gpointer data) {
    const std::shared_ptr<Call> call = takeBack(data);
    Pipeline& self = *call->pipeline;
    const Functions& lib = *self.library_;
    ErrorSlot slot(lib);
    GVariant* reply = lib.callFinish(reinterpret_cast<GDBusConnection*>(source), result, &slot.error);
    bool prompted = false;
    if (reply != nullptr) {
      const gchar* itemPath = nullptr;
      const gchar* prompt = nullptr;
      lib.variantGet(reply, "(&o&o)", &itemPath, &prompt);
      prompted = std::strcmp(prompt, "/") != 0;
      lib.variantUnref(reply);
    }
    self.endWrite(call->write, prompted || self.needsWholeOperation(slot.error));
  }

  // A removal: SearchItems, then Delete of each unlocked item found.
  void searchItem(Write write) {
    const Functions& lib = *library_;
    GVariant* parameters = lib.variantNew("(@a{ss})", attributes(write, false));
    auto call = std::make_shared<Call>(Call{this, std::move(write)});
    items_[call->write.item()].searching = call;
    callService(kServicePath, "org.freedesktop.Secret.Service", "SearchItems", parameters, "(aoao)",
                &Pipeline::searched, call);
  }

  static void searched(GObject* source, GAsyncResult* result, gpointer data) {
    const std::shared_ptr<Call> call = takeBack(data);
    Pipeline& self = *call->pipeline;
    const Functions& lib = *self.library_;
    ErrorSlot slot(lib);
    GVariant* reply = lib.callFinish(reinterpret_cast<GDBusConnection*>(source), result, &slot.error);
    if (call->overtaken) {
      if (reply != nullptr) lib.variantUnref(reply);
      return;
    }
    self.items_[call->write.item()].searching.reset();
    if (reply == nullptr) {
      self.endWrite(call->write, self.needsWholeOperation(slot.error));
      return;
    }
    const gchar** unlocked = nullptr;
    const gchar** locked = nullptr;
    lib.variantGet(reply, "(^a&o^a&o)", &unlocked, &locked);
    for (const gchar** path = unlocked; *path != nullptr; ++path) {
      ++call->deletesLeft;
      self.callService(*path, "org.freedesktop.Secret.Item", "Delete", nullptr, "(o)", &Pipeline::deleted, call);
    }
    lib.freeMemory(unlocked);
    lib.freeMemory(locked);
    lib.variantUnref(reply);
    if (call->deletesLeft == 0) self.finish(call->write);
  }

  static void deleted(GObject* source, GAsyncResult* result, gpointer data) {
    const std::shared_ptr<Call> call = takeBack(data);
    Pipeline& self = *call->pipeline;
    const Functions& lib = *self.library_;
    ErrorSlot slot(lib);
    GVariant* reply = lib.callFinish(reinterpret_cast<GDBusConnection*>(source), result, &slot.error);
    if (reply != nullptr) {
      const gchar* prompt = nullptr;
      lib.variantGet(reply, "(&o)", &prompt);
      if (std::strcmp(prompt, "/") != 0) call->needsWholeOperation = true;
      lib.variantUnref(reply);
    } else if (self.needsWholeOperation(slot.error)) {
      call->needsWholeOperation = true;
    }
    if (--call->deletesLeft > 0) return;
    self.endWrite(call->write, call->needsWholeOperation);
  }

  // What libsecret's whole operation handles and one call cannot: a locked
  // collection (unlocked with the user's consent), a missing default
  // collection, a prompt.
  bool needsWholeOperation(const GError* error) const {
    if (error == nullptr) return false;
    gchar* name = library_->remoteErrorName(error);
    if (name == nullptr) return false;
    static const char* const kNames[] = {"org.freedesktop.Secret.Error.IsLocked",
                                         "org.freedesktop.Secret.Error.NoSuchObject",
                                         "org.freedesktop.DBus.Error.UnknownMethod",
                                         "org.freedesktop.DBus.Error.UnknownObject"};
    bool needed = false;
    for (const char* known : kNames) needed = needed || std::strcmp(name, known) == 0;
    library_->freeMemory(name);
    return needed;
  }

  // Hands the write to libsecret's whole save or removal, unless a newer
  // write of the item has gone out since. Newer writes of the item wait for
  // it, as libsecret's calls cannot be ordered with them.
  void runWhole(Write& write) {
    ItemState& item = items_[write.item()];
    if (item.latest != write.id) {
      finish(write);
      return;
    }
    item.wholeOperation = true;
    const Functions& lib = *library_;
    const QByteArray service = write.service.toUtf8();
    const QByteArray account = write.account.toUtf8();
    auto call = std::make_shared<Call>(Call{this, std::exchange(write, Write{})});
    if (call->write.secret) {
      const QByteArray secret = call->write.secret->toUtf8();
      const QByteArray label = call->write.label();
      lib.storeAsync(libsecret::passwordSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret.constData(),
                     nullptr, &Pipeline::wholeDone, handOver(call), "service", service.constData(), "account",
                     account.constData(), nullptr);
    } else {
      lib.clearAsync(libsecret::passwordSchema(), nullptr, &Pipeline::wholeDone, handOver(call), "service",
                     service.constData(), "account", account.constData(), nullptr);
    }
  }

  static void wholeDone(GObject*, GAsyncResult* result, gpointer data) {
    const std::shared_ptr<Call> call = takeBack(data);
    Pipeline& self = *call->pipeline;
    const Functions& lib = *self.library_;
    ErrorSlot slot(lib);
    if (call->write.secret) {
      lib.storeFinish(result, &slot.error);
    } else {
      lib.clearFinish(result, &slot.error);
    }
    ItemState& item = self.items_[call->write.item()];
    self.finish(call->write);
    item.wholeOperation = false;
    if (item.held) {
      Write next = std::move(*item.held);
      item.held.reset();
      self.send(std::move(next));
    }
  }

  // Shared with the callers.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Write> queued_;
  std::map<quint64, QString> outstanding_;  // by id: the order given
  quint64 nextId_ = 0;
  GMainContext* context_ = nullptr;  // once the thread runs its loop
  bool unavailable_ = false;

  // The writes' thread only.
  const Functions* library_ = nullptr;
  SecretService* service_ = nullptr;
  std::map<Item, ItemState> items_;
};

}  // namespace

void put(const QString& service, const QString& account, std::optional<QString> secret, std::function<void()> done) {
  Write write;
  write.service = service;
  write.account = account;
  write.secret = std::move(secret);
  write.done = std::move(done);
  Pipeline::shared().put(std::move(write));
}

bool waitUntilWritten(std::chrono::milliseconds limit) {
  Pipeline* pipeline = Pipeline::started().load();
  return pipeline == nullptr || pipeline->waitUntilWritten(limit);
}

QStringList unwritten() {
  Pipeline* pipeline = Pipeline::started().load();
  return pipeline == nullptr ? QStringList() : pipeline->unwritten();
}

}  // namespace platform::SecretWrites
