#pragma once
// The rules that find deep links (which may carry a sign-in token) among a launch's arguments and
// take them out of the process's command line. Standard library only: the program's small
// executable applies them before it loads the rest of the program.

#include <string>
#include <string_view>
#include <vector>

namespace velto {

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
// token: call this before any library starts, and read argv no more.
std::vector<std::string> take_launch_arguments(int argc, char** argv, const std::vector<std::string>& schemes);

}  // namespace velto
