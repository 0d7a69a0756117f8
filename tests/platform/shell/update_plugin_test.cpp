// The update plugin's commands with a fake host against the loopback HTTPS endpoint: offers by
// handle for the page that checked, progress on the call's channel before its reply, one
// installation at a time, and the event after an installation.
#include "platform/shell/update_plugin.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "diag/diagnostics.hpp"
#include "net/http_client.hpp"
#include "support/files.hpp"
#include "support/net_fixtures.hpp"
#include "support/unprivileged.hpp"
#include "update/update_fixtures.hpp"

namespace lumora::platform {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
using testupdate::base64;

constexpr CallerPage kMainView{1, 1};
constexpr CallerPage kPipView{2, 1};
constexpr CallerPage kMainReloaded{1, 2};  // the next page of main's view
const std::string kNewProgram = "#!/bin/sh\necho 'Lumoracast 1.0.2'\n" + std::string(300'000, 'y');

// Everything the plugin sent, in order.
class RecordingHost final : public UpdaterHost {
 public:
  struct Entry {
    enum Kind { kReply, kChannel, kEvent } kind;
    CallerPage page;
    std::uint64_t id = 0;
    bool ok = false;
    std::string name;  // the channel or the event
    Json value;
  };

  void reply(const CallerPage& page, std::uint64_t id, bool ok, JsonText value) override {
    add({Entry::kReply, page, id, ok, "", Json::parse(value.str())});
  }
  void send_channel(const CallerPage& page, const std::string& channel_id,
                    JsonText message) override {
    add({Entry::kChannel, page, 0, true, channel_id, Json::parse(message.str())});
  }
  void emit(const std::string& name, JsonText payload) override {
    add({Entry::kEvent, CallerPage{}, 0, true, name, Json::parse(payload.str())});
  }

  // The first entry that matches, once it has come.
  template <class Match>
  std::optional<Entry> wait_for(Match match) {
    std::unique_lock lock(mutex_);
    std::optional<Entry> found;
    changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      for (const auto& entry : entries_)
        if (!found && match(entry)) found = entry;
      return found.has_value();
    });
    return found;
  }
  // The reply to call id, once it has come.
  std::optional<Entry> wait_reply(std::uint64_t id) {
    return wait_for(
        [id](const Entry& entry) { return entry.kind == Entry::kReply && entry.id == id; });
  }
  std::vector<Entry> entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  void add(Entry entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
};

// A host that fails as the shell's could: its channel messages cannot be sent, or its first
// reply. The rest goes on to the recording host.
class FailingHost final : public UpdaterHost {
 public:
  enum class Fails { kChannel, kFirstReply };
  FailingHost(std::shared_ptr<RecordingHost> inner, Fails fails)
      : inner_(std::move(inner)), fails_(fails) {}
  void reply(const CallerPage& page, std::uint64_t id, bool ok, JsonText value) override {
    if (fails_ == Fails::kFirstReply && !replied_.exchange(true))
      throw std::runtime_error("the answer cannot be sent");
    inner_->reply(page, id, ok, std::move(value));
  }
  void send_channel(const CallerPage& page, const std::string& channel_id,
                    JsonText message) override {
    if (fails_ == Fails::kChannel) throw std::runtime_error("the channel cannot be sent");
    inner_->send_channel(page, channel_id, std::move(message));
  }
  void emit(const std::string& name, JsonText payload) override {
    inner_->emit(name, std::move(payload));
  }

 private:
  std::shared_ptr<RecordingHost> inner_;
  Fails fails_;
  std::atomic<bool> replied_{false};
};

class UpdatePluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
      unsetenv(name);
    ASSERT_TRUE(key_.ready()) << "minisign -G failed";
    ASSERT_TRUE(server_.ready()) << "the update server did not start";
    net::set_extra_ca_file(server_.ca_file());
    program_ = install_dir_.path() / "lumoracast";
    std::filesystem::copy_file("/bin/true", program_);
    original_ = read_file(program_);
    log_.set_path(data_.path() / "lumoracast.log");
    ASSERT_TRUE(log_.open());
    plugin_ = std::make_unique<UpdatePlugin>(settings(), host_, log_);
  }
  update::UpdaterSettings settings() const {
    update::UpdaterSettings settings;
    settings.endpoints = {server_.base() + "/updates/{{target}}/{{arch}}/{{current_version}}"};
    settings.pubkey = key_.encoded_public_key();
    settings.current_version = "1.0.1";
    settings.program_file = program_;
    settings.dpkg_folder = dpkg_.path();  // no package lists: the copy is the test's own
    settings.proxy = &proxy_;
    return settings;
  }
  void TearDown() override {
    plugin_.reset();
    net::set_extra_ca_file("");
  }

  // The endpoint offers version, signed with comment, to a program file of from_version.
  void offer(const std::string& version, const std::string& package, const std::string& comment,
             const std::string& from_version = "1.0.1", const std::string& url_prefix = "") {
    auto folder = served_.path() / "updates" / "linux" / std::string(update::host_arch());
    std::filesystem::create_directories(folder);
    write_file(served_.path() / ("package-" + version), package);
    Json answer{{"version", version},
                {"notes", "Mejoras"},
                {"url", server_.base() + url_prefix + "/package-" + version},
                {"signature", base64(key_.sign(package, comment))}};
    write_file(folder / from_version, answer.dump());
  }

  // Runs cmd as call id and waits for its reply.
  RecordingHost::Entry call(std::uint64_t id, const std::string& cmd, const Json& args,
                            const CallerPage& page = kMainView) {
    plugin_->run(page, id, cmd, args);
    auto reply = host_->wait_reply(id);
    EXPECT_TRUE(reply.has_value()) << cmd << " got no reply";
    return reply.value_or(RecordingHost::Entry{});
  }

  // The test CA, copied into folder, which every user may read: the plugin trusts that copy, so
  // a child run as a normal user reaches the server too.
  void share_ca(const TempDir& folder) {
    testing::open_to_everyone(folder.path());
    auto ca = folder.path() / "ca.pem";
    std::filesystem::copy_file(server_.ca_file(), ca);
    testing::open_to_everyone(ca);
    net::set_extra_ca_file(ca.string());
  }

  std::uint64_t checked_rid(std::uint64_t id) {
    auto reply = call(id, "updater.check", Json::object());
    EXPECT_TRUE(reply.ok) << reply.value.dump();
    EXPECT_TRUE(reply.value.is_object()) << reply.value.dump();
    return reply.value.is_object() ? reply.value.value("rid", std::uint64_t{0}) : 0;
  }

  testupdate::SigningKey key_;
  TempDir served_;
  TempDir install_dir_;
  TempDir dpkg_;
  TempDir data_;  // the log and the diagnostics report
  testupdate::UpdateServer server_{served_.path(), served_.path() / "requests.log"};
  proxy::ProxyState proxy_;
  diag::Logger log_;
  std::shared_ptr<RecordingHost> host_ = std::make_shared<RecordingHost>();
  std::unique_ptr<UpdatePlugin> plugin_;
  std::filesystem::path program_;
  std::string original_;
};

TEST_F(UpdatePluginTest, CheckThenDownloadAndInstallWithProgressOnTheChannel) {
  offer("1.0.2", kNewProgram, "version:1.0.2");
  auto checked = call(1, "updater.check", Json::object());
  ASSERT_TRUE(checked.ok) << checked.value.dump();
  const Json& offer_reply = checked.value;
  EXPECT_EQ(offer_reply["available"], true);
  EXPECT_EQ(offer_reply["currentVersion"], "1.0.1");
  EXPECT_EQ(offer_reply["version"], "1.0.2");
  EXPECT_EQ(offer_reply["body"], "Mejoras");
  EXPECT_TRUE(offer_reply["date"].is_null());
  EXPECT_EQ(offer_reply["rawJson"]["version"], "1.0.2");
  ASSERT_TRUE(offer_reply["rid"].is_number_unsigned());
  const std::uint64_t rid = offer_reply["rid"];

  auto installed = call(2, "updater.download_and_install",
                        Json{{"rid", rid}, {"onEvent", {{"__channel__", 7}}}});
  ASSERT_TRUE(installed.ok) << installed.value.dump();
  EXPECT_TRUE(installed.value.is_null());
  EXPECT_EQ(read_file(program_), kNewProgram);

  // Started, the pieces, Finished: all on channel 7 of the calling page, before the reply.
  std::vector<RecordingHost::Entry> entries = host_->entries();
  std::vector<RecordingHost::Entry> channel;
  bool reply_seen = false;
  std::optional<Json> event;
  for (const auto& entry : entries) {
    if (entry.kind == RecordingHost::Entry::kReply && entry.id == 2) reply_seen = true;
    if (entry.kind == RecordingHost::Entry::kChannel) {
      EXPECT_FALSE(reply_seen) << "a channel message after the reply";
      EXPECT_EQ(entry.page, kMainView);
      EXPECT_EQ(entry.name, "7");
      channel.push_back(entry);
    }
    if (entry.kind == RecordingHost::Entry::kEvent) {
      EXPECT_EQ(entry.name, "update-installed");
      event = entry.value;
    }
  }
  ASSERT_GE(channel.size(), 3u);
  EXPECT_EQ(channel.front().value,
            Json({{"event", "Started"}, {"data", {{"contentLength", kNewProgram.size()}}}}));
  EXPECT_EQ(channel.back().value, Json({{"event", "Finished"}}));
  std::uint64_t received = 0;
  for (size_t i = 1; i + 1 < channel.size(); ++i) {
    EXPECT_EQ(channel[i].value["event"], "Progress");
    received += channel[i].value["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(received, kNewProgram.size());
  ASSERT_TRUE(event.has_value()) << "the pages are told the new version is installed";
  EXPECT_EQ(*event, Json({{"version", "1.0.2"}}));

  // The package is used up, and the program file's version is now 1.0.2: the same offer, now
  // asked for from 1.0.2, is no update.
  auto again = call(3, "updater.install", Json{{"rid", rid}});
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.value, "no update has been downloaded");
  offer("1.0.2", kNewProgram, "version:1.0.2", "1.0.2");
  auto none = call(4, "updater.check", Json::object());
  ASSERT_TRUE(none.ok) << none.value.dump();
  EXPECT_TRUE(none.value.is_null());
}

TEST_F(UpdatePluginTest, OneInstallationAtATime) {
  offer("1.0.2", kNewProgram, "version:1.0.2");
  const std::uint64_t rid = checked_rid(1);
  // The second call comes while the first runs: it is refused at once, the first goes on.
  plugin_->run(kMainView, 2, "updater.download_and_install", Json{{"rid", rid}});
  plugin_->run(kMainView, 3, "updater.download_and_install", Json{{"rid", rid}});
  plugin_->run(kMainView, 4, "updater.install", Json{{"rid", rid}});
  auto second = host_->wait_reply(3);
  auto third = host_->wait_reply(4);
  auto first = host_->wait_reply(2);
  ASSERT_TRUE(first && second && third);
  EXPECT_TRUE(first->ok) << first->value.dump();
  EXPECT_FALSE(second->ok);
  EXPECT_EQ(second->value, "an update is already in progress");
  EXPECT_FALSE(third->ok);
  EXPECT_EQ(third->value, "an update is already in progress");
  EXPECT_EQ(read_file(program_), kNewProgram);
  // A check runs beside an installation; once it is over the next one may start.
  offer("1.0.3", kNewProgram + "3", "version:1.0.3", "1.0.2");
  const std::uint64_t next = checked_rid(5);
  auto installed = call(6, "updater.download_and_install", Json{{"rid", next}});
  EXPECT_TRUE(installed.ok) << installed.value.dump();
  EXPECT_EQ(read_file(program_), kNewProgram + "3");
}

TEST_F(UpdatePluginTest, ARefusedPackageLeavesTheProgramAndFreesThePlugin) {
  // The endpoint says 1.0.2; the valid signature says 1.0.0.
  offer("1.0.2", kNewProgram, "version:1.0.0");
  const std::uint64_t rid = checked_rid(1);
  auto refused = call(2, "updater.download_and_install", Json{{"rid", rid}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "the package is signed for version 1.0.0, not the offered 1.0.2");
  EXPECT_EQ(read_file(program_), original_);
  for (const auto& entry : host_->entries())
    EXPECT_NE(entry.kind, RecordingHost::Entry::kEvent) << "no installation to tell of";

  // Download and install as two calls, after the refusal.
  offer("1.0.2", kNewProgram, "version:1.0.2");
  const std::uint64_t good = checked_rid(3);
  auto downloaded = call(4, "updater.download", Json{{"rid", good}});
  ASSERT_TRUE(downloaded.ok) << downloaded.value.dump();
  EXPECT_EQ(read_file(program_), original_) << "a download writes nothing";
  auto installed = call(5, "updater.install", Json{{"rid", good}});
  ASSERT_TRUE(installed.ok) << installed.value.dump();
  EXPECT_EQ(read_file(program_), kNewProgram);
}

TEST_F(UpdatePluginTest, ClosingThePluginStopsADownloadAndWritesNothing) {
  // The server sends half the package, then nothing.
  offer("1.0.2", kNewProgram, "version:1.0.2", "1.0.1", "/stall");
  const std::uint64_t rid = checked_rid(1);
  plugin_->run(kMainView, 2, "updater.download_and_install",
               Json{{"rid", rid}, {"onEvent", {{"__channel__", 3}}}});
  ASSERT_TRUE(host_->wait_for([](const RecordingHost::Entry& entry) {
    return entry.kind == RecordingHost::Entry::kChannel && entry.value["event"] == "Progress";
  }));
  plugin_.reset();  // as when the program ends: it returns once the download has stopped
  auto reply = host_->wait_reply(2);
  ASSERT_TRUE(reply.has_value());
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(read_file(program_), original_);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(install_dir_.path()), {}), 1);
}

TEST_F(UpdatePluginTest, HandlesBelongToThePageThatCheckedAndArgumentsAreChecked) {
  offer("1.0.2", kNewProgram, "version:1.0.2");
  const std::uint64_t rid = checked_rid(1);

  struct Case {
    const char* cmd;
    Json args;
    CallerPage page;
    const char* error;
  };
  const Case cases[] = {
      {"updater.download_and_install", Json{{"rid", rid}}, kPipView, "unknown update resource"},
      {"resources.close", Json{{"rid", rid}}, kPipView, "unknown update resource"},
      // The page that checked went with a reload: the next page of its view has no offers.
      {"updater.download_and_install", Json{{"rid", rid}}, kMainReloaded,
       "unknown update resource"},
      {"resources.close", Json{{"rid", rid}}, kMainReloaded, "unknown update resource"},
      {"updater.install", Json{{"rid", rid + 100}}, kMainView, "unknown update resource"},
      {"updater.download", Json::object(), kMainView, "missing required key rid"},
      {"updater.download", Json{{"rid", "1"}}, kMainView, "rid must be a resource id"},
      {"updater.download", Json{{"rid", rid}, {"onEvent", 7}}, kMainView,
       "onEvent must be a channel"},
      {"updater.download", Json{{"rid", rid}, {"headers", {{"X", "a\r\nHost: b"}}}}, kMainView,
       "header X holds a line break"},
      {"updater.check", Json{{"headers", {{"Bad Name", "a"}}}}, kMainView,
       "invalid header name Bad Name"},
      {"updater.uninstall", Json::object(), kMainView, "updater.uninstall not allowed"},
  };
  std::uint64_t id = 10;
  for (const auto& c : cases) {
    auto reply = call(id++, c.cmd, c.args, c.page);
    EXPECT_FALSE(reply.ok) << c.cmd;
    EXPECT_EQ(reply.value, c.error) << c.cmd;
  }
  EXPECT_EQ(read_file(program_), original_);

  auto closed = call(id++, "resources.close", Json{{"rid", rid}});
  EXPECT_TRUE(closed.ok);
  auto gone = call(id++, "updater.download_and_install", Json{{"rid", rid}});
  EXPECT_EQ(gone.value, "unknown update resource");
}

// A normal user running a program it may not write (the package manager's): the check still
// answers with the offer; the installation fails before the package is asked for, and the file
// stays as it was.
TEST_F(UpdatePluginTest, AProgramTheUserMayNotWriteIsNotUpdated) {
  offer("1.0.2", kNewProgram, "version:1.0.2");
  // The user reaches the test CA and the program, and may write neither.
  TempDir readable;
  share_ca(readable);
  ASSERT_EQ(::chmod(program_.c_str(), 0555), 0);
  ASSERT_EQ(::chmod(install_dir_.path().c_str(), 0555), 0);

  // 0: as expected; 1: no offer; 2: the installation did not fail; 3: it reported progress or
  // an installation.
  int outcome = testing::run_as_normal_user([&] {
    auto checked = call(1, "updater.check", Json::object());
    if (!checked.ok || !checked.value.is_object() || checked.value["version"] != "1.0.2") return 1;
    auto installed = call(2, "updater.download_and_install",
                          Json{{"rid", checked.value["rid"]}, {"onEvent", {{"__channel__", 3}}}});
    if (installed.ok) return 2;
    for (const auto& entry : host_->entries())
      if (entry.kind != RecordingHost::Entry::kReply) return 3;
    return 0;
  });
  ::chmod(install_dir_.path().c_str(), 0755);
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(read_file(program_), original_);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(install_dir_.path()), {}), 1);
  std::string requests = read_file(served_.path() / "requests.log");
  EXPECT_NE(requests.find("/updates/linux/"), std::string::npos) << requests;
  EXPECT_EQ(requests.find("/package-1.0.2"), std::string::npos) << "the package was downloaded";
}

}  // namespace
}  // namespace lumora::platform

namespace lumora::platform {
namespace {

// The page shows one text for every failure; the log says which it was, and the diagnostics
// report, made from the log, says so too. What the endpoint's address carries stays out.
TEST_F(UpdatePluginTest, EveryFailureIsLoggedWithItsReasonAndReachesTheReport) {
  auto folder = served_.path() / "updates" / "linux" / std::string(update::host_arch());
  std::filesystem::create_directories(folder);
  write_file(folder / "1.0.1.status", "500");
  const std::string nowhere = "https://127.0.0.1:" + std::to_string(testnet::free_loopback_port());
  struct Case {
    const char* what;
    std::function<void(update::UpdaterSettings&)> change;
    std::string reason;  // what the log line goes on with
  };
  const Case cases[] = {
      {"a build without a key", [](auto& s) { s.pubkey.clear(); }, "no update key is configured"},
      {"a build without an endpoint", [](auto& s) { s.endpoints.clear(); },
       "no update endpoint is configured"},
      {"the endpoint's failure", [](auto&) {}, "the update endpoint answered with status 500"},
      {"no server there",
       [&](auto& s) {
         s.endpoints = {nowhere + "/updates/{{current_version}}?password=hunter2&token=t0k3n"};
       },
       ""},
  };
  std::uint64_t id = 1;
  for (const auto& c : cases) {
    update::UpdaterSettings changed = settings();
    c.change(changed);
    plugin_ = std::make_unique<UpdatePlugin>(std::move(changed), host_, log_);
    auto checked = call(id, "updater.check", Json::object());
    EXPECT_FALSE(checked.ok) << c.what;
    const std::string line = "update check failed: " + c.reason;
    EXPECT_NE(read_file(data_.path() / "lumoracast.log").find(line), std::string::npos)
        << c.what << ":\n"
        << read_file(data_.path() / "lumoracast.log");
    auto report = diag::export_diagnostics(log_, data_.path(), "");
    ASSERT_TRUE(report.ok()) << report.error();
    std::string text = read_file(*report);
    EXPECT_NE(text.find(line), std::string::npos) << c.what << ":\n" << text;
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_EQ(text.find("t0k3n"), std::string::npos) << text;
    ++id;
  }
  // An unreachable server's own words follow: the line does not end at the colon.
  std::string log = read_file(data_.path() / "lumoracast.log");
  EXPECT_EQ(log.find("update check failed: \n"), std::string::npos) << log;
}

// A program file dpkg's lists name is the package manager's, whoever runs the program: root
// may write it, and still the installation fails before the package is asked for, the file
// stays, and the log says why.
TEST_F(UpdatePluginTest, AProgramFileThePackageManagerInstalledIsNotUpdatedEvenByRoot) {
  offer("1.0.2", kNewProgram, "version:1.0.2");
  std::filesystem::create_directories(dpkg_.path() / "info");
  write_file(dpkg_.path() / "info" / "lumoracast.list",
             "/.\n/usr\n/usr/bin\n" + program_.string() + "\n");
  const std::uint64_t rid = checked_rid(1);
  auto installed = call(2, "updater.download_and_install", Json{{"rid", rid}});
  EXPECT_FALSE(installed.ok);
  EXPECT_NE(installed.value.get<std::string>().find("belongs to the package lumoracast"),
            std::string::npos)
      << installed.value.dump();
  EXPECT_EQ(read_file(program_), original_);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(install_dir_.path()), {}), 1);
  std::string requests = read_file(served_.path() / "requests.log");
  EXPECT_EQ(requests.find("/package-1.0.2"), std::string::npos) << "the package was downloaded";
  for (const auto& entry : host_->entries())
    EXPECT_NE(entry.kind, RecordingHost::Entry::kEvent) << "no installation to tell of";
  std::string log = read_file(data_.path() / "lumoracast.log");
  EXPECT_NE(log.find("update installation failed: the program file " + program_.string() +
                     " belongs to the package lumoracast"),
            std::string::npos)
      << log;
}

// A list or the diversions of dpkg's database that cannot be read (a folder of that name, a read
// that fails, a pipe, a device, a file past its bounds) refuse the installation before the
// download, with the reason in the log; the program goes on.
TEST_F(UpdatePluginTest, AnUnreadablePackageDatabaseRefusesTheInstallation) {
  offer("1.0.2", kNewProgram, "version:1.0.2");
  const std::filesystem::path info = dpkg_.path() / "info";
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string reason;
  };
  const Case cases[] = {
      {"a folder named as a list",
       [&] { std::filesystem::create_directories(info / "broken.list"); },
       (info / "broken.list").string() + " cannot be read: Is a directory"},
      {"a list whose read fails",
       [&] { std::filesystem::create_symlink("/proc/self/mem", info / "broken.list"); },
       (info / "broken.list").string() + " cannot be read: Input/output error"},
      {"a folder named as the diversions",
       [&] { std::filesystem::create_directories(dpkg_.path() / "diversions"); },
       (dpkg_.path() / "diversions").string() + " cannot be read: Is a directory"},
      // Never waited on, nor read without end: the installation is refused at once.
      {"a pipe named as a list",
       [&] { ASSERT_EQ(::mkfifo((info / "waits.list").c_str(), 0644), 0); },
       (info / "waits.list").string() + " cannot be read: a named pipe, not a regular file"},
      {"the diversions as a link to a device",
       [&] { std::filesystem::create_symlink("/dev/zero", dpkg_.path() / "diversions"); },
       (dpkg_.path() / "diversions").string() + " cannot be read: a device, not a regular file"},
      {"a list of one line of 100 MiB",
       [&] {
         std::ofstream out(info / "huge.list", std::ios::binary);
         const std::string block(size_t{1024} * 1024, 'x');
         for (int i = 0; i < 100; ++i)
           out.write(block.data(), static_cast<std::streamsize>(block.size()));
       },
       (info / "huge.list").string() + " cannot be read: larger than 64 MiB"},
      {"diversions of 64 MiB of empty lines",
       [&] {
         std::ofstream out(dpkg_.path() / "diversions", std::ios::binary);
         const std::string block(size_t{1024} * 1024, '\n');
         for (int i = 0; i < 64; ++i)
           out.write(block.data(), static_cast<std::streamsize>(block.size()));
       },
       (dpkg_.path() / "diversions").string() + " cannot be read: larger than 1 MiB"},
  };
  std::uint64_t id = 1;
  for (const auto& c : cases) {
    std::filesystem::remove_all(dpkg_.path());
    std::filesystem::create_directories(info);
    write_file(info / "other.list", "/.\n/usr\n/usr/bin/other\n");
    c.make();
    const std::uint64_t rid = checked_rid(id++);
    auto installed = call(id++, "updater.download_and_install", Json{{"rid", rid}});
    EXPECT_FALSE(installed.ok) << c.what;
    std::string log = read_file(data_.path() / "lumoracast.log");
    EXPECT_NE(log.find("update installation failed: the package database file " + c.reason),
              std::string::npos)
        << c.what << ":\n"
        << log;
    EXPECT_EQ(read_file(program_), original_) << c.what;
  }
  std::string requests = read_file(served_.path() / "requests.log");
  EXPECT_EQ(requests.find("/package-1.0.2"), std::string::npos) << "the package was downloaded";
}

// Whatever fails inside the work, a throw included, fails that call alone: it is answered and
// logged, and the plugin takes the next one.
TEST_F(UpdatePluginTest, AThrowInTheWorkFailsOnlyItsCall) {
  offer("1.0.2", kNewProgram, "version:1.0.2");
  {
    plugin_ = std::make_unique<UpdatePlugin>(
        settings(), std::make_shared<FailingHost>(host_, FailingHost::Fails::kFirstReply), log_);
    auto checked = call(1, "updater.check", Json::object());
    EXPECT_FALSE(checked.ok);
    EXPECT_EQ(checked.value, "unexpected error: the answer cannot be sent");
    EXPECT_NE(read_file(data_.path() / "lumoracast.log")
                  .find("update check failed: unexpected error: the answer cannot be sent"),
              std::string::npos);
    auto again = call(2, "updater.check", Json::object());
    EXPECT_TRUE(again.ok) << again.value.dump();
  }
  {
    // The progress goes out from inside the download; the program file stays.
    plugin_ = std::make_unique<UpdatePlugin>(
        settings(), std::make_shared<FailingHost>(host_, FailingHost::Fails::kChannel), log_);
    const std::uint64_t rid = checked_rid(3);
    auto installed = call(4, "updater.download_and_install",
                          Json{{"rid", rid}, {"onEvent", {{"__channel__", 7}}}});
    EXPECT_FALSE(installed.ok);
    EXPECT_NE(installed.value.get<std::string>().find("the channel cannot be sent"),
              std::string::npos)
        << installed.value.dump();
    EXPECT_EQ(read_file(program_), original_);
    auto without_channel = call(5, "updater.download_and_install", Json{{"rid", rid}});
    EXPECT_TRUE(without_channel.ok) << without_channel.value.dump();
    EXPECT_EQ(read_file(program_), kNewProgram);
  }
}

// No thread to be had for the work (the user's limit of processes reached): the call fails with
// the reason, logged; a download or an installation that could not start leaves the plugin free
// for the next one.
TEST_F(UpdatePluginTest, AThreadThatCannotStartFailsItsCallAndFreesThePlugin) {
  offer("1.0.2", kNewProgram, "version:1.0.2");
  TempDir readable;
  share_ca(readable);

  // 0: as expected; 1: no offer; 2: the limit could not be set; 3: a call without a thread did
  // not fail with the reason; 4: the plugin was not free afterwards.
  int outcome = testing::run_as_normal_user([&] {
    const std::uint64_t rid = checked_rid(1);
    if (rid == 0) return 1;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NPROC, &limit) != 0) return 2;
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = 1;  // this process alone: no further thread
    if (::setrlimit(RLIMIT_NPROC, &limit) != 0) return 2;
    std::vector<RecordingHost::Entry> failed = {
        call(2, "updater.check", Json::object()),
        call(3, "updater.download", Json{{"rid", rid}}),
        call(4, "updater.download_and_install", Json{{"rid", rid}}),
    };
    limit.rlim_cur = before;
    if (::setrlimit(RLIMIT_NPROC, &limit) != 0) return 2;
    for (const auto& reply : failed) {
      if (reply.ok || !reply.value.is_string() ||
          !reply.value.get<std::string>().starts_with("no thread for the work: "))
        return 3;
    }
    return call(5, "updater.download", Json{{"rid", rid}}).ok ? 0 : 4;
  });
  EXPECT_EQ(outcome, 0);
  std::string log = read_file(data_.path() / "lumoracast.log");
  for (const char* what : {"update check", "update download", "update installation"})
    EXPECT_NE(log.find(std::string(what) + " failed: no thread for the work: "), std::string::npos)
        << what << ":\n"
        << log;
  EXPECT_EQ(read_file(program_), original_);
}

}  // namespace
}  // namespace lumora::platform
