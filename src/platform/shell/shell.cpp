// The shell itself: its web context, its windows by label and view id, and the scripts that
// answer its pages, run in order through the answer queue.
#include "platform/shell/bridge_protocol.hpp"
#include "platform/shell/gl_compositing.hpp"
#include "platform/shell/shell_state.hpp"
#include "platform/shell/update_plugin.hpp"

namespace lumora::platform {
namespace {

// Events to the pages go to every window; the shell's queue keeps them in order with replies.
// It may outlive the shell on the back end's threads: it holds the queue, which runs nothing
// once the shell is gone.
class PageEventSink final : public app::EventSink {
 public:
  PageEventSink(Shell& shell, std::shared_ptr<MainQueue> queue)
      : shell_(&shell), queue_(std::move(queue)) {}
  void emit(const std::string& name, JsonText payload) override {
    queue_->post([shell = shell_, script = event_script(name, payload)] {
      shell->deliver_event_to_all(script);
    });
  }

 private:
  Shell* shell_;
  std::shared_ptr<MainQueue> queue_;
};

void on_evaluated(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  // A page that throws in its handler only loses that answer.
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
}

}  // namespace

Shell::Shell(ShellConfig config, Backend& backend, bool automation)
    : config_(std::move(config)),
      backend_(backend),
      automation_(automation),
      queue_(std::make_shared<MainQueue>()) {
  event_sink_ = std::make_shared<PageEventSink>(*this, queue_);
}

Shell::~Shell() {
  queue_->close();
  // Its threads answer through the queue, which runs nothing more.
  updater_.reset();
  while (!windows_.empty()) destroy_now(*windows_.begin()->second);
  if (context_) g_object_unref(context_);
}

void Shell::set_updater(std::unique_ptr<UpdatePlugin> updater) {
  updater_ = std::move(updater);
}

Status Shell::start(const std::string& data_folder) {
  std::string data_dir = data_folder + "/webkit";
  std::string cache_dir = data_folder + "/webkit-cache";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  if (!context_) return Err("the web context cannot be created");
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  gl_compositing_ = gl_in_hardware_on_display();
  register_schemes(*this);
  if (automation_) enable_automation(*this);
  return Ok();
}

ShellWindow* Shell::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

ShellWindow* Shell::find_view(std::uint64_t view_id) {
  for (auto& [label, window] : windows_)
    if (window->view_id == view_id) return window.get();
  return nullptr;
}

void Shell::post_event(std::uint64_t view_id, std::string script) {
  queue_->post([this, view_id, script = std::move(script)]() mutable {
    deliver_event(view_id, std::move(script));
  });
}

void Shell::post_event_to_all(std::string name, const JsonText& payload) {
  queue_->post([this, script = event_script(name, payload)] { deliver_event_to_all(script); });
}

void Shell::evaluate(std::uint64_t view_id, const std::string& script) {
  ShellWindow* window = find_view(view_id);
  if (!window) return;
  if (auto now = window->gate.answer(script)) run_script(*window, *now);
}

void Shell::deliver_event(std::uint64_t view_id, std::string script) {
  ShellWindow* window = find_view(view_id);
  if (!window) return;
  if (auto now = window->gate.event(std::move(script))) run_script(*window, *now);
}

void Shell::deliver_event_to_all(const std::string& script) {
  for (auto& [label, window] : windows_) deliver_event(window->view_id, script);
}

void Shell::on_load_changed(std::uint64_t view_id, WebKitLoadEvent event) {
  ShellWindow* window = find_view(view_id);
  if (!window) return;
  std::vector<std::string> now;
  if (event == WEBKIT_LOAD_STARTED) window->gate.load_started();
  if (event == WEBKIT_LOAD_COMMITTED) window->gate.load_committed();
  if (event == WEBKIT_LOAD_FINISHED) now = window->gate.load_finished();
  for (const auto& script : now) run_script(*window, script);
}

void Shell::on_bridge_ready(std::uint64_t view_id) {
  ShellWindow* window = find_view(view_id);
  if (!window) return;
  for (const auto& script : window->gate.bridge_ready()) run_script(*window, script);
}

void Shell::run_script(ShellWindow& window, const std::string& script) {
  webkit_web_view_evaluate_javascript(window.view, script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      on_evaluated, nullptr);
}

}  // namespace lumora::platform
