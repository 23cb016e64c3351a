/*
 * Holds a responder until the first send or fail takes it with std::exchange. Later calls find
 * null and do nothing, and the destructor rejects only when nothing has answered yet.
 */
#include "main/reply.h"

#include <utility>

#include "main/command_texts.h"

namespace velto {

Reply::~Reply() {
  if (responder_) fail("the task ended without answering");
}

void Reply::send(CommandOutcome outcome) {
  auto responder = std::exchange(responder_, nullptr);
  if (!responder) return;
  if (outcome.ok) {
    responder->resolve(std::move(outcome.body));
  } else {
    responder->reject(std::move(outcome.rejection));
  }
}

void Reply::fail(std::string_view description) {
  auto responder = std::exchange(responder_, nullptr);
  if (responder) responder->reject(task_failure_rejection(command_, description));
}

}  // namespace velto
