// The update plugin's commands: arguments, offers by handle, one download or installation at a
// time, and the work on threads of its own.
#include "platform/shell/update_plugin.hpp"

#include <algorithm>
#include <functional>
#include <optional>

namespace lumora::platform {
namespace {

// Offers kept at once; the oldest goes first. Only one of them holds a downloaded package.
constexpr size_t kMaxOffers = 16;
// Sent once the package is installed, before the call itself is answered, with the new version as
// its payload.
constexpr const char* kInstalledEvent = "update-installed";

// A handle or a channel id: a whole number, never negative.
bool is_id(const Json& value) {
  // The JSON library stores whole numbers as signed or unsigned, depending on how they were made,
  // so both forms are accepted. 0 and 7 pass; -1, 7.0 and "7" do not.
  return value.is_number_unsigned() ||
         (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

// Checks the form of the handle only. Whether it names an offer of the calling view is for
// find_offer or close to tell.
Result<std::uint64_t> rid_arg(const Json& args) {
  if (!args.is_object() || !args.contains("rid")) return Err("missing required key rid");
  const Json& rid = args["rid"];
  if (!is_id(rid)) return Err("rid must be a resource id");
  return rid.get<std::uint64_t>();
}

// The channel of "onEvent", if the call passed one.
Result<std::optional<std::string>> channel_arg(const Json& args) {
  // Absent and null both mean that the caller wants no progress, which is not an error.
  // {"__channel__": 7} gives "7", and a text id is passed through as it is. Anything else is
  // refused rather than ignored, so a malformed channel does not silently lose its messages.
  auto it = args.find("onEvent");
  if (it == args.end() || it->is_null()) return std::optional<std::string>{};
  if (it->is_object()) {
    auto id = it->find("__channel__");
    if (id != it->end() && is_id(*id))
      return std::optional<std::string>(std::to_string(id->get<std::uint64_t>()));
    if (id != it->end() && id->is_string())
      return std::optional<std::string>(id->get<std::string>());
  }
  return Err("onEvent must be a channel");
}

Result<update::RequestOptions> options_arg(const Json& args) {
  auto it = args.find("headers");
  // Missing headers are passed as null, which leaves their meaning and every check to
  // read_request_options.
  return update::read_request_options(it == args.end() ? Json() : *it);
}

// Builds the value a page gets for an available update; the page passes "rid" back to download,
// install or close it. The ordered type writes the keys in the order given here.
OrderedJson offer_json(std::uint64_t rid, const update::UpdateOffer& offer) {
  return OrderedJson{{"rid", rid},
                     {"available", true},
                     {"currentVersion", offer.current_version},
                     {"version", offer.version},
                     {"date", optional_json(offer.date)},
                     {"body", optional_json(offer.notes)},
                     {"rawJson", OrderedJson(offer.raw)}};
}

// The progress of a download as messages on the call's channel.
update::DownloadEvents channel_events(const std::shared_ptr<UpdaterHost>& host,
                                      std::uint64_t view_id,
                                      const std::optional<std::string>& channel) {
  // Without a channel the callbacks stay empty, and the download reports to nobody.
  if (!channel) return {};
  // Holds copies of the host pointer, the view and the channel, because the callbacks run during
  // the download, after the command that made them has returned.
  auto send = [host, view_id, channel = *channel](OrderedJson message) {
    host->send_channel(view_id, channel, to_json_text(message));
  };
  return update::DownloadEvents{
      [send](std::optional<std::uint64_t> length) {
        send(OrderedJson{{"event", "Started"},
                         {"data", {{"contentLength", length ? OrderedJson(*length) : nullptr}}}});
      },
      [send](std::uint64_t length) {
        // Sizes are per piece, not a running total: a piece of 4096 bytes sends
        // {"event":"Progress","data":{"chunkLength":4096}}, and the page adds them up.
        send(OrderedJson{{"event", "Progress"}, {"data", {{"chunkLength", length}}}});
      },
      [send] {
        send(OrderedJson{{"event", "Finished"}});
      }};
}

// Clears the busy flag when the work that set it ends.
class BusyRelease {
 public:
  explicit BusyRelease(std::atomic<bool>& busy) : busy_(busy) {}
  BusyRelease(const BusyRelease&) = delete;
  BusyRelease& operator=(const BusyRelease&) = delete;
  ~BusyRelease() { busy_ = false; }

 private:
  std::atomic<bool>& busy_;
};

}  // namespace

// An update found by a check, kept for the view that asked. It is shared, so work that has looked
// it up can go on using it after the table has dropped it.
struct UpdatePlugin::Offer {
  std::uint64_t view_id = 0;
  update::UpdateOffer offer;
  std::optional<update::VerifiedPackage> package;  // under the plugin's mutex
};

// The version is read from settings_, not from the parameter, which has been moved from by then.
// This relies on settings_ being initialised before installed_version_.
UpdatePlugin::UpdatePlugin(update::UpdaterSettings settings, std::shared_ptr<UpdaterHost> host,
                           diag::Logger& log)
    : settings_(std::move(settings)),
      host_(std::move(host)),
      log_(log),
      installed_version_(settings_.current_version) {}

// Raises the stop flag before joining, so that checks and downloads, which are given it, can end
// early. An installation is not given the flag and is waited for. The joins are needed because the
// threads use this object, and destroying a std::thread that is still joinable ends the program.
UpdatePlugin::~UpdatePlugin() {
  stop_ = true;
  for (auto& job : jobs_) job.thread.join();
}

// The shell routes by this list, so it must name every command that run serves. One left out here
// would go to the shell's own table and be answered as not allowed.
bool UpdatePlugin::handles(std::string_view cmd) {
  return cmd == "updater.check" || cmd == "updater.download" || cmd == "updater.install" ||
         cmd == "updater.download_and_install" || cmd == "resources.close";
}

void UpdatePlugin::run(std::uint64_t view_id, std::uint64_t id, const std::string& cmd,
                       const Json& args) {
  if (cmd == "updater.check") return check(view_id, id, args);
  if (cmd == "resources.close") return close(view_id, id, args);
  if (handles(cmd)) return download_or_install(view_id, id, cmd, args);
  // Reached only when run is called with a name that handles does not list.
  host_->reply(view_id, id, false, json_string(cmd + " not allowed"));
}

void UpdatePlugin::check(std::uint64_t view_id, std::uint64_t id, const Json& args) {
  const std::string cmd = "updater.check";
  // Read before a thread is started, so bad arguments are refused at once. A check does not take
  // the busy flag and may run beside a download.
  auto options = options_arg(args);
  if (!options) return fail(view_id, id, cmd, options.error());
  start(view_id, id, cmd, [this, view_id, id, cmd, options = std::move(*options)] {
    auto offered = update::check_for_update(current_settings(), options, &stop_);
    if (!offered) return fail(view_id, id, cmd, offered.error());
    // Two levels are told apart: the result says whether the check worked, and the optional inside
    // it whether there is an update. No update is a success with null.
    if (!*offered) return host_->reply(view_id, id, true, json_null());
    // The JSON is built first because add_offer takes the offer by move. The handle is not known
    // until then, so 0 holds its place and the next line overwrites it.
    OrderedJson reply = offer_json(0, **offered);
    reply["rid"] = add_offer(view_id, std::move(**offered));
    host_->reply(view_id, id, true, to_json_text(reply));
  });
}

void UpdatePlugin::download_or_install(std::uint64_t view_id, std::uint64_t id,
                                       const std::string& cmd, const Json& args) {
  // "updater.download_and_install" matches neither comparison, so both flags are true; the other
  // two commands each switch off the half they do not do.
  const bool download = cmd != "updater.install";
  const bool install = cmd != "updater.download";
  auto rid = rid_arg(args);
  if (!rid) return fail(view_id, id, cmd, rid.error());
  std::optional<std::string> channel;
  update::RequestOptions options;
  // A plain installation makes no request, so its "onEvent" and "headers" are not even looked at.
  if (download) {
    auto read_channel = channel_arg(args);
    if (!read_channel) return fail(view_id, id, cmd, read_channel.error());
    channel = std::move(*read_channel);
    auto read_options = options_arg(args);
    if (!read_options) return fail(view_id, id, cmd, read_options.error());
    options = std::move(*read_options);
  }
  // The arguments and the handle are checked before the busy flag is taken, so none of these
  // refusals has to give it back.
  std::shared_ptr<Offer> offer = find_offer(view_id, *rid);
  if (!offer) return fail(view_id, id, cmd, "unknown update resource");
  // Taken here, on the main thread, so a second call is refused even before the first's work
  // has started.
  if (busy_.exchange(true)) return fail(view_id, id, cmd, "an update is already in progress");

  auto work = [this, view_id, id, cmd, download, install, channel = std::move(channel),
               options = std::move(options), offer = std::move(offer)] {
    // Frees the plugin however the work ends, an exception included.
    BusyRelease release(busy_);
    auto finish = [&](Status status) {
      busy_ = false;
      if (!status) return fail(view_id, id, cmd, status.error());
      host_->reply(view_id, id, true, json_null());
    };
    // One copy serves the whole job, so the check, the download and the installation work from the
    // same settings.
    update::UpdaterSettings settings = current_settings();
    // A program file this user cannot replace fails the installation before the download.
    if (install) {
      if (Status installable = update::check_installable(settings); !installable)
        return finish(installable);
    }
    if (download) {
      // Runs without the mutex, so other commands can use the offers during a long download; the
      // lock is taken only to store the result.
      auto package = update::download_package(settings, offer->offer, options,
                                              channel_events(host_, view_id, channel), &stop_);
      if (!package) return finish(Err(package.error()));
      std::lock_guard lock(mutex_);
      // One downloaded package is kept at a time.
      for (auto& [rid, other] : offers_) other->package.reset();
      // If the page closed the offer meanwhile, this entry is no longer in the table, and the
      // package goes when the work releases it.
      offer->package = std::move(*package);
    }
    // A plain download ends here and leaves its package in the offer for a later
    // "updater.install".
    if (!install) return finish(Ok());

    std::optional<update::VerifiedPackage> package;
    {
      std::lock_guard lock(mutex_);
      package = std::move(offer->package);
      // A moved-from optional still counts as filled, so it has to be emptied explicitly. The
      // package is thus used once: another installation of this offer, even after a failed one,
      // needs a new download.
      offer->package.reset();
    }
    if (!package) return finish(Err("no update has been downloaded"));
    if (Status installed = update::install_package(settings, *package); !installed)
      return finish(installed);
    {
      // Later checks and installations compare with the program file as it is now.
      std::lock_guard lock(mutex_);
      // Reached only after a successful installation. If 1.2.0 is running and 1.3.0 was just
      // installed, the next check compares with 1.3.0, although the old program runs until it is
      // restarted.
      installed_version_ = package->version();
    }
    host_->emit(kInstalledEvent, to_json_text(OrderedJson{{"version", package->version()}}));
    finish(Ok());
  };
  start(view_id, id, cmd, std::move(work));
}

void UpdatePlugin::close(std::uint64_t view_id, std::uint64_t id, const Json& args) {
  auto rid = rid_arg(args);
  if (!rid) return host_->reply(view_id, id, false, json_string(rid.error()));
  {
    std::lock_guard lock(mutex_);
    auto it = offers_.find(*rid);
    // Another view's handle gets the same answer as one that never existed, so a page can neither
    // close nor discover offers that are not its own.
    if (it == offers_.end() || it->second->view_id != view_id)
      return host_->reply(view_id, id, false, json_string("unknown update resource"));
    offers_.erase(it);
  }
  host_->reply(view_id, id, true, json_null());
}

// Ends a failed command: one line in the log and an error reply with the same reason. Called for
// refused arguments as well as from the work threads.
void UpdatePlugin::fail(std::uint64_t view_id, std::uint64_t id, const std::string& cmd,
                        const std::string& error) {
  // The page shows one text for every failure: the reason is the log's (and so the report's).
  std::string what = cmd == "updater.check"      ? "update check"
                     : cmd == "updater.download" ? "update download"
                                                 : "update installation";
  log_.write(what + " failed: " + error);
  host_->reply(view_id, id, false, json_string(error));
}

void UpdatePlugin::start(std::uint64_t view_id, std::uint64_t id, const std::string& cmd,
                         std::function<void()> work) {
  // Finished threads are joined before another starts.
  std::erase_if(jobs_, [](Job& job) {
    // The flag is the last thing a thread sets, so the join below waits only for its exit and does
    // not hold up the caller.
    if (!job.done->load()) return false;
    job.thread.join();
    return true;
  });
  // Shared between the thread and its job entry, so the flag stays valid for the thread when the
  // entry is moved within the list.
  auto done = std::make_shared<std::atomic<bool>>(false);
  jobs_.push_back(Job{std::thread([this, view_id, id, cmd, work = std::move(work), done] {
                        try {
                          // An exception that left the thread's function would end the whole
                          // program, so each becomes a failed reply instead.
                          work();
                        } catch (const std::exception& e) {
                          fail(view_id, id, cmd, std::string("unexpected error: ") + e.what());
                        } catch (...) {
                          fail(view_id, id, cmd, "unexpected error");
                        }
                        *done = true;
                      }),
                      done});
}

update::UpdaterSettings UpdatePlugin::current_settings() const {
  update::UpdaterSettings settings = settings_;
  // Only the installed version changes after construction, so the copy above is made outside the
  // lock.
  std::lock_guard lock(mutex_);
  settings.current_version = installed_version_;
  return settings;
}

// Stores the offer under a new handle. Handles count upwards and are not used again, so a stale
// one cannot reach a later offer. The limit covers all views together: with handles 1 to 16
// stored, adding 17 drops 1.
std::uint64_t UpdatePlugin::add_offer(std::uint64_t view_id, update::UpdateOffer offer) {
  auto entry = std::make_shared<Offer>();
  entry->view_id = view_id;
  entry->offer = std::move(offer);
  std::lock_guard lock(mutex_);
  std::uint64_t rid = next_rid_++;
  offers_[rid] = std::move(entry);
  if (offers_.size() > kMaxOffers) offers_.erase(offers_.begin());
  return rid;
}

// Returns shared ownership, so the caller's offer survives a close or the limit above. Null covers
// both an unknown handle and one that belongs to another view.
std::shared_ptr<UpdatePlugin::Offer> UpdatePlugin::find_offer(std::uint64_t view_id,
                                                              std::uint64_t rid) const {
  std::lock_guard lock(mutex_);
  auto it = offers_.find(rid);
  if (it == offers_.end() || it->second->view_id != view_id) return nullptr;
  return it->second;
}

}  // namespace lumora::platform
