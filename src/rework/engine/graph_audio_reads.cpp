/*
 * Builds one read per distinct audio track that the graph's audio input nodes name, each holding
 * what sounds on that track at the given frame.
 */
#include "rework/engine/graph_audio_reads.h"

#include <algorithm>
#include <utility>

#include "rework/engine/clip_sources.h"
#include "rework/engine/engine_state.h"

namespace velto::engine {

std::vector<GraphAudioRead> graph_audio_reads(const EngineSnapshot& snapshot, const model::NodeGraph& graph,
                                              std::int64_t frame, double fps) {
  std::vector<GraphAudioRead> reads;
  for (const model::GraphNode& node : graph.nodes) {
    const auto* audio = node.kind.get_if<model::NodeKind::InputAudio>();
    if (audio == nullptr || audio->track_id.empty()) continue;
    const auto listed = [&](const GraphAudioRead& read) { return read.track_id == audio->track_id; };
    // A track named by several nodes is read once, at its first node, so the output keeps node
    // order. When nothing sounds there, the read keeps an empty asset and path and zero seconds.
    if (std::any_of(reads.begin(), reads.end(), listed)) continue;
    GraphAudioRead read{audio->track_id, {}, {}, 0.0};
    if (auto source = audio_source_at(snapshot, audio->track_id, frame, fps)) {
      read.asset_id = std::move(source->asset_id);
      read.path = std::move(source->path);
      read.seconds = source->seconds;
    }
    reads.push_back(std::move(read));
  }
  return reads;
}

}  // namespace velto::engine
