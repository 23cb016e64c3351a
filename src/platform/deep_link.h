#pragma once
// Deep links: a launch whose one argument is a URL of one of the program's schemes. The state keeps
// the current-link list that the page reads and replaces it on each accepted link.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velto {

// The serialised URL when `args` is exactly the program path and one URL whose scheme is one of
// `schemes` (compared after the scheme is lower-cased); nullopt otherwise. Pure; any thread.
std::optional<std::string> deep_link_from_args(const std::vector<std::string>& args,
                                               const std::vector<std::string>& schemes);

class DeepLinkState {
 public:
  using Emit = std::function<void(const std::vector<std::string>& urls)>;

  // Replaces the current list with `url` alone and calls `emit` with it, both under the list's
  // lock, so a reader never sees the list without the event having gone out. Any thread; `emit`
  // must not call back into this object.
  void accept(std::string url, const Emit& emit);

  // nullopt until a link was accepted. Any thread; takes the list's lock.
  std::optional<std::vector<std::string>> current() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::vector<std::string>> current_;
};

}  // namespace velto
