#include "rework/video/matroska_end.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <map>
#include <new>
#include <utility>
#include <vector>

namespace velto::media {
namespace {

// Element IDs, their marker bits kept.
constexpr std::uint32_t kEbmlHeader = 0x1A45DFA3, kSegment = 0x18538067, kInfo = 0x1549A966,
                        kTracks = 0x1654AE6B, kCluster = 0x1F43B675, kCues = 0x1C53BB6B, kTags = 0x1254C367,
                        kChapters = 0x1043A770, kAttachments = 0x1941A469, kSeekHead = 0x114D9B74;
constexpr std::uint32_t kTimestampScale = 0x2AD7B1, kTrackEntry = 0xAE, kTrackNumber = 0xD7,
                        kTrackType = 0x83, kDefaultDuration = 0x23E383, kCodecDelay = 0x56AA;
constexpr std::uint32_t kTimestamp = 0xE7, kSimpleBlock = 0xA3, kBlockGroup = 0xA0, kBlock = 0xA1,
                        kBlockDuration = 0x9B;
constexpr std::uint32_t kCrc32 = 0xBF, kVoid = 0xEC;
constexpr std::uint64_t kUnknownSize = ~std::uint64_t{0};
constexpr std::uint64_t kVideoTrack = 1, kAudioTrack = 2;

// The parts of the file read at once: its start, and its end in growing windows.
constexpr std::size_t kHeadBytes = 4096;
constexpr std::size_t kMostHeaderPayload = 16 << 20;  // Info and Tracks, cover to cover
constexpr int kMostSegmentChildren = 4096;             // looked through for Info and Tracks
constexpr std::array<std::size_t, 3> kTailWindows{1 << 20, 8 << 20, 64 << 20};

struct Bytes {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

struct Element {
  std::uint32_t id = 0;
  std::uint64_t size = 0;  // kUnknownSize when the element does not say
  std::size_t header = 0;  // bytes of its ID and size
};

// A variable-length number of 1 to 8 bytes at `at`: its value (the length marker taken off) and
// length. `unknown` answers whether all its value bits are set, which for a size means unknown.
struct Vint {
  std::uint64_t value = 0;
  std::size_t length = 0;
  bool all_ones = false;
};

std::optional<Vint> read_vint(Bytes bytes, std::size_t at) {
  if (at >= bytes.size || bytes.data[at] == 0) return std::nullopt;
  const std::uint8_t first = bytes.data[at];
  std::size_t length = 1;
  while ((first & (0x80U >> (length - 1))) == 0) ++length;
  if (length > bytes.size - at) return std::nullopt;
  const std::uint8_t bits = static_cast<std::uint8_t>(0xFFU >> length);
  Vint vint{static_cast<std::uint64_t>(first & bits), length, (first & bits) == bits};
  for (std::size_t i = 1; i < length; ++i) {
    vint.value = (vint.value << 8) | bytes.data[at + i];
    vint.all_ones = vint.all_ones && bytes.data[at + i] == 0xFF;
  }
  return vint;
}

std::optional<Element> read_element(Bytes bytes, std::size_t at) {
  if (at >= bytes.size) return std::nullopt;
  const std::uint8_t first = bytes.data[at];
  const std::size_t id_length = (first & 0x80) ? 1 : (first & 0x40) ? 2 : (first & 0x20) ? 3 : (first & 0x10) ? 4 : 0;
  if (id_length == 0 || id_length > bytes.size - at) return std::nullopt;
  std::uint32_t id = 0;
  for (std::size_t i = 0; i < id_length; ++i) id = (id << 8) | bytes.data[at + i];
  const std::optional<Vint> size = read_vint(bytes, at + id_length);
  if (!size) return std::nullopt;
  return Element{id, size->all_ones ? kUnknownSize : size->value, id_length + size->length};
}

// The payload of `element` at `at`, when all of it lies in `bytes`.
std::optional<Bytes> payload(Bytes bytes, std::size_t at, const Element& element) {
  const std::size_t from = at + element.header;
  if (element.size == kUnknownSize || from > bytes.size || element.size > bytes.size - from) return std::nullopt;
  return Bytes{bytes.data + from, static_cast<std::size_t>(element.size)};
}

std::optional<std::uint64_t> read_uint(Bytes value) {
  if (value.size > 8) return std::nullopt;
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < value.size; ++i) number = (number << 8) | value.data[i];
  return number;
}

// Calls visit(id, payload) for each whole child in `bytes`, in order, until one does not parse.
template <class Visit>
void each_child(Bytes bytes, Visit visit) {
  std::size_t at = 0;
  while (const std::optional<Element> element = read_element(bytes, at)) {
    const std::optional<Bytes> inside = payload(bytes, at, *element);
    if (!inside) return;
    visit(element->id, *inside);
    at += element->header + static_cast<std::size_t>(element->size);
  }
}

// A regular file read at given offsets.
class File {
 public:
  explicit File(const std::string& path) {
    if (path.find('\0') != std::string::npos) return;
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) size_ = static_cast<std::uint64_t>(info.st_size);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool readable() const { return fd_ >= 0 && size_ > 0; }
  std::uint64_t size() const { return size_; }

  // Up to `length` bytes from `offset` (fewer at the file's end); empty when reading fails.
  std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t length) const {
    if (offset >= size_) return {};
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset));
    std::vector<std::uint8_t> bytes(length);
    std::size_t got = 0;
    while (got < length) {
      const ssize_t n = ::pread(fd_, bytes.data() + got, length - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

struct Segment {
  std::uint64_t start = 0;  // the offset of its first child
  std::uint64_t size = kUnknownSize;
};

// The Segment that follows the EBML header at the file's start.
std::optional<Segment> find_segment(const File& file) {
  const std::vector<std::uint8_t> head = file.read(0, kHeadBytes);
  const Bytes bytes{head.data(), head.size()};
  const std::optional<Element> ebml = read_element(bytes, 0);
  if (!ebml || ebml->id != kEbmlHeader || ebml->size == kUnknownSize || ebml->size > bytes.size) return std::nullopt;
  const std::size_t at = ebml->header + static_cast<std::size_t>(ebml->size);
  const std::optional<Element> segment = read_element(bytes, at);
  if (!segment || segment->id != kSegment) return std::nullopt;
  return Segment{at + segment->header, segment->size};
}

struct Track {
  std::uint64_t type = 0;
  std::uint64_t default_duration_ns = 0;
  std::uint64_t codec_delay_ns = 0;
};

struct Layout {
  Segment segment;
  std::uint64_t timestamp_scale_ns = 1'000'000;
  std::map<std::uint64_t, Track> tracks;  // by track number
};

void read_tracks(Bytes tracks, Layout& layout) {
  each_child(tracks, [&](std::uint32_t id, Bytes entry) {
    if (id != kTrackEntry) return;
    std::uint64_t number = 0;
    Track track;
    each_child(entry, [&](std::uint32_t field, Bytes value) {
      const std::uint64_t number_value = read_uint(value).value_or(0);
      if (field == kTrackNumber) number = number_value;
      if (field == kTrackType) track.type = number_value;
      if (field == kDefaultDuration) track.default_duration_ns = number_value;
      if (field == kCodecDelay) track.codec_delay_ns = number_value;
    });
    if (number != 0) layout.tracks[number] = track;
  });
}

// The Segment's Info and Tracks, found among its children before the first cluster.
std::optional<Layout> read_layout(const File& file) {
  const std::optional<Segment> segment = find_segment(file);
  if (!segment) return std::nullopt;
  Layout layout{*segment, 1'000'000, {}};
  std::uint64_t at = segment->start;
  bool have_info = false;
  bool have_tracks = false;
  for (int i = 0; i < kMostSegmentChildren && at < file.size() && !(have_info && have_tracks); ++i) {
    const std::vector<std::uint8_t> header = file.read(at, 12);
    const std::optional<Element> element = read_element(Bytes{header.data(), header.size()}, 0);
    if (!element || element->size == kUnknownSize || element->id == kCluster) break;
    if ((element->id == kInfo || element->id == kTracks) && element->size <= kMostHeaderPayload) {
      const std::vector<std::uint8_t> inside = file.read(at + element->header, static_cast<std::size_t>(element->size));
      const Bytes bytes{inside.data(), inside.size()};
      if (element->id == kTracks) {
        read_tracks(bytes, layout);
        have_tracks = true;
      } else {
        each_child(bytes, [&](std::uint32_t id, Bytes value) {
          if (id == kTimestampScale) layout.timestamp_scale_ns = read_uint(value).value_or(0);
        });
        have_info = true;
      }
    }
    if (element->size > file.size()) break;
    at += element->header + element->size;
  }
  if (!have_tracks || layout.tracks.empty() || layout.timestamp_scale_ns == 0) return std::nullopt;
  return layout;
}

bool ends_unknown_sized_cluster(std::uint32_t id) {
  return id == kCluster || id == kCues || id == kTags || id == kChapters || id == kAttachments ||
         id == kSeekHead || id == kInfo || id == kTracks || id == kEbmlHeader || id == kSegment;
}

// Where one track's blocks end. A last block that states no duration (no BlockDuration, and no
// DefaultDuration for its track, as sound often has) is taken to last as long as the gap before it.
class TrackEnd {
 public:
  void add(double start, std::optional<double> duration) {
    if (duration) stated_end_ = std::max(stated_end_.value_or(start + *duration), start + *duration);
    if (!last_ || start > *last_) {
      before_last_ = last_;
      last_ = start;
      last_duration_ = duration;
    } else if (start < *last_ && (!before_last_ || start > *before_last_)) {
      before_last_ = start;
    }
  }

  std::optional<double> end() const {
    if (!last_) return std::nullopt;
    const double gap = before_last_ ? *last_ - *before_last_ : 0.0;
    const double end = *last_ + last_duration_.value_or(gap);
    return std::max(end, stated_end_.value_or(end));
  }

 private:
  std::optional<double> last_, before_last_, last_duration_, stated_end_;
};

// The ends of the blocks read so far.
class BlockEnds {
 public:
  explicit BlockEnds(const Layout& layout) : layout_(layout) {}

  void add(Bytes block, std::uint64_t cluster_timestamp, std::optional<std::uint64_t> block_duration) {
    const std::optional<Vint> number = read_vint(block, 0);
    if (!number || block.size < number->length + 3) return;
    const auto found = layout_.tracks.find(number->value);
    if (found == layout_.tracks.end()) return;
    const Track& track = found->second;
    if (track.type != kVideoTrack && track.type != kAudioTrack) return;
    const std::size_t at = number->length;
    const auto relative = static_cast<std::int16_t>((block.data[at] << 8) | block.data[at + 1]);
    const std::uint8_t flags = block.data[at + 2];
    std::uint64_t frames = 1;
    if (((flags >> 1) & 3) != 0) {
      if (block.size < at + 4) return;
      frames = std::uint64_t{block.data[at + 3]} + 1;
    }
    const double scale = static_cast<double>(layout_.timestamp_scale_ns) * 1e-9;
    const double start = (static_cast<double>(cluster_timestamp) + relative) * scale -
                         static_cast<double>(track.codec_delay_ns) * 1e-9;
    std::optional<double> duration;
    if (block_duration) {
      duration = static_cast<double>(*block_duration) * scale;
    } else if (track.default_duration_ns != 0) {
      duration = static_cast<double>(frames) * static_cast<double>(track.default_duration_ns) * 1e-9;
    }
    ends_[number->value].add(start, duration);
  }

  PacketsEnd ends() const {
    PacketsEnd ends;
    for (const auto& [number, track_end] : ends_) {
      const std::optional<double> end = track_end.end();
      if (!end) continue;
      ends.timed = std::max(ends.timed.value_or(*end), *end);
      if (layout_.tracks.at(number).type == kVideoTrack) ends.pictures = std::max(ends.pictures.value_or(*end), *end);
    }
    return ends;
  }

 private:
  const Layout& layout_;
  std::map<std::uint64_t, TrackEnd> ends_;
};

struct ClusterRead {
  std::size_t stopped = 0;  // where parsing stopped
  bool cut = false;         // at an element that runs past the bytes read
};

// Parses the cluster whose payload starts at `from` (it ends at `end` or, for an unknown size, at
// the next top-level element).
ClusterRead read_cluster(Bytes bytes, std::size_t from, std::size_t end, bool unknown_size, BlockEnds& ends) {
  const Bytes inside{bytes.data, end};
  std::optional<std::uint64_t> timestamp;
  std::size_t at = from;
  while (const std::optional<Element> element = read_element(inside, at)) {
    if (unknown_size && ends_unknown_sized_cluster(element->id)) break;
    const std::optional<Bytes> value = payload(inside, at, *element);
    if (!value) return {at, true};  // cut off by the file's end, or broken
    if (element->id == kTimestamp) timestamp = read_uint(*value);
    if (timestamp && element->id == kSimpleBlock) ends.add(*value, *timestamp, std::nullopt);
    if (timestamp && element->id == kBlockGroup) {
      std::optional<Bytes> block;
      std::optional<std::uint64_t> duration;
      each_child(*value, [&](std::uint32_t id, Bytes part) {
        if (id == kBlock) block = part;
        if (id == kBlockDuration) duration = read_uint(part);
      });
      if (block) ends.add(*block, *timestamp, duration);
    }
    at += element->header + static_cast<std::size_t>(element->size);
  }
  return {at, false};
}

// A cluster at `at`: its ID, a size, and first its Timestamp (as writers place it, after a CRC-32
// or a Void), so that the same four bytes inside a block's data are not taken for one.
std::optional<Element> cluster_at(Bytes bytes, std::size_t at) {
  const std::optional<Element> cluster = read_element(bytes, at);
  if (!cluster || cluster->id != kCluster) return std::nullopt;
  std::size_t child = at + cluster->header;
  for (int skipped = 0; skipped <= 2; ++skipped) {
    const std::optional<Element> first = read_element(bytes, child);
    if (!first || !payload(bytes, child, *first)) return std::nullopt;
    if (first->id == kTimestamp) {
      if (first->size == 0 || first->size > 8) return std::nullopt;
      return cluster;
    }
    if (first->id != kCrc32 && first->id != kVoid) return std::nullopt;
    child += first->header + static_cast<std::size_t>(first->size);
  }
  return std::nullopt;
}

PacketsEnd read_tail(const File& file, const Layout& layout, std::uint64_t begin) {
  const std::vector<std::uint8_t> tail = file.read(begin, static_cast<std::size_t>(file.size() - begin));
  const Bytes bytes{tail.data(), tail.size()};
  static constexpr std::array<std::uint8_t, 4> kClusterId{0x1F, 0x43, 0xB6, 0x75};
  BlockEnds ends(layout);
  std::size_t at = 0;
  while (at < bytes.size) {
    const auto* found = std::search(bytes.data + at, bytes.data + bytes.size, kClusterId.begin(), kClusterId.end());
    at = static_cast<std::size_t>(found - bytes.data);
    if (at >= bytes.size) break;
    const std::optional<Element> cluster = cluster_at(bytes, at);
    if (!cluster) {
      ++at;
      continue;
    }
    const std::size_t from = at + cluster->header;
    const bool unknown_size = cluster->size == kUnknownSize;
    const std::size_t end = unknown_size || cluster->size > bytes.size - from
                                ? bytes.size
                                : from + static_cast<std::size_t>(cluster->size);
    const ClusterRead read = read_cluster(bytes, from, end, unknown_size, ends);
    // What follows a block cut off by the file's end is that block's data, whatever it holds.
    if (read.cut && end == bytes.size) break;
    at = std::max(read.stopped, at + 1);
  }
  return ends.ends();
}

}  // namespace

SegmentFit matroska_segment_fit(const std::string& path) {
  const File file(path);
  if (!file.readable()) return SegmentFit::unknown;
  const std::optional<Segment> segment = find_segment(file);
  if (!segment) return SegmentFit::unknown;
  if (segment->size == kUnknownSize) return SegmentFit::open;
  return segment->start > file.size() || segment->size > file.size() - segment->start ? SegmentFit::cut
                                                                                       : SegmentFit::whole;
}

std::optional<PacketsEnd> matroska_packets_end(const std::string& path) {
  try {
    const File file(path);
    if (!file.readable()) return std::nullopt;
    const std::optional<Layout> layout = read_layout(file);
    if (!layout) return std::nullopt;
    const std::uint64_t first = std::min(layout->segment.start, file.size());
    for (const std::size_t window : kTailWindows) {
      const std::uint64_t begin = std::max<std::uint64_t>(first, file.size() > window ? file.size() - window : 0);
      const PacketsEnd ends = read_tail(file, *layout, begin);
      if (ends.timed) return ends;
      if (begin == first) break;
    }
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace velto::media
