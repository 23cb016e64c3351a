// A sound thread of an ordinary desktop user (no realtime priority, nice limit 0, no privilege to
// raise itself) asks the desktop's realtime service, as desktop sound programs do: here a stand-in
// for RealtimeKit on a private bus that behaves as the real one (it serves only a process whose
// RLIMIT_RTTIME is within its limit, and sets the thread's scheduling from outside), and falls
// back as before where nothing serves it. A realtime thread that then computes past that limit is
// lowered, and the process lives on; a thread that decodes files is never made realtime.

#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "platform/realtime_kit.h"
#include "rework/audio_output/sound_thread_priority.h"

namespace velto::audio {
namespace {

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.RealtimeKit1">
    <method name="MakeThreadRealtimeWithPID">
      <arg name="process" type="t" direction="in"/><arg name="thread" type="t" direction="in"/>
      <arg name="priority" type="u" direction="in"/>
    </method>
    <method name="MakeThreadHighPriorityWithPID">
      <arg name="process" type="t" direction="in"/><arg name="thread" type="t" direction="in"/>
      <arg name="priority" type="i" direction="in"/>
    </method>
    <property name="RTTimeUSecMax" type="x" access="read"/>
    <property name="MaxRealtimePriority" type="i" access="read"/>
    <property name="MinNiceLevel" type="i" access="read"/>
  </interface>
</node>)";

struct Grants {
  int max_realtime_priority = 20;
  int min_nice_level = -15;
  std::int64_t rttime_usec_max = 200000;
  bool realtime = true;  // whether it grants realtime scheduling at all
};

struct Call {
  std::string method;
  std::uint64_t process = 0;
  std::uint64_t thread = 0;
  std::int64_t value = 0;
};

// The stand-in service, on a thread of its own with its own GLib context.
class FakeRealtimeKit {
 public:
  FakeRealtimeKit(const std::string& address, Grants grants) : grants_(grants) {
    thread_ = std::thread([this, address] { run(address); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return state_ != State::starting; });
  }
  ~FakeRealtimeKit() {
    if (loop_ != nullptr) {
      g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      }, loop_);
    }
    thread_.join();
  }
  bool serving() {
    std::lock_guard lock(mutex_);
    return state_ == State::serving;
  }
  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  enum class State { starting, serving, failed };

  void run(const std::string& address) {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeRealtimeKit::method, &FakeRealtimeKit::property, nullptr, {}};
    guint registered = 0;
    if (bus != nullptr) {
      registered = g_dbus_connection_register_object(bus, "/org/freedesktop/RealtimeKit1", node->interfaces[0],
                                                     &vtable, this, nullptr, nullptr);
    }
    bool owned = false;
    if (registered != 0) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.RealtimeKit1", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (reply != nullptr) {
        guint32 outcome = 0;
        g_variant_get(reply, "(u)", &outcome);
        owned = outcome == 1;  // the primary owner
        g_variant_unref(reply);
      }
    }
    if (owned) loop_ = g_main_loop_new(context_, FALSE);
    {
      std::lock_guard lock(mutex_);
      state_ = owned ? State::serving : State::failed;
    }
    changed_.notify_all();
    if (owned) {
      g_main_loop_run(loop_);
      g_main_loop_unref(loop_);
    }
    if (registered != 0) g_dbus_connection_unregister_object(bus, registered);
    if (bus != nullptr) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    if (error != nullptr) g_error_free(error);
    g_dbus_node_info_unref(node);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  static void method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user) {
    auto* self = static_cast<FakeRealtimeKit*>(user);
    Call call{name};
    const bool realtime = call.method == "MakeThreadRealtimeWithPID";
    if (realtime) {
      guint32 priority = 0;
      g_variant_get(parameters, "(ttu)", &call.process, &call.thread, &priority);
      call.value = priority;
    } else {
      gint32 nice = 0;
      g_variant_get(parameters, "(tti)", &call.process, &call.thread, &nice);
      call.value = nice;
    }
    {
      std::lock_guard lock(self->mutex_);
      self->calls_.push_back(call);
    }
    const Grants& grants = self->grants_;
    const auto refuse = [&](const char* why) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied", why);
    };
    if (realtime) {
      // As the real service: a process that may run realtime without end is refused.
      rlimit limit{};
      if (prlimit(static_cast<pid_t>(call.process), RLIMIT_RTTIME, nullptr, &limit) != 0 ||
          limit.rlim_max == RLIM_INFINITY || limit.rlim_max > static_cast<rlim_t>(grants.rttime_usec_max)) {
        return refuse("RLIMIT_RTTIME is not within RTTimeUSecMax");
      }
      if (!grants.realtime || call.value < 1 || call.value > grants.max_realtime_priority) {
        return refuse("realtime scheduling refused");
      }
      sched_param param{};
      param.sched_priority = static_cast<int>(call.value);
      if (sched_setscheduler(static_cast<pid_t>(call.thread), SCHED_RR | SCHED_RESET_ON_FORK, &param) != 0) {
        return refuse("sched_setscheduler failed");
      }
    } else {
      if (call.value < grants.min_nice_level ||
          setpriority(PRIO_PROCESS, static_cast<id_t>(call.thread), static_cast<int>(call.value)) != 0) {
        return refuse("nice value refused");
      }
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                            gpointer user) {
    const Grants& grants = static_cast<FakeRealtimeKit*>(user)->grants_;
    const std::string wanted = name;
    if (wanted == "RTTimeUSecMax") return g_variant_new_int64(grants.rttime_usec_max);
    if (wanted == "MaxRealtimePriority") return g_variant_new_int32(grants.max_realtime_priority);
    return g_variant_new_int32(grants.min_nice_level);
  }

  const Grants grants_;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::starting;
  std::vector<Call> calls_;
};

// A private bus (dbus-daemon, through GIO's test bus), gone with the object.
class PrivateBus {
 public:
  PrivateBus() : bus_(g_test_dbus_new(G_TEST_DBUS_NONE)) { g_test_dbus_up(bus_); }
  ~PrivateBus() {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  std::string address() const {
    const char* address = g_test_dbus_get_bus_address(bus_);
    return address != nullptr ? address : "";
  }

 private:
  GTestDBus* bus_;
};

// The process's limit `resource`, put back as it was at the end of the scope.
class KeptLimit {
 public:
  explicit KeptLimit(int resource) : resource_(resource) { getrlimit(resource_, &saved_); }
  ~KeptLimit() { setrlimit(resource_, &saved_); }
  KeptLimit(const KeptLimit&) = delete;
  KeptLimit& operator=(const KeptLimit&) = delete;

 private:
  int resource_;
  rlimit saved_{};
};

// Takes away the calling thread's privilege to choose its own scheduling (capabilities belong to
// each thread), as an ordinary user has none.
bool drop_own_scheduling_privilege() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  data[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
  data[CAP_TO_INDEX(CAP_SYS_NICE)].permitted &= ~CAP_TO_MASK(CAP_SYS_NICE);
  return syscall(SYS_capset, &header, data) == 0;
}

// The process's soft limits of realtime priority and nice value at 0, as an ordinary user's.
bool take_an_ordinary_users_limits() {
  for (const int resource : {RLIMIT_RTPRIO, RLIMIT_NICE}) {
    rlimit none{0, 0};
    getrlimit(resource, &none);
    none.rlim_cur = 0;
    if (setrlimit(resource, &none) != 0) return false;
  }
  return true;
}

struct Outcome {
  SoundThreadPriority granted = SoundThreadPriority::unchanged;
  int policy = -1;
  int realtime_priority = 0;
  int nice_before = 0;  // the process's (a suite may run under `nice`)
  int nice = 0;
  pid_t thread = 0;
  bool started_normal = false;  // a thread it starts afterwards runs with the normal scheduling
};

// Whether this process may play the service's part: set another thread's scheduling (as root, or
// with CAP_SYS_NICE).
bool may_play_the_service() {
  sched_param param{};
  param.sched_priority = 1;
  if (sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) != 0) return false;
  param.sched_priority = 0;
  return sched_setscheduler(0, SCHED_OTHER, &param) == 0;
}

// Raises a thread of an ordinary user's rights (no realtime priority, nice limit 0, no privilege).
Outcome raise_as_ordinary_user(RealtimeService* service, int realtime_priority) {
  Outcome outcome;
  std::thread([&] {
    if (!drop_own_scheduling_privilege()) return;
    outcome.thread = gettid();
    outcome.nice_before = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    outcome.granted = raise_sound_thread_priority(realtime_priority, service);
    outcome.policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    sched_param param{};
    sched_getparam(0, &param);
    outcome.realtime_priority = param.sched_priority;
    outcome.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    std::thread([&] {
      // The kernel resets a raised thread's nice value to 0 in the threads it starts, and leaves a
      // positive one as it was.
      outcome.started_normal = (sched_getscheduler(0) & ~SCHED_RESET_ON_FORK) == SCHED_OTHER &&
                               getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())) >=
                                   std::min(outcome.nice_before, 0);
    }).join();
  }).join();
  return outcome;
}

TEST(SoundThreadPriority, AnOrdinaryUserAsksTheDesktopsRealtimeServiceAndFallsBackWithoutIt) {
  if (!may_play_the_service()) GTEST_SKIP() << "the stand-in service needs the rights of the real one";
  // The process keeps the RLIMIT_RTTIME it is given (raising a hard limit again takes a privilege a
  // container may lack): it starts without one, as a desktop session starts a program, when the
  // test has a process of its own (as ctest runs it).
  const KeptLimit realtime_limit(RLIMIT_RTPRIO);
  const KeptLimit nice_limit(RLIMIT_NICE);
  ASSERT_TRUE(take_an_ordinary_users_limits());

  const PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "no private bus (dbus-daemon)";

  struct Case {
    const char* name;
    std::optional<Grants> service;  // none: nothing serves the name on the bus
    SoundThreadPriority granted;
    int policy;
    int realtime_priority;  // asked 2
    std::optional<int> nice;  // none: as it was
  };
  const Case cases[] = {
      {"realtime granted", Grants{}, SoundThreadPriority::realtime, SCHED_RR, 2, std::nullopt},
      {"realtime up to priority 1", Grants{1, -15, 200000, true}, SoundThreadPriority::realtime, SCHED_RR, 1,
       std::nullopt},
      {"realtime refused, nice -10 given", Grants{20, -15, 200000, false}, SoundThreadPriority::raised, SCHED_OTHER,
       0, -10},
      {"realtime refused, nice down to -5", Grants{20, -5, 200000, false}, SoundThreadPriority::raised, SCHED_OTHER,
       0, -5},
      {"no service", std::nullopt, SoundThreadPriority::unchanged, SCHED_OTHER, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<FakeRealtimeKit> service;
    if (c.service) {
      service.emplace(bus.address(), *c.service);
      ASSERT_TRUE(service->serving()) << "the stand-in service did not take its name on the private bus";
    }
    const std::unique_ptr<RealtimeService> client = realtime_service_at(bus.address());
    const Outcome outcome = raise_as_ordinary_user(client.get(), 2);
    ASSERT_NE(outcome.thread, 0) << "the thread could not give up its privilege";
    EXPECT_EQ(outcome.granted, c.granted);
    EXPECT_EQ(outcome.policy, c.policy);
    EXPECT_EQ(outcome.realtime_priority, c.realtime_priority);
    EXPECT_EQ(outcome.nice, c.nice.value_or(outcome.nice_before));
    EXPECT_TRUE(outcome.started_normal);
    if (!service) continue;
    // It asked for its own thread of its own process, and brought the process's RLIMIT_RTTIME
    // within the service's limit before asking for realtime scheduling.
    const std::vector<Call> calls = service->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().method, "MakeThreadRealtimeWithPID");
    for (const Call& call : calls) {
      EXPECT_EQ(call.process, static_cast<std::uint64_t>(getpid()));
      EXPECT_EQ(call.thread, static_cast<std::uint64_t>(outcome.thread));
    }
    rlimit run{};
    ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &run), 0);
    EXPECT_LE(run.rlim_max, static_cast<rlim_t>(c.service->rttime_usec_max));
    // The soft limit below it: a thread past it is lowered before the kernel would kill the process.
    EXPECT_LT(run.rlim_cur, run.rlim_max);
    if (c.granted == SoundThreadPriority::raised) {
      ASSERT_EQ(calls.size(), 2U);
      EXPECT_EQ(calls.back().method, "MakeThreadHighPriorityWithPID");
    } else {
      EXPECT_EQ(calls.size(), 1U);
    }
  }
}

// A process whose RLIMIT_RTTIME is already within the service's limit keeps it as it is.
TEST(SoundThreadPriority, ALowerRealtimeRunLimitIsKept) {
  if (!may_play_the_service()) GTEST_SKIP() << "the stand-in service needs the rights of the real one";
  const KeptLimit realtime_limit(RLIMIT_RTPRIO);
  const KeptLimit nice_limit(RLIMIT_NICE);
  ASSERT_TRUE(take_an_ordinary_users_limits());
  rlimit low{50000, 100000};
  ASSERT_EQ(setrlimit(RLIMIT_RTTIME, &low), 0);
  const PrivateBus bus;
  FakeRealtimeKit service(bus.address(), Grants{});
  ASSERT_TRUE(service.serving());
  const std::unique_ptr<RealtimeService> client = realtime_service_at(bus.address());
  EXPECT_EQ(raise_as_ordinary_user(client.get(), 2).granted, SoundThreadPriority::realtime);
  rlimit run{};
  ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &run), 0);
  EXPECT_EQ(run.rlim_cur, 50000U);
  EXPECT_EQ(run.rlim_max, 100000U);
}

// A thread that reads and decodes files for sound (an audio pump) is raised without realtime
// scheduling, and leaves the process's realtime limit as it is: the service is asked for a nice
// value only.
TEST(SoundThreadPriority, AThreadThatDecodesIsRaisedButNeverMadeRealtime) {
  if (!may_play_the_service()) GTEST_SKIP() << "the stand-in service needs the rights of the real one";
  const KeptLimit realtime_limit(RLIMIT_RTPRIO);
  const KeptLimit nice_limit(RLIMIT_NICE);
  rlimit run_before{};
  ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &run_before), 0);
  const PrivateBus bus;
  FakeRealtimeKit service(bus.address(), Grants{});
  ASSERT_TRUE(service.serving());
  const std::unique_ptr<RealtimeService> client = realtime_service_at(bus.address());

  // With the process's own rights (here), then with an ordinary user's, through the service.
  for (const bool ordinary_user : {false, true}) {
    SCOPED_TRACE(ordinary_user ? "an ordinary user" : "the process's own rights");
    if (ordinary_user) {
      ASSERT_TRUE(take_an_ordinary_users_limits());
    }
    SoundThreadPriority granted = SoundThreadPriority::unchanged;
    int policy = -1;
    int nice = 0;
    int nice_before = 0;
    std::thread([&] {
      if (ordinary_user && !drop_own_scheduling_privilege()) return;
      nice_before = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
      granted = raise_sound_thread_share(client.get());
      policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
      nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    }).join();
    EXPECT_EQ(granted, SoundThreadPriority::raised);
    EXPECT_EQ(policy, SCHED_OTHER);
    EXPECT_LT(nice, nice_before);
  }
  for (const Call& call : service.calls()) EXPECT_EQ(call.method, "MakeThreadHighPriorityWithPID");
  EXPECT_EQ(service.calls().size(), 1U);
  rlimit run{};
  ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &run), 0);
  EXPECT_EQ(run.rlim_cur, run_before.rlim_cur);
  EXPECT_EQ(run.rlim_max, run_before.rlim_max);
}

// The CPU time of the calling thread, in microseconds.
std::int64_t thread_cpu_usec() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

// In a process with the realtime limit the service leaves (200 ms, soft and hard), a sound thread
// made realtime computes past it without blocking: the thread goes back to the normal scheduling
// and the process lives on, where the kernel would otherwise kill it. The process ends with 0 when
// that happened, 3 when the thread was still realtime after three times the limit, 4 when it never
// became realtime, 5 when it could not take the rights it was to have.
[[noreturn]] void compute_past_the_limit_on_a_realtime_thread(RealtimeService* service, bool ordinary_user) {
  constexpr std::int64_t kLimit = 200000;
  rlimit run{kLimit, kLimit};
  if (setrlimit(RLIMIT_RTTIME, &run) != 0) std::_Exit(5);
  if (ordinary_user && !take_an_ordinary_users_limits()) std::_Exit(5);
  int outcome = 0;
  std::thread([&] {
    if (ordinary_user && !drop_own_scheduling_privilege()) {
      outcome = 5;
      return;
    }
    if (raise_sound_thread_priority(2, service) != SoundThreadPriority::realtime) {
      outcome = 4;
      return;
    }
    const std::int64_t until = thread_cpu_usec() + 3 * kLimit;
    volatile std::uint64_t sum = 0;
    while (thread_cpu_usec() < until) sum = sum + 1;
    outcome = (sched_getscheduler(0) & ~SCHED_RESET_ON_FORK) == SCHED_OTHER ? 0 : 3;
  }).join();
  std::_Exit(outcome);
}

TEST(SoundThreadPriority, AThreadThatComputesPastTheServicesLimitIsLoweredAndTheProcessLives) {
  if (!may_play_the_service()) GTEST_SKIP() << "the stand-in service needs the rights of the real one";
  // The child runs this program anew up to the statement: the stand-in service is its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "no private bus (dbus-daemon)";
  FakeRealtimeKit service(bus.address(), Grants{});
  ASSERT_TRUE(service.serving());
  const std::unique_ptr<RealtimeService> client = realtime_service_at(bus.address());
  // Realtime by the process's own right (as root), and granted by the service to a thread with an
  // ordinary user's rights.
  EXPECT_EXIT(compute_past_the_limit_on_a_realtime_thread(client.get(), false), ::testing::ExitedWithCode(0), "")
      << "raised by itself";
  EXPECT_EXIT(compute_past_the_limit_on_a_realtime_thread(client.get(), true), ::testing::ExitedWithCode(0), "")
      << "granted by the service";
}

}  // namespace
}  // namespace velto::audio
