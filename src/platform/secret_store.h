#pragma once
// Small secrets of the page (the cloud sign-in token) kept in the desktop's secret store, never in
// the page's own storage. On Linux this is the Secret Service through libsecret; where the session
// has none, every operation fails with a text and the page keeps the secret in memory for the run.
//
// The shell commands "plugin:secret-store|get" ({key}), "|set" ({key, value}) and "|delete"
// ({key}) are answered here: get gives the text or null, set and delete give null; a failure of
// the store rejects with "secret store: " and its message. Main thread only; answers arrive later,
// on the main thread's GLib context.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/command_request.h"
#include "base/result.h"

namespace velto {

class SecretStore {
 public:
  using Looked = std::function<void(Result<std::optional<std::string>>)>;
  using Done = std::function<void(Result<void>)>;

  virtual ~SecretStore() = default;
  // Gives the secret stored under `key`, or nothing when there is none.
  virtual void lookup(const std::string& key, Looked done) = 0;
  // Stores `secret` under `key`, replacing an earlier one.
  virtual void store(const std::string& key, const std::string& secret, Done done) = 0;
  // Removes the secret under `key`; removing a secret that is not there succeeds.
  virtual void clear(const std::string& key, Done done) = 0;
};

// The Secret Service of the user's session; items carry the schema `application_id` and the
// attribute "key".
std::unique_ptr<SecretStore> make_secret_service_store(std::string application_id);

// The three shell commands; `store` null rejects with "secret store: not available".
void secret_store_get(SecretStore* store, CommandRequest& request);
void secret_store_set(SecretStore* store, CommandRequest& request);
void secret_store_delete(SecretStore* store, CommandRequest& request);

}  // namespace velto
