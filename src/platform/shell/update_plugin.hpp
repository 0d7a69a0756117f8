// The update plugin: the shell's commands "updater.check", "updater.download",
// "updater.install", "updater.download_and_install" and "resources.close" (which releases an
// offer). The work runs on threads of the plugin; answers, channel messages and the event
// "update-installed" go out through UpdaterHost, which the shell implements and tests fake.
//
// Shapes (rid: the offer's handle, valid for the page that checked):
//   updater.check {headers?}                            -> null | {rid, available, currentVersion,
//                                                          version, date, body, rawJson}
//   updater.download {rid, onEvent?, headers?}          -> null (the package is kept, verified)
//   updater.install {rid}                               -> null
//   updater.download_and_install {rid, onEvent?, headers?} -> null
//   resources.close {rid}                               -> null
// onEvent is a channel ({"__channel__": id}) that gets {"event":"Started","data":
// {"contentLength":N|null}}, one {"event":"Progress","data":{"chunkLength":N}} per piece
// received, and {"event":"Finished"}. After an installation every window gets the event
// "update-installed" with {"version"}: the new program runs from the next start. An
// installation whose program file the package manager installed (a packaged
// /usr/bin/lumoracast, whoever runs it) or this user cannot replace fails before anything is
// downloaded; the check answers all the same. Every failure is logged with its reason, which
// the page does not show. The pages are granted only check and download_and_install
// (shell-config/permissions.json).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/json.hpp"
#include "diag/log.hpp"
#include "update/updater.hpp"

namespace lumora::platform {

// Where the plugin's answers go. Any thread.
class UpdaterHost {
 public:
  virtual ~UpdaterHost() = default;
  // Answers call id of the view's page with value (ok) or an error value.
  virtual void reply(std::uint64_t view_id, std::uint64_t id, bool ok, JsonText value) = 0;
  // One message on a channel of the view's page; it arrives before the reply posted after it.
  virtual void send_channel(std::uint64_t view_id, const std::string& channel_id,
                            JsonText message) = 0;
  // An event to every window.
  virtual void emit(const std::string& name, JsonText payload) = 0;
};

class UpdatePlugin {
 public:
  // log outlives the plugin.
  UpdatePlugin(update::UpdaterSettings settings, std::shared_ptr<UpdaterHost> host,
               diag::Logger& log);
  // Stops the work under way (requests end within about a second) and waits for it.
  ~UpdatePlugin();
  UpdatePlugin(const UpdatePlugin&) = delete;
  UpdatePlugin& operator=(const UpdatePlugin&) = delete;

  // Whether cmd is one of the plugin's commands. Any thread.
  static bool handles(std::string_view cmd);
  // Runs one of them for the view's page (the permission check has passed); answers call id
  // through the host, at once or later from a thread of the plugin. Only one download or
  // installation runs at a time: another is refused while it does. Main thread.
  void run(std::uint64_t view_id, std::uint64_t id, const std::string& cmd, const Json& args);

 private:
  struct Offer;
  struct Job {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void check(std::uint64_t view_id, std::uint64_t id, const Json& args);
  void download_or_install(std::uint64_t view_id, std::uint64_t id, const std::string& cmd,
                           const Json& args);
  void close(std::uint64_t view_id, std::uint64_t id, const Json& args);
  // Logs why cmd failed, then answers call id with the error. Any thread.
  void fail(std::uint64_t view_id, std::uint64_t id, const std::string& cmd,
            const std::string& error);
  // Runs work for call id on a thread of its own. An exception escaping work fails the call
  // (logged like any other failure) and never the program. Main thread.
  void start(std::uint64_t view_id, std::uint64_t id, const std::string& cmd,
             std::function<void()> work);
  // The settings with the version of the program file as it is now.
  update::UpdaterSettings current_settings() const;
  std::uint64_t add_offer(std::uint64_t view_id, update::UpdateOffer offer);
  std::shared_ptr<Offer> find_offer(std::uint64_t view_id, std::uint64_t rid) const;

  const update::UpdaterSettings settings_;
  const std::shared_ptr<UpdaterHost> host_;
  diag::Logger& log_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> busy_{false};  // a download or an installation runs

  mutable std::mutex mutex_;  // guards what follows, and every Offer's package
  std::string installed_version_;
  std::map<std::uint64_t, std::shared_ptr<Offer>> offers_;
  std::uint64_t next_rid_ = 1;

  std::vector<Job> jobs_;  // main thread only
};

}  // namespace lumora::platform
