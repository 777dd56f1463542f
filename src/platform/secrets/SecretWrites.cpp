// libsecret comes first (LibSecret.h).
#include "platform/secrets/LibSecret.h"

#include "platform/secrets/SecretWrites.h"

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

// The default collection by its alias, followed at each call as libsecret's own saves follow it.
constexpr char kDefaultCollection[] = "/org/freedesktop/secrets/aliases/default";
// libsecret's item call takes the item's properties by their names on the bus.
constexpr char kLabelProperty[] = "org.freedesktop.Secret.Item.Label";
constexpr char kAttributesProperty[] = "org.freedesktop.Secret.Item.Attributes";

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
};

gpointer handOver(std::shared_ptr<Call> call) {
  return std::make_unique<std::shared_ptr<Call>>(std::move(call)).release();
}

std::shared_ptr<Call> takeBack(gpointer data) {
  const std::unique_ptr<std::shared_ptr<Call>> held(static_cast<std::shared_ptr<Call>*>(data));
  return *held;
}

// A GLib table of borrowed keys and values, for a call that copies what it needs before it returns.
class BorrowedTable {
 public:
  explicit BorrowedTable(const Functions& library)
      : library_(library), table_(library.hashTableNew(library.stringHash, library.stringEqual)) {}
  ~BorrowedTable() { library_.hashTableUnref(table_); }
  BorrowedTable(const BorrowedTable&) = delete;
  BorrowedTable& operator=(const BorrowedTable&) = delete;

  void insert(const char* key, gconstpointer value) {
    library_.hashTableInsert(table_, const_cast<char*>(key), const_cast<gpointer>(value));
  }
  GHashTable* get() const { return table_; }

 private:
  const Functions& library_;
  GHashTable* table_;
};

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

  // Saved as libsecret saves with a schema, so the same item is replaced.
  GVariant* attributesOf(const Write& write) const {
    const Functions& lib = *library_;
    GVariantBuilder* builder = lib.builderNew(variantType("a{ss}"));
    lib.builderAdd(builder, "{ss}", "service", write.service.toUtf8().constData());
    lib.builderAdd(builder, "{ss}", "account", write.account.toUtf8().constData());
    lib.builderAdd(builder, "{ss}", "xdg:schema", libsecret::passwordSchema()->name);
    GVariant* value = lib.builderEnd(builder);
    lib.builderUnref(builder);
    return value;
  }

  // One call creating the item, in place of the one with the same attributes. A
  // prompt the service asks for is shown by libsecret, as its own save would.
  void createItem(Write write) {
    const Functions& lib = *library_;
    const HeldVariant label(lib, lib.variantNew("s", write.label().constData()));
    const HeldVariant attributes(lib, attributesOf(write));
    BorrowedTable properties(lib);
    properties.insert(kLabelProperty, label.get());
    properties.insert(kAttributesProperty, attributes.get());
    const QByteArray secret = write.secret->toUtf8();
    SecretValue* value = lib.valueNew(secret.constData(), secret.size(), "text/plain");
    lib.createItem(service_, kDefaultCollection, properties.get(), value, SECRET_ITEM_CREATE_REPLACE, nullptr,
                   &Pipeline::created, handOver(std::make_shared<Call>(Call{this, std::move(write)})));
    lib.valueUnref(value);
  }

  // A write the service took is done; one it turned down for want of an
  // unlock or a collection goes to libsecret's whole operation.
  void endWrite(Write& write, bool needsWholeOperation) {
    if (needsWholeOperation) {
      runWhole(write);
    } else {
      finish(write);
    }
  }

  static void created(GObject*, GAsyncResult* result, gpointer data) {
    const std::shared_ptr<Call> call = takeBack(data);
    Pipeline& self = *call->pipeline;
    const Functions& lib = *self.library_;
    ErrorSlot slot(lib);
    lib.freeMemory(lib.createItemFinish(self.service_, result, &slot.error));
    self.endWrite(call->write, self.needsWholeOperation(slot.error));
  }

  // A removal: a search, then the deletion of each unlocked item found
  // (libsecret's whole removal leaves locked ones alone too).
  // libsecret sends a creation once it has checked for its session, a turn
  // of this loop later; the search goes out behind the same check, so a
  // removal reaches the service after the saves given before it.
  void searchItem(Write write) {
    auto call = std::make_shared<Call>(Call{this, std::move(write)});
    items_[call->write.item()].searching = call;
    library_->ensureSession(service_, nullptr, &Pipeline::readyToSearch, handOver(call));
  }

  static void readyToSearch(GObject*, GAsyncResult* result, gpointer data) {
    const std::shared_ptr<Call> call = takeBack(data);
    Pipeline& self = *call->pipeline;
    const Functions& lib = *self.library_;
    {
      // The search needs no session: how its check ended changes nothing.
      ErrorSlot slot(lib);
      lib.ensureSessionFinish(self.service_, result, &slot.error);
    }
    if (call->overtaken) return;
    const QByteArray service = call->write.service.toUtf8();
    const QByteArray account = call->write.account.toUtf8();
    BorrowedTable attributes(lib);
    attributes.insert("service", service.constData());
    attributes.insert("account", account.constData());
    lib.searchItems(self.service_, libsecret::passwordSchema(), attributes.get(), nullptr, &Pipeline::searched,
                    handOver(call));
  }

  static void searched(GObject*, GAsyncResult* result, gpointer data) {
    const std::shared_ptr<Call> call = takeBack(data);
    Pipeline& self = *call->pipeline;
    const Functions& lib = *self.library_;
    ErrorSlot slot(lib);
    gchar** unlocked = nullptr;
    gchar** locked = nullptr;
    const bool found = lib.searchItemsFinish(self.service_, result, &unlocked, &locked, &slot.error) != FALSE;
    lib.freeStrings(locked);
    if (call->overtaken) {
      lib.freeStrings(unlocked);
      return;
    }
    self.items_[call->write.item()].searching.reset();
    if (!found) {
      self.endWrite(call->write, self.needsWholeOperation(slot.error));
      return;
    }
    for (gchar** path = unlocked; *path != nullptr; ++path) {
      ++call->deletesLeft;
      lib.deleteItem(self.service_, *path, nullptr, &Pipeline::deleted, handOver(call));
    }
    lib.freeStrings(unlocked);
    if (call->deletesLeft == 0) self.finish(call->write);
  }

  static void deleted(GObject*, GAsyncResult* result, gpointer data) {
    const std::shared_ptr<Call> call = takeBack(data);
    Pipeline& self = *call->pipeline;
    const Functions& lib = *self.library_;
    ErrorSlot slot(lib);
    lib.deleteItemFinish(self.service_, result, &slot.error);
    if (self.needsWholeOperation(slot.error)) call->needsWholeOperation = true;
    if (--call->deletesLeft > 0) return;
    self.endWrite(call->write, call->needsWholeOperation);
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

QStringList unwritten() {
  Pipeline* pipeline = Pipeline::started().load();
  return pipeline == nullptr ? QStringList() : pipeline->unwritten();
}

}  // namespace platform::SecretWrites
