#pragma once
// What a blocking job asks to learn that the program is quitting. The pool that runs the job
// answers true once its shutdown has begun; a long job (a decode reading packet after packet)
// asks between its steps and gives up, so that quitting does not wait for it to end.

#include <atomic>

namespace velto {

// Whether the blocking pool running the calling thread's job has begun to shut down. False on a
// thread that is not one of a pool's.
bool blocking_pool_stopping() noexcept;

// The stop flag that blocking_pool_stopping() reads on the calling thread: a pool's thread sets its
// pool's before it serves jobs. Kept apart from the pool, so that code that only asks (the video
// decoder) needs no more of the runtime than this.
void set_job_stop_flag(const std::atomic<bool>* flag) noexcept;

}  // namespace velto
