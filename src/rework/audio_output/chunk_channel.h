#pragma once
// The bounded channel that carries decoded chunks from one audio pump to its ChannelSource: one
// sender thread, one receiver thread, no lock. The receiver never waits; the sender waits in
// short sleeps while the channel is full, re-checking its stop flag, so a pump whose source
// nobody pulls still ends promptly once it is stopped.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velto::audio {

using Chunk = std::vector<float>;

// Where a chunk's sound lies in its file, and which alignment of its pump it belongs to (see
// SourceClock).
struct ChunkStamp {
  double seconds = 0.0;  // the file time of the chunk's first sample
  std::uint64_t epoch = 0;
};

class ChunkChannel {
 public:
  explicit ChunkChannel(std::size_t capacity);

  enum class SendOutcome { sent, stopped, receiver_gone };

  // Sender: moves `chunk` in, waiting while `capacity` chunks are queued. Gives up when `stop`
  // becomes true or the receiver is gone.
  SendOutcome send(Chunk chunk, const std::atomic<bool>& stop, ChunkStamp stamp = {});

  // Receiver: the next chunk, swapped into `out` (its old buffer goes back to the sender's side to
  // be freed there, not on the audio thread), and its stamp into `*stamp` when given. False when
  // nothing is queued. Never waits.
  bool try_receive(Chunk& out, ChunkStamp* stamp = nullptr);

  // Receiver: marks the receiving end dropped; a waiting or later send gives up.
  void close_receiver();

  std::size_t queued() const;

 private:
  std::vector<Chunk> slots_;
  std::vector<ChunkStamp> stamps_;  // of the chunk in the same slot
  std::atomic<std::size_t> sent_{0};      // written by the sender only
  std::atomic<std::size_t> received_{0};  // written by the receiver only
  std::atomic<bool> receiver_gone_{false};
};

}  // namespace velto::audio
