#include "runtime/job_stop.h"

namespace velto {

namespace {

// The stop flag of the pool whose thread this is.
thread_local const std::atomic<bool>* pool_stop = nullptr;

}  // namespace

bool blocking_pool_stopping() noexcept { return pool_stop != nullptr && pool_stop->load(std::memory_order_acquire); }

void set_job_stop_flag(const std::atomic<bool>* flag) noexcept { pool_stop = flag; }

}  // namespace velto
