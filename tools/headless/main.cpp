// The headless driver: the real set-up and dispatcher fed one JSON call per line on standard
// input, replies, channel messages and events written as JSON lines on standard output. For
// tests; the program itself reads no options and no input.
#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <openssl/evp.h>

#include "app/queue_main_thread.hpp"
#include "app/setup.hpp"
#include "commands/dispatcher.hpp"
#include "common/json.hpp"
#include "img/image_scheme.hpp"
#include "json/reader.hpp"
#include "platform/data_folder.hpp"
#include "platform/vault/secret_service_vault.hpp"
#include "proxy/proxy_state.hpp"

namespace {

using lumora::Json;
using lumora::to_json_text;
namespace app = lumora::app;
namespace commands = lumora::commands;
namespace img = lumora::img;
namespace platform = lumora::platform;
namespace proxy = lumora::proxy;

// Standard output, one whole line at a time from any thread.
class LineWriter {
 public:
  void write(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

class LineEvents final : public app::EventSink {
 public:
  explicit LineEvents(std::shared_ptr<LineWriter> out) : out_(std::move(out)) {}
  void emit(const std::string& name, lumora::JsonText payload) override {
    out_->write("{\"event\":" + to_json_text(Json(name)).str() + ",\"payload\":" + payload.str() +
                "}");
  }

 private:
  std::shared_ptr<LineWriter> out_;
};

// The driver has no windows: one "main" with a made-up handle, and a video surface that hands
// out handles and draws nothing (the player gets no video output).
class HeadlessWindows final : public app::WindowRegistry {
 public:
  bool exists(std::string_view label) override { return label == "main"; }
  lumora::Status destroy_window(std::string_view label) override {
    return lumora::Err("window " + std::string(label) + " not found");
  }
  lumora::Result<app::NativeWindow> native_window(std::string_view label) override {
    if (label != "main") return lumora::Err("window " + std::string(label) + " not found");
    return app::NativeWindow{true, 1, ""};
  }
  lumora::Result<app::InnerSize> inner_size(std::string_view label) override {
    if (label != "main") return lumora::Err("window " + std::string(label) + " not found");
    return app::InnerSize{1280, 720};
  }
  lumora::Result<double> scale_factor(std::string_view) override { return 1.0; }
};

class HeadlessSurface final : public app::VideoSurface {
 public:
  lumora::Result<app::NativeHandle> create(app::NativeHandle) override { return ++last_; }
  void hide(app::NativeHandle, std::optional<app::NativeHandle>) override {}
  void park(app::NativeHandle, app::NativeHandle) override {}
  void reparent_fill(app::NativeHandle, app::NativeHandle, std::int32_t, std::int32_t) override {}
  void show_at(const app::VideoRect&) override {}
  void set_opacity(app::NativeHandle, std::uint8_t) override {}
  app::NativeHandle parent_of(app::NativeHandle) override { return 1; }
  void on_lost(std::function<void(app::NativeHandle)>) override {}
  std::string video_output() override { return "null"; }

 private:
  app::NativeHandle last_ = 1000;
};

// Replies still due, and the main loop to wake when one arrives.
struct Pending {
  std::atomic<long> count{0};
  std::shared_ptr<app::QueueMainThread> main_thread;
};

class LineResolver final : public app::Resolver {
 public:
  LineResolver(std::string id_json, std::shared_ptr<LineWriter> out,
               std::shared_ptr<Pending> pending)
      : id_json_(std::move(id_json)), out_(std::move(out)), pending_(std::move(pending)) {
    pending_->count.fetch_add(1);
  }
  ~LineResolver() override {
    // A call dropped without a reply is a fault: say so rather than keep the driver waiting.
    if (!settled()) reject(lumora::json_string("the call was dropped without a reply"));
  }

 protected:
  void deliver(bool ok, lumora::JsonText json) override {
    out_->write("{\"id\":" + id_json_ + (ok ? ",\"ok\":" : ",\"err\":") + json.str() + "}");
    done();
  }

 private:
  void done() {
    pending_->count.fetch_sub(1);
    pending_->main_thread->wake();
  }
  std::string id_json_;
  std::shared_ptr<LineWriter> out_;
  std::shared_ptr<Pending> pending_;
};

std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                               reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(length));
  return out;
}

// Writes one scheme request's answer as a line and counts it as done; a request dropped without
// an answer still gets its 404, so the driver never waits for it.
class LineImageResponder final : public img::SchemeResponder {
 public:
  LineImageResponder(std::string id_json, std::shared_ptr<LineWriter> out,
                     std::shared_ptr<Pending> pending)
      : id_json_(std::move(id_json)), out_(std::move(out)), pending_(std::move(pending)) {
    pending_->count.fetch_add(1);
  }
  ~LineImageResponder() override {
    if (!settled()) respond(img::SchemeResponse{});
  }
  static void write(LineWriter& out, const std::string& id_json, const img::ImgReply& reply) {
    lumora::OrderedJson headers = lumora::OrderedJson::object();
    for (const auto& [name, value] : reply.headers) headers[name] = value;
    out.write("{\"id\":" + id_json + ",\"status\":" + std::to_string(reply.status) +
              ",\"headers\":" + to_json_text(headers).str() + ",\"body_base64\":\"" +
              base64(reply.body) + "\"}");
  }

 protected:
  void deliver(img::SchemeResponse reply) override {
    write(*out_, id_json_, reply);
    pending_->count.fetch_sub(1);
    pending_->main_thread->wake();
  }

 private:
  std::string id_json_;
  std::shared_ptr<LineWriter> out_;
  std::shared_ptr<Pending> pending_;
};

// Main thread. A scheme request, {"id":5,"scheme":"img","uri":"img://localhost/?u=..."}, answered
// as {"id":5,"status":200,"headers":{...},"body_base64":"..."}; other schemes get 404.
void handle_scheme_request(app::AppState& state, const Json& request, const std::string& id_json,
                           const std::shared_ptr<LineWriter>& out,
                           const std::shared_ptr<Pending>& pending) {
  std::string uri = request.contains("uri") && request["uri"].is_string()
                        ? request["uri"].get<std::string>()
                        : std::string();
  if (!request["scheme"].is_string() || request["scheme"].get<std::string>() != "img") {
    LineImageResponder::write(*out, id_json, img::ImgReply{});
    return;
  }
  img::serve_img_request(state, uri, std::make_shared<LineImageResponder>(id_json, out, pending));
}

// The id of a request as it is echoed: a number exactly as sent (digits beyond 64 bits, an
// exponent, a value out of range), anything else as the writer writes its value (strings
// repaired), "null" when there is none; nothing when it cannot be read (nested too deep).
std::optional<std::string> id_text(const lumora::json::JsonRead& request) {
  const lumora::json::JsonMember* sent = request.member("id");
  if (!sent) return "null";
  if (sent->cut) return std::nullopt;
  std::string_view text = sent->text;
  if (text[0] == '-' || (text[0] >= '0' && text[0] <= '9')) return std::string(text);
  return to_json_text(request.value["id"]).str();
}

// Main thread. Turns one input line into a call (or a scheme request) and dispatches it.
void handle_line(app::AppState& state, const std::string& line, long line_number,
                 const std::shared_ptr<LineWriter>& out, const std::shared_ptr<Pending>& pending) {
  if (line.find_first_not_of(" \t\r") == std::string::npos) return;
  auto read = lumora::json::read_json(line);
  if (!read || !read->value.is_object()) {
    std::fprintf(stderr, "lumoracast-headless: line %ld is not a call\n", line_number);
    return;
  }
  Json& request = read->value;
  std::optional<std::string> id_json = id_text(*read);
  if (!id_json) {
    std::fprintf(stderr, "lumoracast-headless: line %ld has an id that cannot be read\n",
                 line_number);
    return;
  }
  if (read->too_deep) {
    LineResolver(*id_json, out, pending)
        .reject(lumora::json_string(lumora::json::too_deep_error()));
    return;
  }
  if (request.contains("scheme")) {
    handle_scheme_request(state, request, *id_json, out, pending);
    return;
  }
  if (!request.contains("cmd") || !request["cmd"].is_string()) {
    std::fprintf(stderr, "lumoracast-headless: line %ld is not a call\n", line_number);
    return;
  }
  app::CommandCall call;
  call.command = request["cmd"].get<std::string>();
  call.body = request.contains("args") ? std::move(request["args"]) : Json::object();
  call.unreadable_arg = app::unreadable_argument(*read);
  call.window = request.contains("window") && request["window"].is_string()
                    ? request["window"].get<std::string>()
                    : "main";
  call.resolver = std::make_shared<LineResolver>(*id_json, out, pending);
  call.send_channel = [out, id_json = *id_json](const std::string& channel,
                                                lumora::JsonText message) {
    out->write("{\"id\":" + id_json + ",\"channel\":" + to_json_text(Json(channel)).str() +
               ",\"msg\":" + message.str() + "}");
  };
  commands::dispatch_command(state, std::move(call));
}

}  // namespace

int main() {
  // Before any thread, as the program does.
  proxy::DesktopProxy desktop_proxy = proxy::take_desktop_proxy_from_environment();
  auto main_thread = std::make_shared<app::QueueMainThread>();
  auto out = std::make_shared<LineWriter>();

  auto folder = platform::resolve_data_folder();
  if (!folder) {
    std::fprintf(stderr, "lumoracast-headless: set-up failed: %s\n", folder.error().c_str());
    return app::kStartupFailedExitCode;
  }
  app::SetupEnv env;
  env.data_folder = *folder;
  env.vault_backend = platform::make_system_vault();
  env.main_thread = main_thread;
  env.events = std::make_shared<LineEvents>(out);
  HeadlessWindows windows;
  env.windows = &windows;
  env.video_surface = std::make_shared<HeadlessSurface>();
  env.desktop_proxy = std::move(desktop_proxy);
  auto state = app::app_setup(std::move(env));
  if (!state) {
    std::fprintf(stderr, "lumoracast-headless: set-up failed: %s\n", state.error().c_str());
    return app::kStartupFailedExitCode;
  }
  commands::install_playback(**state);

  auto pending = std::make_shared<Pending>();
  pending->main_thread = main_thread;
  bool input_ended = false;  // main thread only
  std::thread reader;
  try {
    reader = std::thread([&] {
      std::string line;
      long line_number = 0;
      while (std::getline(std::cin, line)) {
        ++line_number;
        main_thread->post([&state, line, line_number, out, pending] {
          handle_line(**state, line, line_number, out, pending);
        });
      }
      main_thread->post([&input_ended] { input_ended = true; });
    });
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "lumoracast-headless: set-up failed: no thread to read the input: %s\n",
                 e.what());
    commands::shutdown_playback(**state);
    state->reset();
    return app::kStartupFailedExitCode;
  }
  main_thread->run_until([&] { return input_ended && pending->count.load() == 0; });
  reader.join();
  commands::shutdown_playback(**state);
  state->reset();  // stops the runtime before the rest goes
  return 0;
}
