#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/xdg_dirs.h"

namespace velto {

namespace {

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

Result<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr.sun_path)) return fail("single-instance socket path is too long: " + path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads exactly `size` bytes, giving up when the peer stalls past the socket's receive timeout.
bool read_all(int fd, std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void set_timeout(int fd, int option, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// Connects to the running instance and delivers the message; false when nobody listens.
bool try_hand_over(const sockaddr_un& addr, const std::vector<std::uint8_t>& message,
                   std::chrono::milliseconds ack_timeout) {
  UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!sock.valid()) return false;
  if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return false;
  if (!write_all(sock.get(), message.data(), message.size())) return false;
  // The running instance answers one byte once it has taken the launch, so this process ends
  // only after the hand-over has had its effect. A missing answer still counts as delivered:
  // the bytes are in the peer's socket and a second delivery would repeat the launch.
  set_timeout(sock.get(), SO_RCVTIMEO, ack_timeout);
  std::uint8_t ack = 0;
  (void)read_all(sock.get(), &ack, 1);
  return true;
}

Result<UniqueFd> listen_on(const std::string& path, const sockaddr_un& addr) {
  ::unlink(path.c_str());  // a stale socket of an instance that has ended; we hold the lock
  UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!sock.valid()) return fail(errno_text("single-instance socket"));
  if (::bind(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    return fail(errno_text("single-instance bind"));
  }
  ::chmod(path.c_str(), 0600);
  if (::listen(sock.get(), 16) != 0) return fail(errno_text("single-instance listen"));
  return sock;
}

// Creates `folder` 0700 when missing and checks that it is private. `unmade` is set when the folder
// could not be created at all, so another place may be tried.
Result<std::string> private_folder(const std::string& folder, bool& unmade) {
  unmade = false;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    unmade = true;
    return fail(errno_text(("cannot create " + folder).c_str()));
  }
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0) return fail(errno_text(("cannot inspect " + folder).c_str()));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    return fail("refusing single-instance folder " + folder +
                ": it must be a directory owned by this user with mode 0700");
  }
  return folder;
}

// Makes the folders above `path` that are missing, 0700 (existing ones stay as they are).
void make_parents(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0700);
  }
}

// A runtime folder that only this user can write in. In one that others can write (a shared
// mode 1777 folder, say), another user could make the instance folder first and keep this user's
// launches from ever finding each other.
bool users_own_folder(const char* path) {
  struct stat st{};
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

}  // namespace

Result<std::string> prepare_instance_folder(const std::string& identifier) {
  std::string runtime_failure;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && users_own_folder(runtime)) {
    bool unmade = false;
    auto folder = private_folder(std::string(runtime) + "/" + identifier, unmade);
    if (folder || !unmade) return folder;
    runtime_failure = folder.error() + "; ";
  }
  // Never a folder that every user can write (/tmp), which another user could make first: the
  // user's own cache folder.
  auto cache = xdg_cache_home();
  if (!cache) return fail(runtime_failure + cache.error());
  const std::string fallback = *cache + "/" + identifier + "/instance";
  make_parents(fallback);
  bool unmade = false;
  auto folder = private_folder(fallback, unmade);
  if (!folder) return fail(runtime_failure + folder.error());
  return folder;
}

InstanceListener::InstanceListener(UniqueFd lock, UniqueFd socket, std::string socket_path)
    : lock_(std::move(lock)), socket_(std::move(socket)), socket_path_(std::move(socket_path)) {}

InstanceListener::~InstanceListener() {
  // Unlink while the lock is still held, so a new first instance's socket is never removed.
  ::unlink(socket_path_.c_str());
}

Result<InstanceClaim> claim_single_instance(const std::string& folder, const Launch& launch,
                                            const ClaimOptions& options) {
  const std::string lock_path = folder + "/instance.lock";
  const std::string socket_path = folder + "/instance.sock";
  auto addr = socket_address(socket_path);
  if (!addr) return std::move(addr).take_error();
  auto message = encode_launch(launch);
  if (!message) {
    // Over the hand-over caps it cannot be one deep link: the running instance still comes to the
    // front, with the arguments dropped. A first launch sends nothing, so it starts as usual.
    Launch bare{launch.working_directory, {}};
    if (!launch.args.empty()) bare.args.push_back(launch.args.front());
    message = encode_launch(bare);
    if (!message) return std::move(message).take_error();
  }

  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid()) return fail(errno_text(("cannot open " + lock_path).c_str()));

  for (int attempt = 0; attempt < options.attempts; ++attempt) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      auto sock = listen_on(socket_path, *addr);
      if (!sock) return std::move(sock).take_error();
      return InstanceClaim(
          std::make_unique<InstanceListener>(std::move(lock), std::move(sock).value(), socket_path));
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return fail(errno_text("single-instance lock"));
    if (try_hand_over(*addr, *message, options.ack_timeout)) return InstanceClaim(HandedOver{});
    std::this_thread::sleep_for(options.retry_delay);
  }
  return InstanceClaim(RunWithoutListener{});
}

}  // namespace velto
