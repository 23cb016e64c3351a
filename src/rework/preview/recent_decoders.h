#pragma once
// The preview's open decoders by path text, most recently used first, with a limit: storing one
// more lets the least recently used go. An entry that someone besides this map still holds (a
// decode or a playback under way) is never let go; it stays, over the limit, until it is free and
// a later store lets it go. Not locked: the owner guards it.
//
// Whoever holds a value has taken it from here (find or store) under the owner's lock, so an entry
// whose use count is 1 under that lock is held by the map alone and by nobody who could take it.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velto::preview {

template <class T>
class RecentDecoders {
 public:
  using Handle = std::shared_ptr<T>;

  explicit RecentDecoders(std::size_t limit) : limit_(limit) {}

  // The entry for `path`, now the most recent; null when there is none.
  Handle find(const std::string& path) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].first == path) {
        bring_to_front(i);
        return entries_.front().second;
      }
    }
    return nullptr;
  }

  struct Stored {
    Handle value;                  // what is stored for the path now
    std::vector<Handle> released;  // to be dropped by the caller (where closing them may block)
  };

  // Stores `opened` for `path` as the most recent, unless an entry for it exists: that one wins,
  // and `opened` is released. Then lets the least recently used free entries go down to the limit.
  Stored store(std::string path, Handle opened) {
    Stored out;
    if (Handle found = find(path)) {
      out.value = std::move(found);
      out.released.push_back(std::move(opened));
      return out;
    }
    entries_.insert(entries_.begin(), {std::move(path), std::move(opened)});
    out.value = entries_.front().second;
    for (std::size_t i = entries_.size(); i-- > 1 && entries_.size() > limit_;) {
      if (entries_[i].second.use_count() == 1) {
        out.released.push_back(std::move(entries_[i].second));
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    return out;
  }

  std::size_t size() const noexcept { return entries_.size(); }

 private:
  void bring_to_front(std::size_t i) {
    if (i == 0) return;
    auto entry = std::move(entries_[i]);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    entries_.insert(entries_.begin(), std::move(entry));
  }

  std::size_t limit_;
  std::vector<std::pair<std::string, Handle>> entries_;  // most recent first
};

}  // namespace velto::preview
