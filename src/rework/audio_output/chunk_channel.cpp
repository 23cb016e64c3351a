#include "rework/audio_output/chunk_channel.h"

#include <chrono>
#include <thread>
#include <utility>

namespace velto::audio {

namespace {
// How long a sender sleeps between looks at a full channel. A full channel holds many frames of
// sound, so this adds no audible delay; it bounds how long a stopped pump lingers.
constexpr auto kFullChannelPoll = std::chrono::milliseconds(2);
}  // namespace

ChunkChannel::ChunkChannel(std::size_t capacity) : slots_(capacity), stamps_(capacity) {}

ChunkChannel::SendOutcome ChunkChannel::send(Chunk chunk, const std::atomic<bool>& stop, ChunkStamp stamp) {
  const std::size_t sent = sent_.load(std::memory_order_relaxed);
  for (;;) {
    if (receiver_gone_.load(std::memory_order_acquire)) return SendOutcome::receiver_gone;
    if (stop.load(std::memory_order_acquire)) return SendOutcome::stopped;
    if (sent - received_.load(std::memory_order_acquire) < slots_.size()) break;
    std::this_thread::sleep_for(kFullChannelPoll);
  }
  slots_[sent % slots_.size()] = std::move(chunk);
  stamps_[sent % slots_.size()] = stamp;
  sent_.store(sent + 1, std::memory_order_release);
  return SendOutcome::sent;
}

bool ChunkChannel::try_receive(Chunk& out, ChunkStamp* stamp) {
  const std::size_t received = received_.load(std::memory_order_relaxed);
  if (received == sent_.load(std::memory_order_acquire)) return false;
  std::swap(out, slots_[received % slots_.size()]);
  if (stamp != nullptr) *stamp = stamps_[received % slots_.size()];
  received_.store(received + 1, std::memory_order_release);
  return true;
}

void ChunkChannel::close_receiver() { receiver_gone_.store(true, std::memory_order_release); }

std::size_t ChunkChannel::queued() const {
  return sent_.load(std::memory_order_acquire) - received_.load(std::memory_order_acquire);
}

}  // namespace velto::audio
