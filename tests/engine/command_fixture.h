#pragma once
// An engine fixture for tests that issue engine commands from inside the engine's work (from its
// act seam, or from the recording compositor while a frame is staged), as a drag's seeks or a
// collaborator's push land while a frame is on its way. In the program every command holds the
// engine lock, whatever thread it comes from; here `command` takes a lock that stands in for it,
// for the test's own commands and for those its seams issue alike. The act seam
// (EngineShared::before_act) is read on the engine's task threads, so it is set once, before the
// engine starts a task, and what it does is replaced under a lock of its own (`on_act`).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "engine_fixture.h"

namespace velto::engine::testing {

struct CommandFixture : EngineFixture {
  using Act = EngineShared::Act;
  using ActBody = std::function<void(Act, std::uint64_t generation)>;

  CommandFixture() {
    engine.shared()->before_act = [acts = acts_](Act act, std::uint64_t generation) {
      ActBody body;
      {
        std::lock_guard lock(acts->mutex);
        body = acts->body;
      }
      if (body) body(act, generation);
    };
  }
  // The engine's tasks end before the command lock goes.
  ~CommandFixture() { runtime.shutdown(); }
  CommandFixture(const CommandFixture&) = delete;
  CommandFixture& operator=(const CommandFixture&) = delete;

  // What each act runs from now on, just before it is checked (on the acting task's thread);
  // empty for nothing. A run already under way finishes as it began.
  void on_act(ActBody body) {
    std::lock_guard lock(acts_->mutex);
    acts_->body = std::move(body);
  }

  // Runs `body(engine)` as one command, under the command lock; returns what it returns.
  template <class Body>
  auto command(Body&& body) {
    std::lock_guard lock(command_mutex_);
    return std::forward<Body>(body)(engine);
  }

 private:
  struct Acts {
    std::mutex mutex;
    ActBody body;
  };
  std::shared_ptr<Acts> acts_ = std::make_shared<Acts>();
  std::mutex command_mutex_;
};

}  // namespace velto::engine::testing
