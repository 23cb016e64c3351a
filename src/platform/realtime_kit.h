#pragma once
// The desktop's realtime service (RealtimeKit, org.freedesktop.RealtimeKit1 on the system bus):
// it raises a thread of an unprivileged program to realtime scheduling or to a lower nice value,
// within limits it publishes, as desktop sound programs ask it to. Any thread; each call blocks
// for a round trip to the bus (a call without an answer gives up after half a second), the first
// one, and the first after the bus went away, also while it connects.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"

namespace velto {

// What the service grants at most.
struct RealtimeLimits {
  int max_realtime_priority = 0;   // the highest realtime priority it gives
  int min_nice_level = 0;          // the lowest nice value it gives
  // The highest hard RLIMIT_RTTIME (µs) a process may have to be served (see realtime_run_limit.h).
  std::int64_t rttime_usec_max = 0;
};

class RealtimeService {
 public:
  virtual ~RealtimeService() = default;
  virtual Result<RealtimeLimits> limits() = 0;
  // Realtime round-robin scheduling for `thread` of `process`, at `priority`.
  virtual Result<void> make_thread_realtime(pid_t process, pid_t thread, std::uint32_t priority) = 0;
  // The nice value `nice` for `thread` of `process`.
  virtual Result<void> make_thread_high_priority(pid_t process, pid_t thread, std::int32_t nice) = 0;
};

// The service on the system bus. Connects on first use and again after the bus went away; each
// call fails with a text while there is no bus or nothing serves the name.
RealtimeService& system_realtime_service();

// The service on the bus at a D-Bus address (a private bus in tests), connected on first use.
std::unique_ptr<RealtimeService> realtime_service_at(std::string bus_address);

}  // namespace velto
