/*
 * Runs a private pulseaudio server for tests, in its own temporary folder, with a null sink as its
 * default sink and that sink's monitor as its default source. start makes the folder and its
 * configuration, then launch forks and execs the server with its debug log in server.log, and
 * polls until the unix socket accepts connections. find_log_origin then ties the log's relative
 * times to steady_clock, so underruns can turn logged underrun lines into clock times.
 * use_in_this_process points this process's PULSE_* variables at the server; the destructor stops
 * the server, restores those variables and removes the folder.
 */
#include "private_sound_server.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

namespace velto::audio::testing {

namespace {

using Clock = std::chrono::steady_clock;

// The stream's state is checked after the write, so a file that could not be opened or written
// both give false.
bool write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out);
}

// Whether a client can connect to the server's socket now.
bool takes_connections(const std::filesystem::path& socket_path) {
  // Each probe opens a new socket and closes it at once, so every call that succeeds counts as one
  // client of the server; find_log_origin relies on this.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket_path.string();
  // The terminating null is copied too; start has already checked that the path and its null fit
  // in sun_path.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return connected;
}

// The time at the head of a line of the server's log ("(  12.345|   0.001) ..."): seconds since its
// first line.
std::optional<double> log_seconds(const std::string& line) {
  double seconds = 0.0;
  // The leading space skips any blanks before "(", so "(  12.345|   0.001) ..." gives 12.345, and
  // a line that does not begin this way gives nullopt.
  if (std::sscanf(line.c_str(), " (%lf|", &seconds) != 1) return std::nullopt;
  return seconds;
}

// Each line of the log that holds `text`, with its time.
std::vector<double> times_of(const std::string& log, const std::string& text) {
  std::vector<double> times;
  // The search resumes after each match, so a line holding the text twice yields its time twice.
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) {
    // The match's line starts after the previous newline; with none, the match lies on the log's
    // first line.
    const std::size_t begin = log.rfind('\n', at);
    if (const auto seconds = log_seconds(log.substr(begin == std::string::npos ? 0 : begin + 1))) {
      times.push_back(*seconds);
    }
  }
  return times;
}

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace

// Empty PATH entries are skipped rather than read as the current directory; the first executable
// match in PATH order wins.
std::optional<std::filesystem::path> find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

Result<std::unique_ptr<PrivateSoundServer>> PrivateSoundServer::start(std::chrono::seconds deadline) {
  const auto program = find_on_path("pulseaudio");
  if (!program) {
    return fail("pulseaudio is not on PATH (" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "") +
                "): the private sound server needs Debian's pulseaudio and pulseaudio-utils (scripts/setup "
                "installs them)");
  }

  std::unique_ptr<PrivateSoundServer> server(new PrivateSoundServer());
  // mkdtemp replaces the XXXXXX in place, which is why it writes through pattern's own buffer.
  std::string pattern = (std::filesystem::temp_directory_path() / "velto-sound-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return fail("cannot make the sound server's folder " + pattern + ": " + std::strerror(errno));
  }
  server->folder_ = pattern;
  const std::filesystem::path socket_path = server->folder_ / "native";
  // sun_path must hold the path plus its null, hence the >= test.
  if (socket_path.string().size() >= sizeof(sockaddr_un::sun_path)) {
    return fail("the sound server's socket path is too long for a unix socket: " + socket_path.string());
  }
  // Only the null sink (the default sink, its monitor the default source) and the socket.
  const std::string config = "load-module module-null-sink sink_name=" + std::string(kSinkName) +
                             " rate=" + std::to_string(kSinkRate) + "\n" +
                             "load-module module-native-protocol-unix socket=" + socket_path.string() +
                             " auth-anonymous=1\n" + "set-default-sink " + kSinkName + "\n" +
                             "set-default-source " + kSinkName + ".monitor\n";
  // With autospawn off, a client that reads this client.conf does not start a server of its own.
  if (!write_file(server->folder_ / "server.pa", config) ||
      !write_file(server->folder_ / "client.conf", "autospawn = no\n")) {
    return fail("cannot write the sound server's configuration in " + server->folder_.string());
  }

  // On any failure after the folder is set, returning drops server, and its destructor removes the
  // folder.
  if (auto launched = server->launch(*program, deadline); !launched) return fail(launched.error());
  return server;
}

// The folder, its configuration and its socket path are reused; only the process is replaced.
Result<void> PrivateSoundServer::restart(std::chrono::seconds deadline) {
  stop();
  return start_again(deadline);
}

Result<void> PrivateSoundServer::start_again(std::chrono::seconds deadline) {
  const auto program = find_on_path("pulseaudio");
  if (!program) return fail("pulseaudio is not on PATH");
  return launch(*program, deadline);
}

Result<void> PrivateSoundServer::launch(const std::filesystem::path& program, std::chrono::seconds deadline) {
  const std::filesystem::path socket_path = folder_ / "native";
  // Everything the child needs is made before the fork: after it, only exec-safe calls.
  const std::string folder = folder_.string();
  std::vector<std::string> args = {program.string(),
                                   "-n",
                                   "-F",
                                   folder + "/server.pa",
                                   "--daemonize=no",
                                   "--exit-idle-time=-1",
                                   "--use-pid-file=no",
                                   // As a desktop's server runs, where the system lets it.
                                   "--realtime=yes",
                                   "--high-priority=yes",
                                   // Debug level: the streams' underruns are logged there,
                                   // each line with its time.
                                   "--log-level=debug",
                                   "--log-time=yes",
                                   "--log-target=stderr"};
  // The child gets only these variables, with HOME and XDG_RUNTIME_DIR in the private folder, so
  // the server keeps its runtime files there.
  std::vector<std::string> env = {"HOME=" + folder, "XDG_RUNTIME_DIR=" + folder, "LANG=C",
                                  "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // O_CLOEXEC closes this descriptor at exec, while the dup2 copies on stdout and stderr stay open
  // into pulseaudio.
  const int log_fd = ::open((folder_ / "server.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (log_fd < 0) return fail("cannot open the sound server's log: " + std::string(std::strerror(errno)));
  // The parent's pid is taken before the fork so that the child can tell whether its parent is
  // still the same.
  const pid_t parent = ::getpid();

  const pid_t pid = ::fork();
  if (pid == 0) {
    // The server goes when the thread that started it goes, however it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent ended before prctl ran, no death signal would come, so the child quits instead
    // of running unowned.
    if (::getppid() != parent) ::_exit(1);
    ::dup2(log_fd, STDOUT_FILENO);
    ::dup2(log_fd, STDERR_FILENO);
    // Exit code 126 marks a failed chdir and 127 a failed exec, and describe_status reports either
    // in the error.
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    static const char message[] = "cannot run pulseaudio\n";
    (void)!::write(STDERR_FILENO, message, sizeof(message) - 1);
    ::_exit(127);
  }
  // errno is saved first because close could overwrite it.
  const int fork_error = errno;
  ::close(log_fd);
  if (pid < 0) return fail("cannot start the sound server: " + std::string(std::strerror(fork_error)));
  pid_ = pid;

  const auto give_up = Clock::now() + deadline;
  for (;;) {
    int status = 0;
    // With WNOHANG, waitpid returns the pid only once the child has ended, and 0 while it still
    // runs.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      pid_ = -1;
      return fail("the sound server ended (" + describe_status(status) + ") before it took connections; its log:\n" +
                  log());
    }
    if (takes_connections(socket_path)) {
      // The calibration shares the same give_up deadline, so both steps together stay within
      // deadline.
      if (auto found = find_log_origin(socket_path, give_up); !found) return fail(found.error());
      return {};
    }
    if (Clock::now() >= give_up) {
      return fail("the sound server did not take connections within " + std::to_string(deadline.count()) +
                  " s; its log:\n" + log());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Result<void> PrivateSoundServer::find_log_origin(const std::filesystem::path& socket_path, Clock::time_point give_up) {
  // The log counts from its first line. Each client this process connects is logged ("Created
  // <index> ...") as soon as the server accepts it, a moment after the connection is made: so
  // the log's time 0 lies at or after each connection's time less its logged time, and the latest
  // of those is nearest to it. The first client was the probe that found the server up.
  constexpr int kClients = 3;
  // Connections are made 5 ms apart, so each gets its own clock time to compare with its logged
  // time.
  std::vector<Clock::time_point> connected;
  for (int i = 0; i < kClients; ++i) {
    if (!takes_connections(socket_path)) return fail("the sound server stopped taking connections");
    connected.push_back(Clock::now());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::optional<Clock::time_point> origin;
  for (int i = 0; i < kClients; ++i) {
    // The closing quote keeps "Created 1" from also matching "Created 12".
    const std::string line = "client.c: Created " + std::to_string(i + 1) + " \"";
    std::vector<double> times;
    while ((times = times_of(log(), line)).empty()) {
      if (Clock::now() >= give_up) {
        return fail("the sound server did not log its clients with their times (\"" + line + "\"); its log:\n" +
                    log());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // For example, a client connected at clock 100.200 s and logged at 0.150 s gives a candidate
    // of 100.050 s; the log began no earlier than that.
    const auto candidate =
        connected[static_cast<std::size_t>(i)] -
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(times.front()));
    if (!origin || candidate > *origin) origin = candidate;
  }
  // kClients is positive, so the loop above has always set origin.
  log_origin_ = *origin;
  return {};
}

PrivateSoundServer::~PrivateSoundServer() {
  stop();
  // Each variable that use_in_this_process changed gets its earlier value back, or is unset if it
  // had none.
  for (const auto& [name, value] : saved_environment_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

void PrivateSoundServer::use_in_this_process() {
  const std::map<std::string, std::optional<std::string>> wanted = {
      {"PULSE_SERVER", "unix:" + (folder_ / "native").string()},
      {"PULSE_CLIENTCONFIG", (folder_ / "client.conf").string()},
      {"PULSE_COOKIE", (folder_ / "cookie").string()},
      // The defaults of the server, not a sink or source named elsewhere.
      {"PULSE_SINK", std::nullopt},
      {"PULSE_SOURCE", std::nullopt},
  };
  for (const auto& [name, value] : wanted) {
    // Only the first call saves the old values, so calling this twice still restores what was
    // there before.
    if (!saved_environment_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      saved_environment_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

std::string PrivateSoundServer::log() const {
  std::ifstream in(folder_ / "server.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<Clock::time_point> PrivateSoundServer::underruns(const std::string& stream) const {
  std::vector<Clock::time_point> at;
  // The times are correct only after launch has succeeded, because log_origin_ is set by
  // find_log_origin.
  for (const double seconds : times_of(log(), "Implicit underrun of '" + stream + "'")) {
    at.push_back(log_origin_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
  }
  return at;
}

void PrivateSoundServer::stop() {
  // pid_ is -1 before a launch and after a stop, so a repeated stop, as from restart and then the
  // destructor, does nothing.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // The server has 5 s to end after SIGTERM; after that it gets SIGKILL and a blocking wait, so no
  // zombie is left.
  const auto give_up = Clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() >= give_up) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

}  // namespace velto::audio::testing
