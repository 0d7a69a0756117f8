// Provider requests and downloads block in libcurl, so each runs on a thread of its own (never
// on the store's blocking pool or the runtime's task threads, which a slow server would starve).
// The task that awaits it resumes on its own executor. When the runtime shuts down first, the
// waiting task is destroyed with the runtime's other tasks and the thread finishes on its own.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <asio.hpp>

namespace lumora::app {

namespace detail {

// One awaited piece of work, as the registry of its execution context sees it.
class PendingWork {
 public:
  virtual ~PendingWork() = default;
  // The context is shutting down: drop the waiting task; the work learns it from abandoned().
  virtual void abandon() = 0;
  std::shared_ptr<void> registry;  // where register_work put it
};

// Any thread. Registers work with context's registry (a service of the context) until it is
// delivered; false when the context is already shut down.
bool register_work(asio::execution_context& context, std::shared_ptr<PendingWork> work);
// Any thread. Forgets work after its delivery.
void unregister_work(const std::shared_ptr<PendingWork>& work);

}  // namespace detail

// The work's side of one awaited run: the first deliver() resumes the task.
template <class T>
class Delivery : public detail::PendingWork, public std::enable_shared_from_this<Delivery<T>> {
 public:
  // Any thread. Resumes the waiting task with value; later calls do nothing.
  void deliver(T value) {
    std::unique_ptr<Resume> resume;
    {
      std::lock_guard lock(mutex_);
      if (!resume_) return;
      // Posted under the lock, so a shutdown either finds the task queued or finds it gone.
      resume_->post(std::move(value));
      resume_.reset();
    }
    detail::unregister_work(this->shared_from_this());
  }
  // Any thread. True once nobody waits any more: the work should stop soon.
  bool abandoned() const { return abandoned_.load(); }

  void abandon() override {
    std::unique_ptr<Resume> resume;
    {
      std::lock_guard lock(mutex_);
      resume = std::move(resume_);
      abandoned_ = true;
    }
    // The task's frame is destroyed here, outside the lock.
  }

  template <class Handler>
  void wait_with(Handler handler) {
    std::lock_guard lock(mutex_);
    resume_ = std::make_unique<ResumeWith<Handler>>(std::move(handler));
  }

 private:
  struct Resume {
    virtual ~Resume() = default;
    virtual void post(T value) = 0;
  };
  template <class Handler>
  struct ResumeWith final : Resume {
    // The awaiting task's context keeps running while the work is out, as for asio's own
    // operations.
    explicit ResumeWith(Handler h)
        : handler(std::move(h)),
          work(asio::prefer(asio::get_associated_executor(handler),
                            asio::execution::outstanding_work.tracked)) {}
    void post(T value) override {
      auto executor = asio::get_associated_executor(handler);
      asio::post(executor, [h = std::move(handler), v = std::move(value)]() mutable {
        std::move(h)(std::move(v));
      });
    }
    Handler handler;
    decltype(asio::prefer(asio::get_associated_executor(std::declval<Handler&>()),
                          asio::execution::outstanding_work.tracked)) work;
  };

  std::mutex mutex_;
  std::unique_ptr<Resume> resume_;
  std::atomic<bool> abandoned_{false};
};

// Called from a task. Runs work(delivery) on a new thread; its return value is delivered unless
// it delivered earlier itself (a body reader that has its text while the connection drains).
// When no thread can be had, work never runs and the task gets no_thread(reason), a T (or what
// converts to one) that fails its step. With g++ 12, keep the awaitable in a named local and
// co_await std::move(it).
template <class T, class Work, class NoThread>
asio::awaitable<T> run_on_own_thread(Work work, NoThread no_thread) {
  auto initiate = [work = std::move(work), no_thread = std::move(no_thread)](auto handler) mutable {
    auto executor = asio::get_associated_executor(handler);
    asio::execution_context& context = asio::query(executor, asio::execution::context);
    auto delivery = std::make_shared<Delivery<T>>();
    delivery->wait_with(std::move(handler));
    if (!detail::register_work(context, delivery)) {
      delivery->abandon();
      return;
    }
    // Asio starts the work from a step that may not throw: a failure to start is a value.
    try {
      std::thread([delivery, work = std::move(work)]() mutable {
        T value = work(*delivery);
        delivery->deliver(std::move(value));
      }).detach();
    } catch (const std::system_error& e) {
      delivery->deliver(no_thread(std::string(e.what())));
    }
  };
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(T)>(std::move(initiate),
                                                                       asio::use_awaitable);
}

}  // namespace lumora::app
