/*
 * Keeps secrets in the desktop's secret service through libsecret and answers the shell's get, set
 * and delete commands with them. Each command reads its arguments, moves the responder into a
 * shared pointer and passes a callback to the store. The store boxes that callback on the heap for
 * libsecret's asynchronous call, and a static completion handler unboxes it, finishes the call and
 * runs it.
 */
#include "platform/secret_store.h"

#include "platform/request_args.h"

#include <libsecret/secret.h>

#include <utility>

namespace velto {

namespace {

constexpr const char* kPrefix = "secret store: ";

// Owns a GError and gives its message.
std::string take_message(GError* error) {
  std::string message = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return message;
}

class SecretServiceStore final : public SecretStore {
 public:
  explicit SecretServiceStore(std::string application_id) : name_(std::move(application_id)) {
    // The schema keeps a pointer into name_, so both stay members of the same object and must not
    // be separated or copied apart.
    schema_.name = name_.c_str();
    schema_.flags = SECRET_SCHEMA_NONE;
    schema_.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // An entry with a null name ends the attribute list.
    schema_.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
  }

  void lookup(const std::string& key, Looked done) override {
    // The boxed callback is freed by on_lookup; the variadic arguments are attribute name and
    // value pairs ending with nullptr.
    secret_password_lookup(&schema_, nullptr, on_lookup, new Looked(std::move(done)), "key", key.c_str(), nullptr);
  }

  void store(const std::string& key, const std::string& secret, Done done) override {
    // The label names the item in the keyring: for example, id "app" and key "token" give "app:
    // token".
    const std::string label = name_ + ": " + key;
    secret_password_store(&schema_, SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, on_stored,
                          new Done(std::move(done)), "key", key.c_str(), nullptr);
  }

  void clear(const std::string& key, Done done) override {
    secret_password_clear(&schema_, nullptr, on_cleared, new Done(std::move(done)), "key", key.c_str(), nullptr);
  }

 private:
  static void on_lookup(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Looked> done(static_cast<Looked*>(data));
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_finish(result, &error);
    if (error) {
      (*done)(fail(take_message(error)));
      return;
    }
    std::optional<std::string> value;
    // A null secret without an error means nothing is stored under the key. The caller gets an
    // empty optional, which secret_store_get resolves as JSON null.
    if (secret) {
      value = secret;
      secret_password_free(secret);
    }
    (*done)(std::move(value));
  }

  // Shared by store and clear: the finisher's boolean is ignored and only the GError decides,
  // which is how a clear that found nothing still succeeds.
  static void finish(GAsyncResult* result, gpointer data, gboolean (*finisher)(GAsyncResult*, GError**)) {
    std::unique_ptr<Done> done(static_cast<Done*>(data));
    GError* error = nullptr;
    finisher(result, &error);
    if (error) {
      (*done)(fail(take_message(error)));
      return;
    }
    (*done)(Result<void>{});
  }
  static void on_stored(GObject*, GAsyncResult* result, gpointer data) {
    finish(result, data, secret_password_store_finish);
  }
  static void on_cleared(GObject*, GAsyncResult* result, gpointer data) {
    // A clear that found nothing answers false without an error: that is a success here.
    finish(result, data, secret_password_clear_finish);
  }

  std::string name_;
  SecretSchema schema_{};
};

// Answers arrive after the request has returned: the responder moves into the callback.
std::shared_ptr<Responder> keep(CommandRequest& request) { return std::shared_ptr<Responder>(std::move(request.responder)); }

bool available(SecretStore* store, CommandRequest& request) {
  if (store) return true;
  request.responder->reject(std::string(kPrefix) + "not available");
  return false;
}

}  // namespace

std::unique_ptr<SecretStore> make_secret_service_store(std::string application_id) {
  return std::make_unique<SecretServiceStore>(std::move(application_id));
}

void secret_store_get(SecretStore* store, CommandRequest& request) {
  std::string key;
  // Arguments are checked before availability, so a missing key is rejected with the argument
  // message even when there is no store.
  if (!string_arg(request, "key", key) || !available(store, request)) return;
  store->lookup(key, [responder = keep(request)](Result<std::optional<std::string>> found) {
    if (!found) {
      responder->reject(kPrefix + found.error());
      return;
    }
    const auto& value = found.value();
    // The secret goes out as a JSON string; invalid UTF-8 is replaced instead of making the dump
    // throw.
    responder->resolve(value ? nlohmann::json(*value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                             : "null");
  });
}

void secret_store_set(SecretStore* store, CommandRequest& request) {
  std::string key;
  std::string value;
  if (!string_arg(request, "key", key) || !string_arg(request, "value", value) || !available(store, request)) return;
  store->store(key, value, [responder = keep(request)](Result<void> stored) {
    if (!stored) {
      responder->reject(kPrefix + stored.error());
      return;
    }
    responder->resolve("null");
  });
}

void secret_store_delete(SecretStore* store, CommandRequest& request) {
  std::string key;
  if (!string_arg(request, "key", key) || !available(store, request)) return;
  store->clear(key, [responder = keep(request)](Result<void> cleared) {
    if (!cleared) {
      responder->reject(kPrefix + cleared.error());
      return;
    }
    responder->resolve("null");
  });
}

}  // namespace velto
