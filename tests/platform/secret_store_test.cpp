// The secret-store shell commands over an in-memory store, and the Secret Service store of a
// session without a bus, which must fail with a text rather than hang.

#include <gtest/gtest.h>
#include <glib.h>

#include <cstdlib>
#include <map>

#include "platform/secret_store.h"
#include "platform/shell_plugins.h"
#include "shell_command_call.h"

namespace velto {
namespace {

using nlohmann::json;

using testing::Answer;

// An in-memory SecretStore that calls each callback before the method returns, so the command
// tests get their answer without a main loop. Setting broken makes lookup, store and clear all
// answer with the error "locked", which the commands report as "secret store: locked".
class MemoryStore final : public SecretStore {
 public:
  // A missing key is answered with an empty optional rather than an error, and the get command
  // turns that into JSON null.
  void lookup(const std::string& key, Looked done) override {
    if (broken) return done(fail("locked"));
    auto it = items.find(key);
    done(it == items.end() ? std::nullopt : std::optional<std::string>(it->second));
  }
  // Writing an existing key replaces its secret, so the second set of "auth-token" leaves "t-2".
  void store(const std::string& key, const std::string& secret, Done done) override {
    if (broken) return done(fail("locked"));
    items[key] = secret;
    done({});
  }
  // Erasing a key that is not there still reports success, which the second delete in the first
  // test relies on.
  void clear(const std::string& key, Done done) override {
    if (broken) return done(fail("locked"));
    items.erase(key);
    done({});
  }
  // Public so the tests can check the stored map directly and flip broken between calls.
  std::map<std::string, std::string> items;
  bool broken = false;
};

// Fixture that runs the secret-store commands against the in-memory store. The context holds
// pointers to config, links, opener and store, which are declared above it and so are built before
// it.
class SecretStoreCommands : public ::testing::Test {
 protected:
  // Each call builds a fresh request. Because MemoryStore answers at once, the returned Answer is
  // already complete.
  Answer call(const std::string& name, json args) { return testing::call_shell_command(context, name, std::move(args)); }

  AppConfig config = generate_context();
  DeepLinkState links;
  // Its callback always succeeds; no secret command opens anything.
  Opener opener{config.opener_scope, [](const std::string&) -> Result<void> { return {}; }};
  MemoryStore store;
  // The last argument hands the in-memory store to the commands; the second test later sets
  // context.secrets to null.
  ShellPluginContext context{&config, &links, &opener, nullptr, [] {}, [](int) {}, &store};
};

// Trace: get before any set is null, two sets of auth-token leave "t-2", and both deletes succeed.
// After that get is null again, and only the untouched "other" entry remains in the map.
TEST_F(SecretStoreCommands, StoresReadsAndRemovesByKey) {
  EXPECT_EQ(call("plugin:secret-store|get", {{"key", "auth-token"}}).ok, json(nullptr));
  EXPECT_EQ(call("plugin:secret-store|set", {{"key", "auth-token"}, {"value", "t-1"}}).ok, json(nullptr));
  EXPECT_EQ(call("plugin:secret-store|set", {{"key", "other"}, {"value", "x"}}).ok, json(nullptr));
  EXPECT_EQ(call("plugin:secret-store|set", {{"key", "auth-token"}, {"value", "t-2"}}).ok, json(nullptr));
  EXPECT_EQ(call("plugin:secret-store|get", {{"key", "auth-token"}}).ok, json("t-2"));
  EXPECT_EQ(call("plugin:secret-store|delete", {{"key", "auth-token"}}).ok, json(nullptr));
  EXPECT_EQ(call("plugin:secret-store|delete", {{"key", "auth-token"}}).ok, json(nullptr));
  EXPECT_EQ(call("plugin:secret-store|get", {{"key", "auth-token"}}).ok, json(nullptr));
  EXPECT_EQ(store.items, (std::map<std::string, std::string>{{"other", "x"}}));
}

TEST_F(SecretStoreCommands, RejectsBadArgumentsAndFailuresOfTheStore) {
  struct Case {
    const char* name;
    json args;
    const char* err;
  };
  // Each case has a missing or mistyped argument, or names a command the capability does not list.
  // Null args for delete are rejected as a missing key.
  const Case cases[] = {
      {"plugin:secret-store|get", json::object(), "invalid args `key` for command `plugin:secret-store|get`: expected a string"},
      {"plugin:secret-store|set", {{"key", "k"}}, "invalid args `value` for command `plugin:secret-store|set`: expected a string"},
      {"plugin:secret-store|set", {{"key", "k"}, {"value", 3}}, "invalid args `value` for command `plugin:secret-store|set`: expected a string"},
      {"plugin:secret-store|delete", json(nullptr), "invalid args `key` for command `plugin:secret-store|delete`: expected a string"},
      {"plugin:secret-store|list", json::object(), "plugin:secret-store|list not allowed by the capability"},
  };
  // The command name is streamed so that a failing case can be identified.
  for (const auto& c : cases) EXPECT_EQ(call(c.name, c.args).err, json(c.err)) << c.name;

  // With the store broken, each of the three commands passes the store's error through with the
  // "secret store: " prefix.
  store.broken = true;
  EXPECT_EQ(call("plugin:secret-store|get", {{"key", "k"}}).err, json("secret store: locked"));
  EXPECT_EQ(call("plugin:secret-store|set", {{"key", "k"}, {"value", "v"}}).err, json("secret store: locked"));
  EXPECT_EQ(call("plugin:secret-store|delete", {{"key", "k"}}).err, json("secret store: locked"));

  // A null store pointer is answered with "not available".
  context.secrets = nullptr;
  EXPECT_EQ(call("plugin:secret-store|get", {{"key", "k"}}).err, json("secret store: not available"));
}

// Waits on the default GLib context, where libsecret delivers its answers, for at most 10 s.
template <class Pred>
bool iterate_until(Pred done) {
  // The deadline uses the monotonic clock, so changes to the wall clock cannot shorten or stretch
  // the 10 s.
  const gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  // Checks done() once more, so a result that arrived in the last iteration still counts.
  return done();
}

// The bus address points at a socket that does not exist, so the bus connection fails. Lookup and
// store must each call back with an error within the wait limit.
TEST(SecretServiceStore, WithoutASessionBusEveryOperationFailsWithAText) {
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // The value is copied into a string because setenv may invalidate the pointer that getenv
  // returned.
  const std::string previous = saved ? saved : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velto-test-bus", 1);
  auto store = make_secret_service_store("com.kestrum.Velto.Test");

  // Stays empty until the GLib loop delivers the callback's result.
  std::optional<Result<std::optional<std::string>>> looked;
  store->lookup("auth-token", [&](Result<std::optional<std::string>> r) { looked.emplace(std::move(r)); });
  ASSERT_TRUE(iterate_until([&] { return looked.has_value(); }));
  EXPECT_FALSE(looked->ok());

  std::optional<Result<void>> stored;
  store->store("auth-token", "t", [&](Result<void> r) { stored.emplace(std::move(r)); });
  ASSERT_TRUE(iterate_until([&] { return stored.has_value(); }));
  EXPECT_FALSE(stored->ok());
  // The failure must carry a non-empty error text as well as the failed flag.
  EXPECT_FALSE(stored->error().empty());

  // Puts the variable back, or removes it if it was unset, so later tests in the same process see
  // the original bus.
  if (saved) setenv("DBUS_SESSION_BUS_ADDRESS", previous.c_str(), 1);
  else unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// Runs only inside the keyring session that secret_service_session.sh sets up.
TEST(SecretServiceSession, StoresReadsReplacesAndClearsBySchemaAndKey) {
  // Needs a real keyring session, so the test is skipped unless the variable is set.
  if (!std::getenv("VELTO_SECRET_SERVICE_SESSION")) GTEST_SKIP() << "needs the keyring session of secret_service_session.sh";
  auto store = make_secret_service_store("com.kestrum.Velto.Test");
  // A second store with another schema name, used to show that entries are kept apart by schema.
  auto other = make_secret_service_store("com.kestrum.Velto.Other");

  // Runs one lookup to completion on the main loop. A failed or unanswered lookup records a
  // failure and returns "<failed>", which matches no expected value, so the caller's EXPECT_EQ
  // fails too.
  const auto lookup = [](SecretStore& s, const std::string& key) {
    std::optional<Result<std::optional<std::string>>> looked;
    s.lookup(key, [&](Result<std::optional<std::string>> r) { looked.emplace(std::move(r)); });
    EXPECT_TRUE(iterate_until([&] { return looked.has_value(); }));
    EXPECT_TRUE(looked && looked->ok()) << (looked && !looked->ok() ? looked->error() : "");
    return looked && looked->ok() ? looked->value() : std::optional<std::string>("<failed>");
  };
  // Takes a function that starts one operation with the given callback. It waits for the result
  // and returns whether the operation succeeded.
  const auto done = [](auto start) {
    std::optional<Result<void>> result;
    start([&](Result<void> r) { result.emplace(std::move(r)); });
    EXPECT_TRUE(iterate_until([&] { return result.has_value(); }));
    return result && result->ok();
  };

  EXPECT_EQ(lookup(*store, "auth-token"), std::nullopt);
  EXPECT_TRUE(done([&](SecretStore::Done d) { store->store("auth-token", "first \xE2\x9C\x93", std::move(d)); }));
  // Overwriting auth-token and then adding other-key checks that store replaces by key and leaves
  // other keys alone.
  EXPECT_TRUE(done([&](SecretStore::Done d) { store->store("auth-token", "second", std::move(d)); }));
  EXPECT_TRUE(done([&](SecretStore::Done d) { store->store("other-key", "x", std::move(d)); }));
  EXPECT_EQ(lookup(*store, "auth-token"), std::optional<std::string>("second"));
  EXPECT_EQ(lookup(*other, "auth-token"), std::nullopt);  // another schema sees nothing
  EXPECT_TRUE(done([&](SecretStore::Done d) { store->clear("auth-token", std::move(d)); }));
  // Clearing a key that is already cleared still succeeds.
  EXPECT_TRUE(done([&](SecretStore::Done d) { store->clear("auth-token", std::move(d)); }));
  EXPECT_EQ(lookup(*store, "auth-token"), std::nullopt);
  // Clearing auth-token left other-key and its value in place.
  EXPECT_EQ(lookup(*store, "other-key"), std::optional<std::string>("x"));
}

}  // namespace
}  // namespace velto
