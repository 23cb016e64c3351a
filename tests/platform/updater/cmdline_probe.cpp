// Preloaded into the program by a test: its initialiser runs before any library's own, and says
// on standard error whether the process's command line still shows a sign-in token then.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

namespace {

[[gnu::constructor]] void velto_cmdline_probe() {
  char text[8192];
  const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const ssize_t size = ::read(fd, text, sizeof text);
  ::close(fd);
  if (size <= 0) return;
  const std::string_view command_line(text, static_cast<std::size_t>(size));
  const std::string_view line = command_line.find("token=") != std::string_view::npos
                                    ? "cmdline-probe: token visible\n"
                                    : "cmdline-probe: token hidden\n";
  (void)!::write(2, line.data(), line.size());
}

}  // namespace
