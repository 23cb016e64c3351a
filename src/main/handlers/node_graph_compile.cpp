/*
 * Runs the recompile_node_graph command. The graph compile goes to the runtime's blocking pool,
 * and the awaited result becomes a command outcome: null on success, a task-failure rejection when
 * the job itself does not complete, or the compile's validation errors as the rejection value.
 */
#include "main/handlers/node_graph_compile.h"

#include "main/command_texts.h"
#include "model/result_writers.h"
#include "webgpu/graph_compile.h"

namespace velto {

asio::awaitable<CommandOutcome> recompile_node_graph(Runtime& runtime, std::shared_ptr<GpuState> gpu,
                                                     model::RecompileNodeGraphArgs args) {
  // The job owns the graph and the GpuState handle; mutable lets it move both on into the compile.
  auto job = [graph = std::move(args.graph), gpu = std::move(gpu)]() mutable {
    return gpu::compile_graph_blocking(std::move(graph), std::move(gpu));
  };
  // Two layers of result: the outer one fails only when the task did not complete, and the inner
  // GraphCompile says whether the graph itself compiled.
  Result<gpu::GraphCompile> done = co_await runtime.run_blocking(std::move(job));
  if (!done.ok()) {
    co_return CommandOutcome::reject_value(task_failure_rejection(CommandId::recompile_node_graph, done.error()));
  }
  if (done->ok()) co_return CommandOutcome::null();  // the pipeline stays in GpuState's cache
  co_return CommandOutcome::reject_value(model::validation_errors_to_value(std::move(done->errors)));
}

decltype(ProgramHandlers::recompile_node_graph) recompile_node_graph_handler(Runtime& runtime) {
  return [&runtime](std::shared_ptr<GpuState> gpu, model::RecompileNodeGraphArgs args) {
    return recompile_node_graph(runtime, std::move(gpu), std::move(args));
  };
}

}  // namespace velto
