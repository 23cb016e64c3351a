/*
 * Checks the payload readers for the update_node_graphs and recompile_node_graph commands. Each
 * reader takes one key from a CommandPayload that wraps a parsed JSON value and reads it as node
 * graphs. On failure, the error is prefixed with the key and the command name. outcome runs such a
 * reader on parsed text and returns "ok" or that error.
 */
#include <string>

#include <gtest/gtest.h>

#include "json_test_support.h"
#include "model/command_args.h"

namespace velto::model {
namespace {

using testing::Case;
using testing::parse;

template <class Read>
std::string outcome(Read read, std::string_view text) {
  const auto payload = parse(text);
  // The payload is passed by address, and a null address stands for a call that carried bytes, as
  // the last check in UpdateNodeGraphs shows.
  const auto result = read(CommandPayload{&payload});
  return result.ok() ? std::string("ok") : result.error();
}

// A graph that reads successfully: one output node and no edges.
constexpr std::string_view kGraph =
    R"({"id":"g","name":"n","nodes":[{"id":"o","kind":"output"}],"edges":[]})";

TEST(NodeGraphCommandArgs, UpdateNodeGraphs) {
  // Graphs may mix object and array forms in one list, and keys other than nodeGraphs are ignored.
  const auto payload = parse(R"({"nodeGraphs":[)" + std::string(kGraph) + R"(,["h","m",[],[]]],"extra":1})");
  const auto args = read_update_node_graphs_args(CommandPayload{&payload});
  ASSERT_TRUE(args.ok()) << args.error();
  ASSERT_EQ(args->node_graphs.size(), 2u);
  EXPECT_EQ(args->node_graphs[0].id, "g");
  EXPECT_EQ(args->node_graphs[1].id, "h");

  const std::string prefix = "invalid args `nodeGraphs` for command `update_node_graphs`: ";
  // A numeric kind is a variant index, so 17 is one past the range that the message gives.
  const Case cases[] = {
      {R"({"nodeGraphs":[]})", "ok"},
      {"{}", prefix + "command update_node_graphs missing required key nodeGraphs"},
      {R"({"nodeGraphs":{}})", prefix + "invalid type: map, expected a sequence"},
      {R"({"nodeGraphs":null})", prefix + "invalid type: null, expected a sequence"},
      // One bad graph rejects the whole push, with the message of the first fault.
      {R"({"nodeGraphs":[)" + std::string(kGraph) + R"(,{"id":"h","name":"m","nodes":[{"id":"x","kind":17}],"edges":[]}]})",
       prefix + "invalid value: integer `17`, expected variant index 0 <= i < 17"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(read_update_node_graphs_args, c.text), c.expected) << c.text;

  // A null payload gives a different message from a missing key, though it still carries the same
  // prefix.
  EXPECT_EQ(read_update_node_graphs_args(CommandPayload{nullptr}).error(),
            prefix + "command update_node_graphs expected a value for key nodeGraphs but the IPC call used a "
                     "bytes payload");
}

TEST(NodeGraphCommandArgs, RecompileNodeGraph) {
  const auto payload = parse(R"({"graph":)" + std::string(kGraph) + "}");
  const auto args = read_recompile_node_graph_args(CommandPayload{&payload});
  ASSERT_TRUE(args.ok()) << args.error();
  EXPECT_EQ(args->graph.nodes.size(), 1u);

  const std::string prefix = "invalid args `graph` for command `recompile_node_graph`: ";
  // A graph whose math node lacks op still fails, with the node's fault reported under the graph
  // prefix.
  const Case cases[] = {
      {"{}", prefix + "command recompile_node_graph missing required key graph"},
      {R"({"graph":null})", prefix + "invalid type: null, expected struct NodeGraph"},
      {R"({"graph":5})", prefix + "invalid type: integer `5`, expected struct NodeGraph"},
      {R"({"graph":{"id":"g","name":"n","nodes":[{"id":"a","kind":"math"}],"edges":[]}})",
       prefix + "missing field `op`"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(read_recompile_node_graph_args, c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace velto::model
