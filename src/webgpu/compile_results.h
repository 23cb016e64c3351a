#pragma once
// GpuState's compile-result map: the last compile outcome of each graph id, and the event
// `node-graph-compiled` whenever a graph's outcome changes (its first outcome always).
//
// Lock: a leaf of its own, taken only inside publish and outcome_of and released before the event
// goes out. The event sink posts and never waits, so publishing is safe while the caller holds the
// render lock or the compiled-pipeline map. Any thread.

#include "base/event_sink.h"
#include "model/node_graph_compiled.h"
#include "webgpu/lock_order.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velto::gpu {

inline constexpr const char* kNodeGraphCompiledEvent = "node-graph-compiled";

class CompileResults {
 public:
  // `events` may be null (nothing is emitted); it must outlive this object.
  explicit CompileResults(EventSink* events) noexcept : events_(events) {}

  // Records `errors` (empty: the graph compiled) as the graph's outcome. When the graph has no
  // outcome yet, or its stored one differs (length, or any element's node id or message, in
  // order), stores it and emits {"graphId", "errors"}; otherwise does nothing.
  void publish(const std::string& graph_id, const std::vector<model::ValidationError>& errors);

  // The stored outcome of a graph, or none when it was never published.
  std::optional<std::vector<model::ValidationError>> outcome_of(const std::string& graph_id);

 private:
  EventSink* events_;
  RankedMutex mutex_{LockRank::Leaf};
  std::map<std::string, std::vector<model::ValidationError>, std::less<>> outcomes_;
};

}  // namespace velto::gpu
