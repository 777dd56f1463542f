/*
 * Keeps a list of callbacks and passes values to them until the handle each caller got back goes.
 * Adding a callback stores it under a fresh number and returns a handle whose cancel function
 * erases that entry; delivery walks the entries in the order they were added. Nothing here locks,
 * so adding, delivering and dropping handles belong on one thread.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

// Ends a subscription when dropped. Move-only.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  // A moved-from std::function may still hold its target, so the exchange empties the source;
  // otherwise both handles could cancel.
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  void reset() {
    // Emptied before the call, so a reset made from inside cancel finds nothing to run.
    if (auto cancel = std::exchange(cancel_, {})) cancel();
  }

 private:
  std::function<void()> cancel_;
};

// The callbacks of one publisher. Delivery works on a snapshot, so a callback
// may subscribe or unsubscribe while a value is being delivered.
template <typename... Args>
class SubscriberList {
 public:
  using Callback = std::function<void(const Args&...)>;

  SubscriberList() : entries_(std::make_shared<Entries>()) {}

  Subscription add(Callback callback) {
    const std::uint64_t id = entries_->nextId++;
    entries_->items.emplace_back(id, std::make_shared<Callback>(std::move(callback)));
    // Weak, so a handle may outlive the list: the lock then fails and cancelling does nothing.
    std::weak_ptr<Entries> weak = entries_;
    return Subscription([weak, id] {
      if (auto entries = weak.lock()) std::erase_if(entries->items, [id](const auto& item) { return item.first == id; });
    });
  }

  void deliver(const Args&... args) const {
    // The copy shares the callbacks, so one that unsubscribes itself stays alive until its call
    // returns.
    const auto snapshot = entries_->items;
    for (const auto& item : snapshot) {
      // With 1, 2 and 3 listed, if 1 drops the handle of 2, then 2 is skipped and 3 still runs.
      if (isStillSubscribed(item.first)) (*item.second)(args...);
    }
  }

  std::size_t size() const { return entries_->items.size(); }

 private:
  struct Entries {
    std::uint64_t nextId = 0;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Callback>>> items;
  };

  bool isStillSubscribed(std::uint64_t id) const {
    for (const auto& item : entries_->items) {
      if (item.first == id) return true;
    }
    return false;
  }

  std::shared_ptr<Entries> entries_;
};

}  // namespace platform
