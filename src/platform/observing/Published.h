#pragma once

#include "platform/observing/Subscription.h"

#include <functional>
#include <utility>

namespace platform {

// The "something is about to change" signal of an observable object. Views
// subscribe to redraw; every assignment of one of the owner's Published values
// fires it first.
class ChangeAnnouncer {
 public:
  Subscription subscribe(std::function<void()> callback) { return observers_.add(std::move(callback)); }
  void announce() const { observers_.deliver(); }

 private:
  SubscriberList<> observers_;
};

// An observable value. Every assignment, also of an equal value, first
// announces the change to the owner's observers, then passes the new value to
// the subscribers, and only then stores it: a subscriber reading the property
// during delivery still sees the old value. A new subscriber receives the
// current value during the subscribe call. The publisher never completes; a
// subscription ends when its handle is dropped. GUI-thread only.
template <typename T>
class Published {
 public:
  explicit Published(ChangeAnnouncer& owner, T initial = T{})
      : owner_(&owner), value_(std::move(initial)) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  const T& get() const { return value_; }
  const T& operator()() const { return value_; }

  void set(T newValue) {
    owner_->announce();
    subscribers_.deliver(newValue);
    value_ = std::move(newValue);
  }

  Published& operator=(T newValue) {
    set(std::move(newValue));
    return *this;
  }

  [[nodiscard]] Subscription subscribe(std::function<void(const T&)> callback) {
    Subscription handle = subscribers_.add(callback);
    callback(value_);
    return handle;
  }

 private:
  ChangeAnnouncer* owner_;
  T value_;
  SubscriberList<T> subscribers_;
};

}  // namespace platform
