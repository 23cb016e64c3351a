#pragma once
// RLIMIT_RTTIME: the CPU time a thread under realtime scheduling may take without blocking. Past
// the process's soft limit the kernel sends the process SIGXCPU, whose default action ends it, and
// moves the soft limit a second further on; at the hard limit it sends SIGKILL, which comes first
// when the two are equal. The desktop's realtime service (realtime_kit.h) serves a process only
// while its hard limit is within the service's RTTimeUSecMax, and a lowered hard limit cannot be
// raised again without privilege.

#include <cstdint>
#include <optional>

#include "base/result.h"

namespace velto {

// Makes the limit harmless before a thread of the process becomes realtime, by itself or through
// the service. SIGXCPU is answered by putting the thread that ran past the soft limit back to the
// normal scheduling (every realtime thread of the process, when the signal reached another one)
// and the soft limit where it was; the soft limit is kept at half the hard one at most, so that
// the thread is lowered well before the kernel would kill the process. A SIGXCPU while no thread of
// the process runs realtime (the process's CPU-time limit, RLIMIT_CPU) still ends the process.
//
// `hard_at_most` (µs, above 0): a hard limit above it, or none, is lowered to it first, as the
// service requires. Fails with the system's text when the limit cannot be read or set. Any thread.
Result<void> guard_realtime_run(std::optional<std::int64_t> hard_at_most = std::nullopt);

}  // namespace velto
