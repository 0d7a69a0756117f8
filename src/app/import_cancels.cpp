// The registry of the running imports' cancels.
#include "app/import_cancels.hpp"

#include <utility>

namespace lumora::app {

// Gives each import a flag shared between its ticket and a map keyed by serial. Taking a ticket
// adds the entry, a cancel raises flags through the map, and the ticket's end erases the entry. A
// moved-from ticket has no owner, so an entry is released once.
ImportCancels::Ticket::Ticket(Ticket&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)),
      serial_(other.serial_),
      flag_(std::move(other.flag_)) {}

ImportCancels::Ticket& ImportCancels::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    // The old entry must go before serial_ is overwritten, or nothing could erase it later.
    if (owner_) owner_->release(serial_);
    owner_ = std::exchange(other.owner_, nullptr);
    serial_ = other.serial_;
    flag_ = std::move(other.flag_);
  }
  return *this;
}

ImportCancels::Ticket::~Ticket() {
  if (owner_) owner_->release(serial_);
}

ImportCancels::Ticket ImportCancels::take(std::optional<std::string> id) {
  Ticket ticket;
  ticket.owner_ = this;
  ticket.flag_ = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mutex_);
  ticket.serial_ = next_serial_++;
  entries_.emplace(ticket.serial_, Entry{std::move(id), ticket.flag_});
  return ticket;
}

void ImportCancels::cancel(const std::optional<std::string>& id) {
  std::lock_guard lock(mutex_);
  // Ids may repeat, so the scan continues past a match: with a, a, b, cancelling a raises two
  // flags.
  for (auto& [serial, entry] : entries_)
    if (!id || entry.id == id) entry.flag->store(true, std::memory_order_relaxed);
}

size_t ImportCancels::running() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void ImportCancels::release(uint64_t serial) {
  std::lock_guard lock(mutex_);
  entries_.erase(serial);
}

}  // namespace lumora::app
