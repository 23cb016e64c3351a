/*
 * Talks to the realtime service over D-Bus through a private connection that each service object
 * keeps under a mutex. limits reads three properties through the standard Properties interface and
 * checks their types. The two make_thread calls send both ids as unsigned 64-bit values. Every
 * call goes through connection(), which reuses the open connection or connects anew.
 * system_realtime_service builds one object for the system bus that is never destroyed;
 * realtime_service_at builds a separate one for each address.
 */
#include "platform/realtime_kit.h"

#include <gio/gio.h>

#include <mutex>
#include <new>
#include <optional>
#include <utility>

namespace velto {

namespace {

constexpr const char* kName = "org.freedesktop.RealtimeKit1";
constexpr const char* kPath = "/org/freedesktop/RealtimeKit1";
constexpr const char* kInterface = "org.freedesktop.RealtimeKit1";
// A sound thread waits for the answer before it plays: never long.
constexpr int kCallTimeoutMs = 500;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
struct ObjectUnref {
  void operator()(GDBusConnection* connection) const { g_object_unref(connection); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;
using ConnectionPtr = std::unique_ptr<GDBusConnection, ObjectUnref>;

Error fail_with(const std::string& what, GError* raw) {
  // The GError is freed here; a null one gives "unknown error".
  const ErrorPtr error(raw);
  return fail("realtime service: " + what + ": " + (error ? error->message : "unknown error"));
}

class BusRealtimeService final : public RealtimeService {
 public:
  // Without an address, the system bus's.
  explicit BusRealtimeService(std::optional<std::string> address) : address_(std::move(address)) {}

  Result<RealtimeLimits> limits() override {
    RealtimeLimits limits;
    Result<VariantPtr> max_priority = property("MaxRealtimePriority", G_VARIANT_TYPE_INT32);
    // All three properties are read before any field is set, so a failure in any of them returns
    // no partly filled limits.
    if (!max_priority) return std::move(max_priority).take_error();
    Result<VariantPtr> min_nice = property("MinNiceLevel", G_VARIANT_TYPE_INT32);
    if (!min_nice) return std::move(min_nice).take_error();
    Result<VariantPtr> rttime = property("RTTimeUSecMax", G_VARIANT_TYPE_INT64);
    if (!rttime) return std::move(rttime).take_error();
    limits.max_realtime_priority = g_variant_get_int32(max_priority->get());
    limits.min_nice_level = g_variant_get_int32(min_nice->get());
    limits.rttime_usec_max = g_variant_get_int64(rttime->get());
    return limits;
  }

  Result<void> make_thread_realtime(pid_t process, pid_t thread, std::uint32_t priority) override {
    // The arguments are packed as "(ttu)", with both ids widened to guint64. A null reply type
    // accepts any reply, which is then dropped.
    Result<VariantPtr> reply =
        call("MakeThreadRealtimeWithPID",
             g_variant_new("(ttu)", static_cast<guint64>(process), static_cast<guint64>(thread), priority), nullptr);
    if (!reply) return std::move(reply).take_error();
    return {};
  }

  Result<void> make_thread_high_priority(pid_t process, pid_t thread, std::int32_t nice) override {
    Result<VariantPtr> reply =
        call("MakeThreadHighPriorityWithPID",
             g_variant_new("(tti)", static_cast<guint64>(process), static_cast<guint64>(thread), nice), nullptr);
    if (!reply) return std::move(reply).take_error();
    return {};
  }

 private:
  // The connection, made again when there is none or the bus closed it. A connection of our own,
  // not the process's shared one, which by default ends the process when the bus goes away.
  Result<ConnectionPtr> connection() {
    const std::lock_guard lock(mutex_);
    // Each caller gets its own reference, so a later reconnect that resets connection_ does not
    // free a connection that another thread is still calling on.
    if (connection_ && !g_dbus_connection_is_closed(connection_.get())) {
      return ConnectionPtr(static_cast<GDBusConnection*>(g_object_ref(connection_.get())));
    }
    connection_.reset();
    GError* error = nullptr;
    std::string address;
    if (address_) {
      address = *address_;
    } else {
      gchar* found = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
      if (found == nullptr) return fail_with("no system bus", error);
      address = found;
      g_free(found);
    }
    // MESSAGE_BUS_CONNECTION makes the connection register with the bus so that it can address
    // named services. AUTHENTICATION_CLIENT runs the client side of authentication.
    GDBusConnection* made = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (made == nullptr) return fail_with("cannot connect to the bus", error);
    g_dbus_connection_set_exit_on_close(made, FALSE);
    connection_.reset(made);
    return ConnectionPtr(static_cast<GDBusConnection*>(g_object_ref(made)));
  }

  // `arguments` is a floating reference, taken by the call.
  Result<VariantPtr> call(const char* method, GVariant* arguments, const GVariantType* reply_type,
                          const char* interface = kInterface) {
    Result<ConnectionPtr> bus = connection();
    if (!bus) {
      // The floating arguments must be consumed even when no call is made: sinking them and then
      // unreffing frees them.
      g_variant_unref(g_variant_ref_sink(arguments));
      return std::move(bus).take_error();
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus->get(), kName, kPath, interface, method, arguments, reply_type,
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (reply == nullptr) return fail_with(method, error);
    return VariantPtr(reply);
  }

  Result<VariantPtr> property(const char* name, const GVariantType* type) {
    Result<VariantPtr> reply = call("Get", g_variant_new("(ss)", kInterface, name), G_VARIANT_TYPE("(v)"),
                                    "org.freedesktop.DBus.Properties");
    if (!reply) return std::move(reply).take_error();
    GVariant* value = nullptr;
    // The "(v)" reply unpacks to a new reference to the inner value. `held` owns it before the
    // type check, so a wrong type still frees it.
    g_variant_get(reply->get(), "(v)", &value);
    VariantPtr held(value);
    if (!g_variant_is_of_type(value, type)) return fail(std::string("realtime service: ") + name + " has another type");
    return held;
  }

  const std::optional<std::string> address_;
  std::mutex mutex_;
  ConnectionPtr connection_;
};

}  // namespace

RealtimeService& system_realtime_service() {
  // Never destroyed: a sound thread may still be starting while the program exits.
  alignas(BusRealtimeService) static unsigned char storage[sizeof(BusRealtimeService)];
  // Placement new into static storage builds the object once, as a function-local static, and no
  // destructor runs at exit.
  static BusRealtimeService* const service = ::new (storage) BusRealtimeService(std::nullopt);
  return *service;
}

std::unique_ptr<RealtimeService> realtime_service_at(std::string bus_address) {
  // Each call gives a separate object with its own connection and mutex.
  return std::make_unique<BusRealtimeService>(std::move(bus_address));
}

}  // namespace velto
