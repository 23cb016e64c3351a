#include "rework/video/packets_end.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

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

// One file as it is: a file rewritten in place or replaced gets another key.
struct FileKey {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;

  auto tied() const { return std::tie(path, device, inode, size, modified_ns); }
  bool operator<(const FileKey& other) const { return tied() < other.tied(); }
};

using Answer = std::shared_future<std::optional<PacketsEnd>>;

class KeptEnds {
 public:
  // The answer for `key` and whether the caller is to read it (and then call `set`).
  std::pair<Answer, std::shared_ptr<std::promise<std::optional<PacketsEnd>>>> find_or_claim(const FileKey& key) {
    const std::lock_guard lock(mutex_);
    if (const auto found = answers_.find(key); found != answers_.end()) return {found->second, nullptr};
    auto promise = std::make_shared<std::promise<std::optional<PacketsEnd>>>();
    Answer answer = promise->get_future().share();
    answers_.emplace(key, answer);
    order_.push_back(key);
    // A reader waiting on an answer given way holds its own copy of it.
    while (order_.size() > kKeptEnds) {
      answers_.erase(order_.front());
      order_.pop_front();
    }
    return {std::move(answer), std::move(promise)};
  }

 private:
  std::mutex mutex_;
  std::map<FileKey, Answer> answers_;
  std::deque<FileKey> order_;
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

}  // namespace

std::optional<PacketsEnd> read_end_once(const std::string& path,
                                        const std::function<std::optional<PacketsEnd>()>& read) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return read_traced(path, read);
  const FileKey key{path, info.st_dev, info.st_ino, info.st_size,
                    static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
  auto [answer, claim] = kept_ends().find_or_claim(key);
  if (claim) {
    std::optional<PacketsEnd> end;
    try {
      end = read_traced(path, read);
    } catch (...) {
      // Out of memory: no answer, rather than none for good to those waiting.
    }
    claim->set_value(end);
  }
  return answer.get();
}

}  // namespace velto::media
