#pragma once
// What a node graph's audio inputs read at a frame: for each audio track they name, the sound
// under that track then. A graph visual made from equal reads shows the same analysis, so the
// reads are part of a node-graph clip's drawn state: moving, trimming or removing the sound under
// it draws the clip again.

#include <cstdint>
#include <string>
#include <vector>

#include "model/node_graph.h"

namespace velto::engine {

struct EngineSnapshot;

struct GraphAudioRead {
  std::string track_id;
  // The asset of the clip sounding on the track, its file and the time in it (audio_source_at);
  // an empty asset id when nothing sounds there.
  std::string asset_id;
  std::string path;
  double seconds = 0.0;
  // Equal values; a NaN time counts as changed.
  bool operator==(const GraphAudioRead&) const = default;
};

// One read for each track id that the graph's inputAudio nodes name (empty ids left out, each id
// once, in node order), at timeline frame `frame` of the snapshot's first timeline.
std::vector<GraphAudioRead> graph_audio_reads(const EngineSnapshot& snapshot, const model::NodeGraph& graph,
                                              std::int64_t frame, double fps);

}  // namespace velto::engine
