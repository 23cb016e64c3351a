#include "rework/video/packets_end.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <new>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "rework/video/file_state.h"

namespace velto::media {
namespace {

// VELTO_TRACE_DECODES=1 writes a line for each read of a file's end.
bool trace_end_reads() {
  static const bool enabled = [] {
    const char* value = std::getenv("VELTO_TRACE_DECODES");
    return value != nullptr && value[0] == '1';
  }();
  return enabled;
}

// The bytes of a file that its fingerprint covers: its start (a Matroska file's header and track
// list) and its end (the last blocks, whose times are its end).
constexpr std::size_t kFingerprintHead = 4096;
constexpr std::size_t kFingerprintTail = 65536;

// Reads up to `length` bytes at `offset` into `buffer`; the count read, or nullopt on failure.
std::optional<std::size_t> read_at(int fd, std::uint64_t offset, char* buffer, std::size_t length) {
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = ::pread(fd, buffer + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// A hash of the file's first and last bytes; nullopt when it is no regular file or cannot be read.
std::optional<std::uint64_t> fingerprint(const std::string& path) try {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  std::vector<char> bytes(kFingerprintHead + kFingerprintTail);
  const std::optional<std::size_t> head = read_at(fd, 0, bytes.data(), kFingerprintHead);
  const std::uint64_t tail_at = size > kFingerprintTail ? size - kFingerprintTail : 0;
  const std::optional<std::size_t> tail =
      read_at(fd, tail_at, bytes.data() + kFingerprintHead, kFingerprintTail);
  if (!head || !tail) return std::nullopt;
  const std::uint64_t first = std::hash<std::string_view>{}(std::string_view(bytes.data(), *head));
  const std::uint64_t last = std::hash<std::string_view>{}(std::string_view(bytes.data() + kFingerprintHead, *tail));
  return first ^ (last + 0x9E3779B97F4A7C15ULL + (first << 6) + (first >> 2));
} catch (const std::bad_alloc&) {
  return std::nullopt;
}

// One file as it is: a file replaced, grown or rewritten in place gets another key.
struct FileKey {
  std::string path;
  FileState state;
  std::uint64_t fingerprint = 0;

  auto tied() const { return std::tie(path, state, fingerprint); }
  bool operator<(const FileKey& other) const { return tied() < other.tied(); }
};

std::optional<FileKey> key_of(const std::string& path) {
  const std::optional<FileState> state = file_state(path);
  if (!state) return std::nullopt;
  const std::optional<std::uint64_t> print = fingerprint(path);
  if (!print) return std::nullopt;
  return FileKey{path, *state, *print};
}

using Answer = std::shared_future<std::optional<PacketsEnd>>;
using Promise = std::promise<std::optional<PacketsEnd>>;

class KeptEnds {
 public:
  struct Claim {
    Answer answer;
    std::shared_ptr<Promise> promise;  // set when the caller is to read (then `set`)
    std::uint64_t number = 0;          // of the read claimed
  };

  // The answer for `key`, kept or under way, or the claim to read it.
  Claim find_or_claim(const FileKey& key) {
    const std::lock_guard lock(mutex_);
    if (const auto found = answers_.find(key); found != answers_.end()) return {found->second.answer, nullptr, 0};
    auto promise = std::make_shared<Promise>();
    Answer answer = promise->get_future().share();
    const std::uint64_t number = ++claims_;
    answers_.emplace(key, Kept{answer, number});
    order_.push_back(key);
    // A reader waiting on an answer given way holds its own copy of it.
    while (order_.size() > kKeptEnds) {
      answers_.erase(order_.front());
      order_.pop_front();
    }
    return {std::move(answer), std::move(promise), number};
  }

  // Gives the outcome of the claimed read to those waiting on it; keeps it only when it is an
  // answer, so that a read that failed is made again.
  void set(const FileKey& key, const Claim& claim, std::optional<PacketsEnd> end) {
    const bool read = end.has_value();
    claim.promise->set_value(std::move(end));
    if (read) return;
    const std::lock_guard lock(mutex_);
    const auto found = answers_.find(key);
    if (found == answers_.end() || found->second.claim != claim.number) return;  // given way already
    answers_.erase(found);
    order_.erase(std::find_if(order_.begin(), order_.end(), [&](const FileKey& kept) {
      return !(kept < key) && !(key < kept);
    }));
  }

 private:
  struct Kept {
    Answer answer;
    std::uint64_t claim = 0;
  };
  std::mutex mutex_;
  std::map<FileKey, Kept> answers_;
  std::deque<FileKey> order_;
  std::uint64_t claims_ = 0;
};

KeptEnds& kept_ends() {
  static KeptEnds kept;
  return kept;
}

std::optional<PacketsEnd> read_traced(const std::string& path,
                                      const std::function<std::optional<PacketsEnd>()>& read) {
  if (trace_end_reads()) std::fprintf(stderr, "media span: reading the end of %s\n", path.c_str());
  return read();
}

// The read, giving no answer where it throws (memory ran out) rather than none for good to those
// waiting on it.
std::optional<PacketsEnd> read_caught(const std::string& path,
                                      const std::function<std::optional<PacketsEnd>()>& read) {
  try {
    return read_traced(path, read);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<PacketsEnd> read_end_once(const std::string& path,
                                        const std::function<std::optional<PacketsEnd>()>& read) {
  const std::optional<FileKey> key = key_of(path);
  if (!key) return read_traced(path, read);
  KeptEnds::Claim claim = kept_ends().find_or_claim(*key);
  if (claim.promise) kept_ends().set(*key, claim, read_caught(path, read));
  return claim.answer.get();
}

}  // namespace velto::media
