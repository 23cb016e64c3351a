#pragma once
// One request from the web page: a command name, its arguments and the responder that settles the
// page's promise. The shell builds requests on the main thread and hands them to the dispatcher.

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace velto {

// Settles one request. Exactly one call of resolve or reject takes effect; both may be called from
// any thread. Implementations forward to the page (or to standard output in the headless host).
class Responder {
 public:
  virtual ~Responder() = default;
  // `body` is the success body as JSON text: "null", "true", or a record written by the model's writers.
  virtual void resolve(std::string body) = 0;
  // `value` is the rejection: a JSON string holding an error text, or the array of validation
  // errors with which `recompile_node_graph` rejects.
  virtual void reject(nlohmann::json value) = 0;
};

struct CommandRequest {
  std::string name;
  // The parsed arguments; empty when the request carried a raw byte body instead of JSON.
  std::optional<nlohmann::json> args;
  std::unique_ptr<Responder> responder;
};

}  // namespace velto
