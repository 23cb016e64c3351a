#pragma once
// Node-graph compile outcomes: the errors of a failed compile and the `node-graph-compiled` event
// payload. Filled by the compositor's compile step, written by result_writers.h.

#include <optional>
#include <string>
#include <vector>

namespace velto::model {

struct ValidationError {
  std::optional<std::string> node_id;  // "nodeId"; none for an error of the graph as a whole
  std::string message;

  bool operator==(const ValidationError&) const = default;
};

struct NodeGraphCompiled {
  std::string graph_id;                 // "graphId"
  std::vector<ValidationError> errors;  // empty when the graph compiled; else in reported order

  bool operator==(const NodeGraphCompiled&) const = default;
};

}  // namespace velto::model
