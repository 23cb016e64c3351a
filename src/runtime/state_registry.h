#pragma once
// The registered shared state, one object per type, that commands receive as state arguments.
// Looked up by the object's type; the type may be incomplete where it is only looked up.
//
// Threads: any thread; an internal mutex guards the table (never held while calling out).

#include <map>
#include <memory>
#include <mutex>

namespace velto {

namespace detail {
template <class T>
inline constexpr char state_type_key = 0;
}

class StateRegistry {
 public:
  // Registers `state` under T. When a T is already registered, that one stays and false is
  // returned. A null `state` registers nothing.
  template <class T>
  bool manage(std::shared_ptr<T> state) {
    if (!state) return false;
    std::lock_guard lock(mutex_);
    return states_.emplace(&detail::state_type_key<T>, std::shared_ptr<void>(std::move(state))).second;
  }

  // The registered T, or null when none is registered yet.
  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto found = states_.find(&detail::state_type_key<T>);
    if (found == states_.end()) return nullptr;
    return std::static_pointer_cast<T>(found->second);
  }

 private:
  mutable std::mutex mutex_;
  std::map<const void*, std::shared_ptr<void>> states_;
};

}  // namespace velto
