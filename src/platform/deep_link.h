#pragma once
// Deep links: a launch whose one argument is a URL of one of the program's schemes. A sign-in link
// carries a bearer token, so a link is handed to the page once and kept out of the process's
// command line and out of a restart's arguments.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// The serialised URL when `args` is exactly the program path and one URL whose scheme is one of
// `schemes` (compared after the scheme is lower-cased); nullopt otherwise. Pure; any thread.
std::optional<std::string> deep_link_from_args(const std::vector<std::string>& args,
                                               const std::vector<std::string>& schemes);

// True when `arg` names one of `schemes` as its scheme, whether or not the rest parses as a URL
// (an argument that is no valid URL may still carry a token). Leading spaces and control
// characters are skipped and the scheme compares case-insensitively, as URL parsing does. Pure.
bool is_deep_link_argument(std::string_view arg, const std::vector<std::string>& schemes);

// The arguments without those of is_deep_link_argument: what a restart passes on. Pure.
std::vector<std::string> without_deep_links(const std::vector<std::string>& args,
                                            const std::vector<std::string>& schemes);

// Overwrites with NUL bytes, in place, every argument of argv[1..argc) that is a deep-link
// argument, so that the process's command line (/proc/<pid>/cmdline, readable by any local
// user) no longer shows it.
void scrub_deep_link_arguments(int argc, char** argv, const std::vector<std::string>& schemes);

// The launch's arguments, copied, and then argv scrubbed as above. A sign-in link carries a
// token: call this first in main, before any library starts, and read argv no more.
std::vector<std::string> take_launch_arguments(int argc, char** argv, const std::vector<std::string>& schemes);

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
