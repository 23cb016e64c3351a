#pragma once
// Deep links: a launch whose one argument is a URL of one of the program's schemes. A sign-in link
// carries a bearer token, so a link is handed to the page once and kept out of the process's
// command line and out of a restart's arguments.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/deep_link_arguments.h"

namespace velto {

// The serialised URL when `args` is exactly the program path and one URL whose scheme is one of
// `schemes` (compared after the scheme is lower-cased); nullopt otherwise. Pure; any thread.
std::optional<std::string> deep_link_from_args(const std::vector<std::string>& args,
                                               const std::vector<std::string>& schemes);

// The links that wait for the page. Until the page has asked for its start links, an accepted
// link waits (replacing the one before) and is answered by take_current; the page subscribes to
// the event when it asks, so from then on a link goes out as the event only. Either way the page
// receives each link once. Any thread; one lock.
class DeepLinkState {
 public:
  using Emit = std::function<void(const std::vector<std::string>& urls)>;

  // Keeps `url` for take_current, or once the page has asked, calls `emit` with it, under the
  // lock. `emit` must not call back into this object.
  void accept(std::string url, const Emit& emit);

  // The waiting link, handed over once: it no longer waits afterwards, and the page counts as
  // listening from now on. nullopt when none waits.
  std::optional<std::vector<std::string>> take_current();

 private:
  std::mutex mutex_;
  std::optional<std::vector<std::string>> waiting_;
  bool page_asked_ = false;
};

}  // namespace velto
