// The credential vault for playlist and proxy passwords: a backend (the OS vault, or memory in
// tests) plus vault_fallback, the run's memory of the secrets the backend refused.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::store {

// An OS credential store. Implementations never prompt and give up after a short time-out;
// every failure (no service, locked collection, time-out) is a refusal or an absent entry.
class VaultBackend {
 public:
  virtual ~VaultBackend() = default;
  // Any thread. True when the backend now holds secret under name, replacing an older one.
  virtual bool write(std::string_view name, std::string_view secret) = 0;
  // Any thread. The secret stored under name, or none on any failure.
  virtual std::optional<std::string> read(std::string_view name) = 0;
  // Any thread. Removes the entry if there is one; failures are ignored.
  virtual void remove(std::string_view name) = 0;
};

// A backend that keeps entries in memory, for tests; can be told to refuse every write.
class MemoryVaultBackend final : public VaultBackend {
 public:
  bool write(std::string_view name, std::string_view secret) override;
  std::optional<std::string> read(std::string_view name) override;
  void remove(std::string_view name) override;

  void set_refuse_writes(bool refuse);
  // Test hook: the raw entry as stored, ignoring nothing.
  std::optional<std::string> stored(std::string_view name) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> entries_;
  bool refuse_writes_ = false;
};

}  // namespace lumora::store
