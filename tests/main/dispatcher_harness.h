#pragma once
// A dispatcher over test states, with handlers that record what they received and answer a
// description of it, and responders whose answers the test can wait for.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/basic_dispatcher.h"
#include "runtime/backend_ready.h"
#include "runtime/ordered_lock.h"
#include "runtime/runtime.h"
#include "runtime/state_registry.h"

namespace velto::testing {

struct TestGpu {};
struct TestEngine {
  std::vector<std::string> served;  // what engine commands saw, in the order they held the lock
};
struct TestPreview {};

struct TestStates {
  using Ready = BackendReady;
  using Gpu = TestGpu;
  using Engine = OrderedMutex<TestEngine>;
  using Preview = TestPreview;
};

using TestHandlers = CommandHandlers<TestStates>;
using TestDispatcher = BasicDispatcher<TestStates>;

// The settled answer of one request, as the page would see it.
struct Answer {
  bool ok = false;
  nlohmann::json value;  // the success body parsed, or the rejection
  std::thread::id thread;
};

class AnswerBox {
 public:
  void settle(Answer answer) {
    {
      std::lock_guard lock(mutex_);
      answers_.push_back(std::move(answer));
    }
    cv_.notify_all();
  }
  // Waits for the first answer (the test fails by time-out of the whole suite otherwise).
  Answer wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return !answers_.empty(); });
    return answers_.front();
  }
  std::optional<Answer> peek() {
    std::lock_guard lock(mutex_);
    if (answers_.empty()) return std::nullopt;
    return answers_.front();
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return answers_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Answer> answers_;
};

class BoxResponder final : public Responder {
 public:
  explicit BoxResponder(std::shared_ptr<AnswerBox> box) : box_(std::move(box)) {}
  void resolve(std::string body) override {
    box_->settle({true, nlohmann::json::parse(body), std::this_thread::get_id()});
  }
  void reject(nlohmann::json value) override {
    box_->settle({false, std::move(value), std::this_thread::get_id()});
  }

 private:
  std::shared_ptr<AnswerBox> box_;
};

// Handlers that answer "<command> <arguments>" as a JSON string, engine ones under the lock.
TestHandlers recording_handlers();

struct Harness {
  explicit Harness(TestHandlers handlers = recording_handlers()) : dispatcher(runtime, registry, std::move(handlers)) {}
  ~Harness() { runtime.shutdown(); }

  void register_all_states() {
    registry.manage(std::make_shared<BackendReady>());
    registry.manage(std::make_shared<TestGpu>());
    registry.manage(engine);
    registry.manage(std::make_shared<TestPreview>());
  }

  // Dispatches and returns the answer box; `args` empty means a raw byte body.
  std::shared_ptr<AnswerBox> send(std::string cmd, std::optional<nlohmann::json> args, bool* handled = nullptr) {
    auto box = std::make_shared<AnswerBox>();
    const bool h = dispatcher.dispatch_command(
        CommandRequest{std::move(cmd), std::move(args), std::make_unique<BoxResponder>(box)});
    if (handled) *handled = h;
    return box;
  }
  Answer call(std::string cmd, std::optional<nlohmann::json> args) { return send(std::move(cmd), std::move(args))->wait(); }

  std::shared_ptr<TestEngine> engine_state = std::make_shared<TestEngine>();
  std::shared_ptr<OrderedMutex<TestEngine>> engine = std::make_shared<OrderedMutex<TestEngine>>(engine_state);
  Runtime runtime;
  StateRegistry registry;
  TestDispatcher dispatcher;
};

}  // namespace velto::testing
