// The credential vault on Linux: items of the Secret Service (libsecret over D-Bus).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store/vault.hpp"

namespace lumora::platform {

// Items in the default collection with the schema "com.lumoracast.app.Credential", the
// attributes target "<name>.Lumoracast" and user <name>, and the label "Lumoracast <name>";
// an item is found by its target alone. Never prompts: a locked collection, a missing service,
// an error or a call that takes longer than about 2 s all count as a refusal or an absent
// entry. One worker thread owns the D-Bus side and serves the calls one at a time, so a write
// (delete, then store) never interleaves with another call on the same vault.
class SecretServiceVault final : public store::VaultBackend {
 public:
  // Any thread. Starts the worker; the service is contacted on the first call. A worker whose
  // thread cannot start (the reason goes to standard error) refuses every call at once, and is
  // started again by the next call.
  SecretServiceVault();
  // Any thread but a caller of this vault. Refuses the calls still queued and stops the worker.
  ~SecretServiceVault() override;

  // Any thread; blocks at most about 2 s. True when the default collection now holds secret
  // (valid UTF-8) under name, any older item with the same target removed first.
  bool write(std::string_view name, std::string_view secret) override;
  // Any thread; blocks at most about 2 s. The stored secret, or none when there is no item, the
  // stored bytes are not valid UTF-8 or the service does not answer.
  std::optional<std::string> read(std::string_view name) override;
  // Any thread; blocks at most about 2 s. Removes every item with name's target; failures are
  // ignored.
  void remove(std::string_view name) override;

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
};

// Any thread. The vault the program stores its passwords in (the Secret Service).
std::unique_ptr<store::VaultBackend> make_system_vault();

}  // namespace lumora::platform
