/*
 * Keeps each graph's latest compile outcome and emits the node-graph-compiled event only when
 * publish changes it.
 */
#include "webgpu/compile_results.h"

#include "model/result_writers.h"

#include <mutex>

namespace velto::gpu {

void CompileResults::publish(const std::string& graph_id, const std::vector<model::ValidationError>& errors) {
  {
    std::lock_guard<RankedMutex> hold(mutex_);
    const auto it = outcomes_.find(graph_id);
    // An unchanged outcome returns here, so repeated publishes emit nothing.
    if (it != outcomes_.end() && it->second == errors) return;
    outcomes_.insert_or_assign(graph_id, errors);
  }
  // The lock is already released here; with no sink the outcome is still stored.
  if (events_ == nullptr) return;
  events_->emit(kNodeGraphCompiledEvent, model::serialize_node_graph_compiled({graph_id, errors}));
}

std::optional<std::vector<model::ValidationError>> CompileResults::outcome_of(const std::string& graph_id) {
  std::lock_guard<RankedMutex> hold(mutex_);
  const auto it = outcomes_.find(graph_id);
  if (it == outcomes_.end()) return std::nullopt;
  // Returns a copy, taken while the lock is held.
  return it->second;
}

}  // namespace velto::gpu
