/*
 * Starts child programs joined to this process by two pipes, or runs them to completion.
 * start_process forks, points the child's standard input and output at one end of each pipe and
 * execs the program, while the parent keeps the other two ends. run_process builds on it: one poll
 * loop writes the input and reads the output until the child closes its output. It then reaps the
 * child and turns the wait status into an exit code. Standard error is not redirected, so the
 * child writes it where this process does.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace velto::testing {

ChildProcess start_process(const std::string& program, const std::vector<std::string>& args) {
  int in_pipe[2];
  int out_pipe[2];
  // If a pipe cannot be made, all three fields stay -1, and the first pipe is closed when only the
  // second one fails.
  if (pipe(in_pipe) != 0) return {};
  if (pipe(out_pipe) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return {};
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    // Every original pipe descriptor is closed after dup2, so the parent holds the only write end
    // of the input pipe and closing it gives the child end of input.
    close(in_pipe[0]);
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(out_pipe[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // _exit keeps the forked copy from flushing the parent's stdio buffers or running its exit
    // handlers.
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  return {pid, in_pipe[1], out_pipe[0]};
}

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::string& input) {
  const ChildProcess child = start_process(program, args);
  if (child.in_fd < 0) return {};
  std::signal(SIGPIPE, SIG_IGN);

  // Feed the input and drain the output together, so neither side blocks on a full pipe.
  ProcessResult result;
  std::size_t written = 0;
  int in_fd = child.in_fd;
  // Empty input closes the child's standard input at once, so the child sees end of input without
  // any write.
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{child.out_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
    if (poll(fds, in_fd >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (in_fd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(in_fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A failed write, such as EPIPE once the child has closed its input, stops writing and drops
      // the rest of the input.
      if (n < 0 || written == input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = read(child.out_fd, buffer, sizeof buffer);
      // End of output (0) or a read error ends the loop, even if some input is still unsent.
      if (n <= 0) break;
      result.out.append(buffer, static_cast<std::size_t>(n));
    }
  }
  if (in_fd >= 0) close(in_fd);
  close(child.out_fd);
  int status = 0;
  waitpid(child.pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace velto::testing
