#include "late_thread_start.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <memory>
#include <thread>

namespace velto::audio::testing {
namespace {

std::atomic<std::chrono::milliseconds::rep> g_delay_ms{0};

using CreateThread = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// The pthread_create this file stands in front of: the next one in the lookup order (the C
// library's, or the address checker's that passes on to it).
CreateThread next_create_thread() {
  static const auto next = reinterpret_cast<CreateThread>(::dlsym(RTLD_NEXT, "pthread_create"));
  return next;
}

struct LateStart {
  void* (*run)(void*);
  void* argument;
  std::chrono::milliseconds delay;
};

void* run_late(void* late_start) {
  const std::unique_ptr<LateStart> late(static_cast<LateStart*>(late_start));
  std::this_thread::sleep_for(late->delay);
  return late->run(late->argument);
}

}  // namespace

void start_threads_late(std::chrono::milliseconds delay) { g_delay_ms.store(delay.count()); }

}  // namespace velto::audio::testing

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*run)(void*),
                              void* argument) noexcept {
  using namespace velto::audio::testing;
  const std::chrono::milliseconds delay(g_delay_ms.load());
  if (delay.count() == 0) return next_create_thread()(thread, attributes, run, argument);
  auto late = std::make_unique<LateStart>(LateStart{run, argument, delay});
  const int rv = next_create_thread()(thread, attributes, &run_late, late.get());
  if (rv == 0) static_cast<void>(late.release());  // run_late owns it now
  return rv;
}
