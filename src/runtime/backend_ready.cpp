/*
 * The first caller wins the exchange on settled_; failure_ is written before the release store, so
 * an acquire reader that sees failed also sees its text.
 */
#include "runtime/backend_ready.h"

#include <utility>

namespace velto {

void BackendReady::set_ready() {
  if (settled_.exchange(true)) return;
  status_.store(Status::ready, std::memory_order_release);
}

void BackendReady::set_failed(std::string step_and_error) {
  if (settled_.exchange(true)) return;
  failure_ = "backend start-up failed: " + std::move(step_and_error);
  status_.store(Status::failed, std::memory_order_release);
}

}  // namespace velto
