// libsecret comes first (LibSecret.h).
#include "platform/secrets/LibSecret.h"

#include "platform/secrets/SecretWrites.h"

#include "platform/logging/Log.h"

#include <atomic>
#include <condition_variable>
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

// The service's objects and calls on the bus (the Secret Service API).
constexpr char kServicePath[] = "/org/freedesktop/secrets";
constexpr char kServiceInterface[] = "org.freedesktop.Secret.Service";
constexpr char kCollectionInterface[] = "org.freedesktop.Secret.Collection";
constexpr char kItemInterface[] = "org.freedesktop.Secret.Item";
// The default collection by its alias, followed at each call as libsecret's own saves follow it.
constexpr char kDefaultCollection[] = "/org/freedesktop/secrets/aliases/default";
constexpr char kLabelProperty[] = "org.freedesktop.Secret.Item.Label";
constexpr char kAttributesProperty[] = "org.freedesktop.Secret.Item.Attributes";
// What a call that needs no prompt gives as its prompt.
constexpr char kNoPrompt[] = "/";
// A service that waits for its user (an unlock prompt) may answer long after
// D-Bus's default 25 s; GDBus waits without limit for this value.
constexpr gint kNoTimeout = G_MAXINT;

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

// One write's calls on the bus, handed to libsecret as the calls' user data.
struct Call {
  Pipeline* pipeline = nullptr;
  Write write;
  bool overtaken = false;  // a removal whose search a newer write of the item overtook
  int deletesLeft = 0;
  bool needsWholeOperation = false;
  std::optional<QString> failure = std::nullopt;  // the first deletion's error, for the log
};

gpointer handOver(std::shared_ptr<Call> call) {
  return std::make_unique<std::shared_ptr<Call>>(std::move(call)).release();
}

std::shared_ptr<Call> takeBack(gpointer data) {
  const std::unique_ptr<std::shared_ptr<Call>> held(static_cast<std::shared_ptr<Call>*>(data));
  return *held;
}

// Holds one reference to a value.
class HeldVariant {
 public:
  HeldVariant(const Functions& library, GVariant* value) : library_(library), value_(library.variantRefSink(value)) {}
  ~HeldVariant() { library_.variantUnref(value_); }
  HeldVariant(const HeldVariant&) = delete;
  HeldVariant& operator=(const HeldVariant&) = delete;
  GVariant* get() const { return value_; }

 private:
  const Functions& library_;
  GVariant* value_;
};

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
      outstanding_[write.id] = Outstanding{write.name(), false};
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

  Unwritten unwritten() const {
    std::lock_guard lock(mutex_);
    Unwritten left;
    for (const auto& [id, write] : outstanding_) {
      QStringList& names = write.sent ? left.sent : left.unsent;
      if (!names.contains(write.name)) names << write.name;
    }
    return left;
  }

 private:
  struct ItemState {
    quint64 latest = 0;              // the last write of the item sent or held
    std::shared_ptr<Call> searching;  // a removal waiting for its search
    bool wholeOperation = false;      // libsecret runs a whole save or removal (unlock, new collection)
    std::optional<Write> held;        // the newest write given meanwhile
  };

  // The writes' thread: a GLib main loop of its own, where every answer of the service arrives.
  void run() {
    library_ = libsecret::functions();
    if (library_ != nullptr) {
      secretErrors_ = library_->secretErrorDomain();
      busErrors_ = library_->busErrorDomain();
    }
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
    ownContext_ = context;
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
    const Connection connection = ensureService();
    if (connection == Connection::unanswered) {
      // The writes wait for the service, unsent; asked again at once, as
      // each question waits as long as the bus lets it.
      wake(ownContext_);
      return;
    }
    while (std::optional<Write> next = takeWaiting()) {
      if (connection == Connection::ready) {
        send(std::move(*next));
      } else {
        finish(*next);
      }
    }
  }

  enum class Connection { ready, absent, unanswered };

  // The service with an open session, asked for once it answers. Until then
  // writes wait here: nothing of them is on the bus yet.
  Connection ensureService() {
    if (service_ != nullptr) return Connection::ready;
    ErrorSlot slot(*library_);
    service_ = library_->serviceGetSync(SECRET_SERVICE_OPEN_SESSION, nullptr, &slot.error);
    if (service_ == nullptr) {
      const bool timedOut = slot.error != nullptr && slot.error->domain == library_->ioErrorDomain() &&
                            slot.error->code == G_IO_ERROR_TIMED_OUT;
      return timedOut ? Connection::unanswered : Connection::absent;
    }
    // The shared bus connection would raise SIGTERM when the bus goes, as
    // its closing is seen on this loop: a bus that goes ends no process here.
    library_->setExitOnClose(connection(), FALSE);
    // libsecret's own calls on the service (a whole save or removal) wait as
    // long as the service takes too, as the item calls here do.
    library_->setDefaultTimeout(proxy(), kNoTimeout);
    return Connection::ready;
  }

  GDBusProxy* proxy() const { return reinterpret_cast<GDBusProxy*>(service_); }
  GDBusConnection* connection() const { return library_->proxyConnection(proxy()); }

  // One call on the service's bus connection, answered on this loop.
  void callService(const char* path, const char* interface, const char* method, GVariant* parameters,
                   const char* replyType, GAsyncReadyCallback answered, std::shared_ptr<Call> call) {
    const Functions& lib = *library_;
    lib.call(connection(), lib.proxyName(proxy()), path, interface, method, parameters, variantType(replyType),
             G_DBUS_CALL_FLAGS_NO_AUTO_START, kNoTimeout, nullptr, answered, handOver(std::move(call)));
  }

  // Once a write's change is on the bus, the service may make it even when
  // this process ends before it answers.
  void markSent(const Write& write) {
    std::lock_guard lock(mutex_);
    const auto found = outstanding_.find(write.id);
    if (found != outstanding_.end()) found->second.sent = true;
  }

  // A write the service turned down or that failed on the bus, with the
  // service's own words; the secret is never among them.
  static void logFailure(const Write& write, const QString& reason) {
    Logger("RDPConnection")
        .error(QStringLiteral("The secret service did not %1 the password of %2: %3"),
               {LogArg::pub(write.secret ? QStringLiteral("save") : QStringLiteral("remove")), LogArg::pub(write.name()),
                LogArg::pub(reason)});
  }

  static QString reasonOf(const GError* error) {
    return error != nullptr ? QString::fromUtf8(error->message) : QStringLiteral("its prompt was dismissed");
  }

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

  // As libsecret saves with a schema (its name among them, so the same
  // item is replaced) and searches with it (without the name, as the schema
  // does not match names).
  GVariant* attributesOf(const Write& write, bool withSchemaName) const {
    const Functions& lib = *library_;
    GVariantBuilder* builder = lib.builderNew(variantType("a{ss}"));
    lib.builderAdd(builder, "{ss}", "service", write.service.toUtf8().constData());
    lib.builderAdd(builder, "{ss}", "account", write.account.toUtf8().constData());
    if (withSchemaName) lib.builderAdd(builder, "{ss}", "xdg:schema", libsecret::passwordSchema()->name);
    GVariant* value = lib.builderEnd(builder);
    lib.builderUnref(builder);
    return value;
  }

  GVariant* propertiesOf(const Write& write) const {
    const Functions& lib = *library_;
    GVariantBuilder* builder = lib.builderNew(variantType("a{sv}"));
    lib.builderAdd(builder, "{sv}", kLabelProperty, lib.variantNew("s", write.label().constData()));
    lib.builderAdd(builder, "{sv}", kAttributesProperty, attributesOf(write, true));
    GVariant* value = lib.builderEnd(builder);
    lib.builderUnref(builder);
    return value;
  }

  // One call creating the item, in place of the one with the same
  // attributes. A prompt the service asks for is shown by libsecret.
  void createItem(Write write) {
    const Functions& lib = *library_;
    const QByteArray secret = write.secret->toUtf8();
    SecretValue* value = lib.valueNew(secret.constData(), secret.size(), "text/plain");
    GVariant* encoded = lib.encodeSecret(service_, value);
    lib.valueUnref(value);
    if (encoded == nullptr) {
      logFailure(write, QStringLiteral("no session with the service"));
      finish(write);
      return;
    }
    const HeldVariant sealed(lib, encoded);
    const HeldVariant properties(lib, propertiesOf(write));
    markSent(write);
    callService(kDefaultCollection, kCollectionInterface, "CreateItem",
                lib.variantNew("(@a{sv}@(oayays)b)", properties.get(), sealed.get(), TRUE), "(oo)", &Pipeline::created,
                std::make_shared<Call>(Call{this, std::move(write)}));
  }

  // A write the service took is done; one it turned down for want of an
  // unlock or a collection goes to libsecret's whole operation; one that
  // failed otherwise is logged and done.
  void endWrite(Write& write, bool needsWholeOperation, const std::optional<QString>& failure) {
    if (needsWholeOperation) {
      runWhole(write);
      return;
    }
    if (failure) logFailure(write, *failure);
    finish(write);
  }

  // The answer of a call that may ask for a prompt ("(oo)": the item first,
  // or "(o)"): the prompt's path, when it does.
  static std::optional<QByteArray> promptOf(const Functions& lib, GVariant* reply, bool itemFirst) {
    const gchar* itemPath = nullptr;
    const gchar* promptPath = nullptr;
    if (itemFirst) {
      lib.variantGet(reply, "(&o&o)", &itemPath, &promptPath);
    } else {
      lib.variantGet(reply, "(&o)", &promptPath);
    }
    const QByteArray prompt(promptPath);
    lib.variantUnref(reply);
    if (prompt.isEmpty() || prompt == kNoPrompt) return std::nullopt;
    return prompt;
  }

  void prompt(const QByteArray& path, const char* resultType, std::shared_ptr<Call> call) {
    library_->promptAtPath(service_, path.constData(), resultType != nullptr ? variantType(resultType) : nullptr,
                           nullptr, &Pipeline::prompted, handOver(std::move(call)));
  }

  static void created(GObject*, GAsyncResult* result, gpointer data) {
    const std::shared_ptr<Call> call = takeBack(data);
    Pipeline& self = *call->pipeline;
    const Functions& lib = *self.library_;
    ErrorSlot slot(lib);
    GVariant* reply = lib.callFinish(self.connection(), result, &slot.error);
    if (reply != nullptr) {
      if (const auto path = promptOf(lib, reply, true)) {
        self.prompt(*path, "o", call);
        return;
      }
      self.finish(call->write);
      return;
    }
    self.endWrite(call->write, self.needsWholeOperation(slot.error), reasonOf(slot.error));
  }

  // A prompt the user answered or dismissed ends its save or its deletion.
  static void prompted(GObject*, GAsyncResult* result, gpointer data) {
    const std::shared_ptr<Call> call = takeBack(data);
    Pipeline& self = *call->pipeline;
    const Functions& lib = *self.library_;
    ErrorSlot slot(lib);
    GVariant* answer = lib.promptAtPathFinish(self.service_, result, &slot.error);
    std::optional<QString> failure;
    if (answer != nullptr) {
      lib.variantUnref(answer);
    } else {
      failure = reasonOf(slot.error);
    }
    if (call->write.secret) {
      self.endWrite(call->write, false, failure);
    } else {
      self.deletionEnded(*call, false, failure);
    }
  }

  // A removal: a search, then the deletion of each unlocked item found
  // (libsecret's whole removal leaves locked ones alone too). Every call
  // goes out on one connection as it is made, so a removal reaches the
  // service after the saves given before it.
  void searchItem(Write write) {
    auto call = std::make_shared<Call>(Call{this, std::move(write)});
    items_[call->write.item()].searching = call;
    callService(kServicePath, kServiceInterface, "SearchItems",
                library_->variantNew("(@a{ss})", attributesOf(call->write, false)), "(aoao)", &Pipeline::searched,
                call);
  }

  static void searched(GObject*, GAsyncResult* result, gpointer data) {
    const std::shared_ptr<Call> call = takeBack(data);
    Pipeline& self = *call->pipeline;
    const Functions& lib = *self.library_;
    ErrorSlot slot(lib);
    GVariant* reply = lib.callFinish(self.connection(), result, &slot.error);
    if (call->overtaken) {
      if (reply != nullptr) lib.variantUnref(reply);
      return;
    }
    self.items_[call->write.item()].searching.reset();
    if (reply == nullptr) {
      self.endWrite(call->write, self.needsWholeOperation(slot.error), reasonOf(slot.error));
      return;
    }
    gchar** unlocked = nullptr;
    gchar** locked = nullptr;
    lib.variantGet(reply, "(^ao^ao)", &unlocked, &locked);
    lib.variantUnref(reply);
    lib.freeStrings(locked);
    for (gchar** path = unlocked; *path != nullptr; ++path) {
      if (call->deletesLeft++ == 0) self.markSent(call->write);
      self.callService(*path, kItemInterface, "Delete", lib.variantNew("()"), "(o)", &Pipeline::deleted, call);
    }
    lib.freeStrings(unlocked);
    if (call->deletesLeft == 0) self.finish(call->write);
  }

  static void deleted(GObject*, GAsyncResult* result, gpointer data) {
    const std::shared_ptr<Call> call = takeBack(data);
    Pipeline& self = *call->pipeline;
    const Functions& lib = *self.library_;
    ErrorSlot slot(lib);
    GVariant* reply = lib.callFinish(self.connection(), result, &slot.error);
    if (reply != nullptr) {
      if (const auto path = promptOf(lib, reply, false)) {
        self.prompt(*path, nullptr, call);
        return;
      }
      self.deletionEnded(*call, false, std::nullopt);
      return;
    }
    self.deletionEnded(*call, self.needsWholeOperation(slot.error), reasonOf(slot.error));
  }

  // The removal ends with its last deletion.
  void deletionEnded(Call& call, bool needsWholeOperation, const std::optional<QString>& failure) {
    if (needsWholeOperation) {
      call.needsWholeOperation = true;
    } else if (failure && !call.failure) {
      call.failure = failure;
    }
    if (--call.deletesLeft > 0) return;
    endWrite(call.write, call.needsWholeOperation, call.failure);
  }

  // What libsecret's whole operation handles and its item calls cannot: a
  // locked collection (unlocked with the user's consent), a missing default
  // collection, a service without the calls.
  bool needsWholeOperation(const GError* error) const {
    if (error == nullptr) return false;
    if (error->domain == secretErrors_) {
      return error->code == SECRET_ERROR_IS_LOCKED || error->code == SECRET_ERROR_NO_SUCH_OBJECT;
    }
    if (error->domain == busErrors_) {
      return error->code == G_DBUS_ERROR_UNKNOWN_METHOD || error->code == G_DBUS_ERROR_UNKNOWN_OBJECT;
    }
    return false;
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
    // What libsecret has sent by the quit is not known: the service may still make it.
    markSent(write);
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
    if (slot.error != nullptr) logFailure(call->write, reasonOf(slot.error));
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
  struct Outstanding {
    QString name;
    bool sent = false;  // its change is on the bus
  };
  std::map<quint64, Outstanding> outstanding_;  // by id: the order given
  quint64 nextId_ = 0;
  GMainContext* context_ = nullptr;  // once the thread runs its loop
  bool unavailable_ = false;

  // The writes' thread only.
  const Functions* library_ = nullptr;
  GMainContext* ownContext_ = nullptr;
  GQuark secretErrors_ = 0;  // the service's errors, as libsecret registers them
  GQuark busErrors_ = 0;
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

Unwritten unwritten() {
  Pipeline* pipeline = Pipeline::started().load();
  return pipeline == nullptr ? Unwritten{} : pipeline->unwritten();
}

}  // namespace platform::SecretWrites
