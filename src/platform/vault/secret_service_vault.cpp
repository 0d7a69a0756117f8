// Secret Service backend of the credential vault: a worker thread runs a private GLib main loop
// and serves the calls one at a time through libsecret's asynchronous API, each call bounded by
// its own deadline, with a service object that turns every prompt down.
#include "platform/vault/secret_service_vault.hpp"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "common/free_with.hpp"
#include "common/utf8.hpp"

// A SecretService whose prompts fail at once. libsecret asks the service object to perform any
// prompt the daemon hands back (unlocking a collection, creating the default one); refusing
// there keeps every password dialog off the screen whatever path an operation takes.
struct LumoraNoPromptService {
  SecretService parent;
};
struct LumoraNoPromptServiceClass {
  SecretServiceClass parent_class;
};
G_DEFINE_TYPE(LumoraNoPromptService, lumora_no_prompt_service, SECRET_TYPE_SERVICE)

namespace {

constexpr const char* kPromptRefusedText = "The vault does not prompt";

// The daemon keeps a prompt object until it is completed or dismissed: dismiss it at once.
void dismiss_prompt(SecretPrompt* prompt) {
  g_dbus_proxy_call(G_DBUS_PROXY(prompt), "Dismiss", nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                    nullptr, nullptr);
}

void refuse_prompt_async(SecretService* self, SecretPrompt* prompt, const GVariantType*,
                         GCancellable* cancellable, GAsyncReadyCallback callback,
                         gpointer user_data) {
  dismiss_prompt(prompt);
  GTask* task = g_task_new(self, cancellable, callback, user_data);
  g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "%s", kPromptRefusedText);
  g_object_unref(task);
}

GVariant* refuse_prompt_finish(SecretService*, GAsyncResult* result, GError** error) {
  return static_cast<GVariant*>(g_task_propagate_pointer(G_TASK(result), error));
}

GVariant* refuse_prompt_sync(SecretService*, SecretPrompt* prompt, GCancellable*,
                             const GVariantType*, GError** error) {
  dismiss_prompt(prompt);
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, kPromptRefusedText);
  return nullptr;
}

}  // namespace

static void lumora_no_prompt_service_class_init(LumoraNoPromptServiceClass* klass) {
  SecretServiceClass* service_class = SECRET_SERVICE_CLASS(klass);
  service_class->prompt_async = refuse_prompt_async;
  service_class->prompt_finish = refuse_prompt_finish;
  service_class->prompt_sync = refuse_prompt_sync;
}

static void lumora_no_prompt_service_init(LumoraNoPromptService*) {}

namespace lumora::platform {
namespace {

using Clock = std::chrono::steady_clock;

// How long one call (a write is a delete and a store) may take before it counts as refused.
constexpr std::chrono::milliseconds kVaultTimeoutMs{2'000};
// Extra wait of a caller for the worker's own answer after the deadline; only a worker that is
// stuck makes a caller use it.
constexpr std::chrono::milliseconds kCallerGraceMs{250};

// Loop iterations run after the stop to let pending clean-ups happen.
constexpr int kDrainIterations = 100;

constexpr std::string_view kServiceSuffix = ".Lumoracast";
constexpr std::string_view kLabelPrefix = "Lumoracast ";

const SecretSchema kCredentialSchema = {
    "com.lumoracast.app.Credential",
    SECRET_SCHEMA_NONE,
    {
        {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
};

template <class T>
using ObjectPtr = CUnique<T, g_object_unref>;
using AttributesPtr = CUnique<GHashTable, g_hash_table_unref>;

struct SourceDestroy {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using SourcePtr = std::unique_ptr<GSource, SourceDestroy>;

using ErrorPtr = CUnique<GError, g_error_free>;
using ValuePtr = CUnique<SecretValue, secret_value_unref>;

// D-Bus strings are UTF-8 without NUL; any other name cannot form an item.
bool is_usable_name(std::string_view name) {
  return common::is_valid_utf8(name) && name.find('\0') == std::string_view::npos;
}

AttributesPtr make_attributes(const std::string& name, bool with_user) {
  AttributesPtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  std::string target = name + std::string(kServiceSuffix);
  g_hash_table_insert(table.get(), g_strdup("target"), g_strdup(target.c_str()));
  if (with_user) g_hash_table_insert(table.get(), g_strdup("user"), g_strdup(name.c_str()));
  return table;
}

enum class Op { write, read, remove };

// One call from its submission to its answer. The worker fields are touched by the loop thread
// only; the answer fields under mutex by the loop thread and the caller.
struct Call {
  Op op;
  std::string name;
  std::string secret;
  Clock::time_point deadline;

  ObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  ObjectPtr<SecretService> service;
  SourcePtr timer;
  bool finished = false;

  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  bool stored = false;
  std::optional<std::string> found;
};

using CallRef = std::shared_ptr<Call>;

}  // namespace

// The loop thread and what only it touches. State of the current call:
//   queued -> open (no service yet) -> clear -> store   (write)
//   queued -> open -> lookup                            (read)
//   queued -> open -> clear                             (remove)
// Any step may end in finish(): its answer, its timer going off, or the shutdown.
struct SecretServiceVault::Worker {
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::mutex start_mutex;  // the loop thread's start
  std::thread thread;

  ObjectPtr<SecretService> service;
  std::deque<CallRef> queue;
  CallRef current;
  bool stopping = false;

  Worker() { (void)running(); }

  ~Worker() {
    if (thread.joinable()) {
      post([this] { shut_down(); });
      thread.join();
    }
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  // Any thread. Whether the loop thread runs, starting it when it could not start before (the
  // user's limit of processes reached): until it runs, every call is refused at once.
  bool running() {
    std::lock_guard lock(start_mutex);
    if (thread.joinable()) return true;
    try {
      thread = std::thread([this] {
        g_main_context_push_thread_default(context);
        g_main_loop_run(loop);
        // GDBus frees what the service's signal subscriptions held from idles on this context.
        for (int i = 0; i < kDrainIterations && g_main_context_pending(context); ++i) {
          g_main_context_iteration(context, FALSE);
        }
        g_main_context_pop_thread_default(context);
      });
    } catch (const std::system_error& e) {
      std::fprintf(stderr, "credential vault: no thread for its worker: %s\n", e.what());
      return false;
    }
    return true;
  }

  // Any thread. Runs job on the loop thread.
  void post(std::function<void()> job) {
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(job)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, context);
    g_source_unref(source);
  }

  // Any thread. Queues the call and waits for its answer until shortly after its deadline.
  CallRef run(Op op, std::string_view name, std::string_view secret) {
    auto call = std::make_shared<Call>();
    call->op = op;
    call->name = std::string(name);
    call->secret = std::string(secret);
    call->deadline = Clock::now() + kVaultTimeoutMs;
    if (!running()) {
      answer(*call, false, std::nullopt);
      return call;
    }
    post([this, call] {
      if (stopping) return answer(*call, false, std::nullopt);
      queue.push_back(call);
      pump();
    });
    std::unique_lock lock(call->mutex);
    call->answered.wait_until(lock, call->deadline + kCallerGraceMs, [&] { return call->done; });
    return call;
  }

  // Loop thread. Starts queued calls until one is in progress; a call whose caller has
  // already given up is refused without touching the bus.
  void pump() {
    while (!current && !queue.empty()) {
      CallRef call = std::move(queue.front());
      queue.pop_front();
      auto left = std::chrono::ceil<std::chrono::milliseconds>(call->deadline - Clock::now());
      if (left.count() <= 0) {
        answer(*call, false, std::nullopt);
        continue;
      }
      current = call;
      call->timer.reset(g_timeout_source_new(static_cast<guint>(left.count())));
      g_source_set_callback(call->timer.get(), on_timeout, hold(call), release);
      g_source_attach(call->timer.get(), context);
      if (service) {
        start(call);
      } else {
        secret_service_open(lumora_no_prompt_service_get_type(), nullptr,
                            SECRET_SERVICE_OPEN_SESSION, call->cancellable.get(), on_opened,
                            hold(call));
      }
    }
  }

  // Loop thread. The first D-Bus step of the call with the service at hand.
  void start(const CallRef& call) {
    call->service.reset(SECRET_SERVICE(g_object_ref(service.get())));
    AttributesPtr by_target = make_attributes(call->name, false);
    GAsyncReadyCallback next = call->op == Op::write  ? on_cleared_for_write
                               : call->op == Op::read ? on_looked_up
                                                      : on_removed;
    if (call->op == Op::read) {
      secret_service_lookup(call->service.get(), &kCredentialSchema, by_target.get(),
                            call->cancellable.get(), next, hold(call));
    } else {
      secret_service_clear(call->service.get(), &kCredentialSchema, by_target.get(),
                           call->cancellable.get(), next, hold(call));
    }
  }

  // Loop thread. Gives the caller its answer and moves on to the next call. After an error the
  // service object is dropped, so the next call opens a fresh one (the daemon may have gone).
  void finish(Call& call, bool stored, std::optional<std::string> found, bool failed) {
    if (call.finished) return;
    if (failed && call.service.get() == service.get()) service.reset();
    answer(call, stored, std::move(found));
    if (current.get() == &call) {
      current.reset();
      pump();
    }
  }

  static void answer(Call& call, bool stored, std::optional<std::string> found) {
    call.finished = true;
    call.timer.reset();
    std::lock_guard lock(call.mutex);
    call.done = true;
    call.stored = stored;
    call.found = std::move(found);
    call.answered.notify_all();
  }

  // Loop thread. Refuses what is left and stops the loop.
  void shut_down() {
    stopping = true;
    if (current) {
      g_cancellable_cancel(current->cancellable.get());
      answer(*current, false, std::nullopt);
      current.reset();
    }
    for (const CallRef& call : queue) answer(*call, false, std::nullopt);
    queue.clear();
    service.reset();
    g_main_loop_quit(loop);
  }

  // The callbacks' user data: the worker and a reference to the call, released by release().
  struct Hold {
    Worker* worker;
    CallRef call;
  };
  gpointer hold(const CallRef& call) { return new Hold{this, call}; }
  static void release(gpointer data) { delete static_cast<Hold*>(data); }
  static std::unique_ptr<Hold> take(gpointer data) {
    return std::unique_ptr<Hold>(static_cast<Hold*>(data));
  }

  static gboolean on_timeout(gpointer data) {
    auto* held = static_cast<Hold*>(data);
    CallRef call = held->call;
    Worker* worker = held->worker;
    if (!call->finished) {
      // Answer first: cancelling may run the call's own callback right here.
      worker->finish(*call, false, std::nullopt, true);
      g_cancellable_cancel(call->cancellable.get());
    }
    return G_SOURCE_REMOVE;
  }

  static void on_opened(GObject*, GAsyncResult* result, gpointer data) {
    auto held = take(data);
    GError* raw_error = nullptr;
    ObjectPtr<SecretService> opened(secret_service_open_finish(result, &raw_error));
    ErrorPtr error(raw_error);
    Worker* worker = held->worker;
    // A late service is still worth keeping for the next call.
    if (opened && !worker->service && !worker->stopping) worker->service = std::move(opened);
    if (held->call->finished) return;
    if (!worker->service) {
      worker->finish(*held->call, false, std::nullopt, true);
      return;
    }
    worker->start(held->call);
  }

  static void on_cleared_for_write(GObject*, GAsyncResult* result, gpointer data) {
    auto held = take(data);
    Call& call = *held->call;
    GError* raw_error = nullptr;
    secret_service_clear_finish(call.service.get(), result, &raw_error);
    ErrorPtr error(raw_error);  // whether an older item was there or not, the store decides
    if (call.finished) return;
    AttributesPtr attributes = make_attributes(call.name, true);
    std::string label = std::string(kLabelPrefix) + call.name;
    ValuePtr value(secret_value_new(call.secret.data(), static_cast<gssize>(call.secret.size()),
                                    "text/plain"));
    secret_service_store(call.service.get(), &kCredentialSchema, attributes.get(),
                         SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(),
                         call.cancellable.get(), on_stored, held.release());
  }

  static void on_stored(GObject*, GAsyncResult* result, gpointer data) {
    auto held = take(data);
    Call& call = *held->call;
    GError* raw_error = nullptr;
    bool stored = secret_service_store_finish(call.service.get(), result, &raw_error);
    ErrorPtr error(raw_error);
    held->worker->finish(call, stored, std::nullopt, !stored);
  }

  static void on_looked_up(GObject*, GAsyncResult* result, gpointer data) {
    auto held = take(data);
    Call& call = *held->call;
    GError* raw_error = nullptr;
    ValuePtr value(secret_service_lookup_finish(call.service.get(), result, &raw_error));
    ErrorPtr error(raw_error);
    std::optional<std::string> found;
    if (value) {
      gsize length = 0;
      const gchar* bytes = secret_value_get(value.get(), &length);
      std::string_view text(bytes ? bytes : "", bytes ? length : 0);
      // Secrets are text: bytes some other program stored that are not UTF-8 read as absent.
      if (common::is_valid_utf8(text)) found = std::string(text);
    }
    held->worker->finish(call, false, std::move(found), error != nullptr);
  }

  static void on_removed(GObject*, GAsyncResult* result, gpointer data) {
    auto held = take(data);
    Call& call = *held->call;
    GError* raw_error = nullptr;
    secret_service_clear_finish(call.service.get(), result, &raw_error);
    ErrorPtr error(raw_error);
    held->worker->finish(call, false, std::nullopt, error != nullptr);
  }
};

SecretServiceVault::SecretServiceVault() : worker_(std::make_unique<Worker>()) {}

SecretServiceVault::~SecretServiceVault() = default;

bool SecretServiceVault::write(std::string_view name, std::string_view secret) {
  if (!is_usable_name(name) || !common::is_valid_utf8(secret)) return false;
  CallRef call = worker_->run(Op::write, name, secret);
  std::lock_guard lock(call->mutex);
  return call->done && call->stored;
}

std::optional<std::string> SecretServiceVault::read(std::string_view name) {
  if (!is_usable_name(name)) return std::nullopt;
  CallRef call = worker_->run(Op::read, name, {});
  std::lock_guard lock(call->mutex);
  return call->done ? call->found : std::nullopt;
}

void SecretServiceVault::remove(std::string_view name) {
  if (!is_usable_name(name)) return;
  worker_->run(Op::remove, name, {});
}

std::unique_ptr<store::VaultBackend> make_system_vault() {
  return std::make_unique<SecretServiceVault>();
}

}  // namespace lumora::platform
