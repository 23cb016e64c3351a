/* Preloaded into the program by a test: its initialiser runs before any library's own, and says
   on standard error whether the process's command line still shows a sign-in token then. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

__attribute__((constructor)) static void velto_cmdline_probe(void) {
  char text[8192];
  const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const ssize_t size = read(fd, text, sizeof text);
  close(fd);
  if (size <= 0) return;
  const char* line = memmem(text, (size_t)size, "token=", 6) != NULL ? "cmdline-probe: token visible\n"
                                                                        : "cmdline-probe: token hidden\n";
  (void)!write(2, line, strlen(line));
}
