// Stand-in back end until the application core is merged: the data folder, a few commands
// and the 404 image scheme. Replaced by backend_core.cpp.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/json.hpp"
#include "platform/shell/backend.hpp"

namespace lumora::platform {
namespace {

// Holds no application state: two commands are answered here, any other is rejected, and each
// image request gets a default response.
class StubBackend final : public Backend {
 public:
  Result<std::string> data_folder() override {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    // Only an absolute path counts; an unset, empty or relative value falls back to HOME. With
    // HOME=/home/u the result is /home/u/.local/share/com.lumoracast.app.
    if (xdg && xdg[0] == '/') {
      base = xdg;
    } else {
      const char* home = std::getenv("HOME");
      if (!home || home[0] != '/') return Err("unknown path");
      base = std::string(home) + "/.local/share";
    }
    return base + "/com.lumoracast.app";
  }

  Status setup(std::shared_ptr<app::EventSink> events) override {
    events_ = std::move(events);
    auto folder = data_folder();
    if (!folder) return Err(folder.error());
    std::string path;
    // Creates each ancestor in turn, since mkdir makes one level at a time. Starting at 1 skips
    // the root slash: "/a/b" makes "/a" at i = 2 and "/a/b" at i = 4. The end test comes first, so
    // the index never reaches past the last character.
    for (size_t i = 1; i <= folder->size(); ++i) {
      if (i == folder->size() || (*folder)[i] == '/') {
        path = folder->substr(0, i);
        // A folder that already exists counts as success and keeps its mode; new ones are open to
        // the owner alone.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return Err(std::strerror(errno));
      }
    }
    return Ok();
  }

  void dispatch(app::CommandCall call) override {
    if (call.command == "content_counts") {
      call.resolver->resolve(R"({"live":0,"movie":0,"series":0,"playlists":0})");
    } else if (call.command == "test_progress") {
      // Null when the body holds something other than JSON; steps is then 0 and the call resolves
      // with "0" without sending a message.
      const auto* args = std::get_if<Json>(&call.body);
      int steps = args && args->contains("steps") ? args->value("steps", 0) : 0;
      std::string channel;
      if (args && args->contains("onProgress") && (*args)["onProgress"].is_object()) {
        const auto& id = (*args)["onProgress"]["__channel__"];
        // An id that is not a text is passed on as its JSON text, so 7 becomes "7".
        channel = id.is_string() ? id.get<std::string>() : to_json_text(id);
      }
      // The thread owns copies of all it uses, because dispatch returns at once. With steps = 3 it
      // sends steps 0, 1 and 2, then resolves with "3", so the reply is issued after the last
      // message.
      std::thread([call = std::move(call), steps, channel] {
        for (int i = 0; i < steps; ++i)
          call.send_channel(channel, "{\"step\":" + std::to_string(i) + "}");
        call.resolver->resolve(std::to_string(steps));
      }).detach();
    } else {
      call.resolver->reject(json_string("Command " + call.command + " not found"));
    }
  }

  app::SchemeHandler image_handler() override {
    return [](const std::string&, std::shared_ptr<app::SchemeResponder> responder) {
      responder->respond(app::SchemeResponse{});
    };
  }

 private:
  std::shared_ptr<app::EventSink> events_;
};

}  // namespace

std::unique_ptr<Backend> make_backend() {
  return std::make_unique<StubBackend>();
}

}  // namespace lumora::platform
