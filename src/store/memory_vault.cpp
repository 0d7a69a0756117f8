// The in-memory vault backend of the tests: a map, and a switch that makes it refuse writes.
#include "store/vault.hpp"

namespace lumora::store {

// Holds secrets in a map under one mutex, which every method takes for its whole body, so threads
// may share the backend. Lookups return copies, which stay valid after a later write or removal.
bool MemoryVaultBackend::write(std::string_view name, std::string_view secret) {
  std::lock_guard lock(mutex_);
  // A refused write leaves an earlier secret of that name in place; PasswordVault removes it
  // before it writes.
  if (refuse_writes_) return false;
  entries_.insert_or_assign(std::string(name), std::string(secret));
  return true;
}

std::optional<std::string> MemoryVaultBackend::read(std::string_view name) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(name);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void MemoryVaultBackend::remove(std::string_view name) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(name);
  // Removing an unknown name does nothing.
  if (it != entries_.end()) entries_.erase(it);
}

void MemoryVaultBackend::set_refuse_writes(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_writes_ = refuse;
}

std::optional<std::string> MemoryVaultBackend::stored(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(name);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

}  // namespace lumora::store
