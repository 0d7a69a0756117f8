// The registry of awaited work on threads of their own: a service of the runtime's execution
// context that drops the waiting tasks when the context shuts down.
#include "app/own_thread.hpp"

#include <unordered_set>
#include <vector>

namespace lumora::app::detail {
namespace {

// Keeps awaited work reachable until it is delivered or its execution context shuts down.
// Registering finds the context's service and adds the work to its set; delivery removes it, while
// shutdown empties the set and abandons what was in it. The mutex orders the two: work is either
// in the set when shutdown takes it, or refused afterwards.
struct Registry {
  std::mutex mutex;
  bool shut = false;
  std::unordered_set<std::shared_ptr<PendingWork>> pending;
};

class PendingWorkService : public asio::execution_context::service {
 public:
  static asio::execution_context::id id;

  explicit PendingWorkService(asio::execution_context& context)
      : asio::execution_context::service(context), registry_(std::make_shared<Registry>()) {}

  const std::shared_ptr<Registry>& registry() const { return registry_; }

 private:
  void shutdown() override {
    std::vector<std::shared_ptr<PendingWork>> dropped;
    {
      std::lock_guard lock(registry_->mutex);
      registry_->shut = true;
      dropped.assign(registry_->pending.begin(), registry_->pending.end());
      registry_->pending.clear();
    }
    // Abandoning runs without the registry's mutex, since destroying a task's frame may run code
    // that takes it again.
    for (auto& work : dropped) work->abandon();
  }

  std::shared_ptr<Registry> registry_;
};

asio::execution_context::id PendingWorkService::id;

}  // namespace

bool register_work(asio::execution_context& context, std::shared_ptr<PendingWork> work) {
  std::shared_ptr<Registry> registry = asio::use_service<PendingWorkService>(context).registry();
  std::lock_guard lock(registry->mutex);
  if (registry->shut) return false;
  // A shared reference, so a thread that delivers after the service is gone still finds a live
  // mutex and set.
  work->registry = registry;
  registry->pending.insert(std::move(work));
  return true;
}

void unregister_work(const std::shared_ptr<PendingWork>& work) {
  auto registry = std::static_pointer_cast<Registry>(work->registry);
  if (!registry) return;
  std::lock_guard lock(registry->mutex);
  registry->pending.erase(work);
}

}  // namespace lumora::app::detail
