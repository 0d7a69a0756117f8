// The whole update against the loopback HTTPS endpoint with a test CA and a key made at test
// time: only a package signed with the configured key for the offered, newer version is
// installed; after every refusal the program file is byte for byte what it was.
#include "update/updater.hpp"

#include <gtest/gtest.h>

#include "net/http_client.hpp"
#include "support/files.hpp"
#include "update/install.hpp"
#include "update/update_fixtures.hpp"

namespace lumora::update {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
using testupdate::base64;
using testupdate::SigningKey;
using testupdate::UpdateServer;

// SetUp unsets both spellings of each, so a proxy in the developer's environment cannot come
// between the tests and the loopback server; they stay unset for the rest of the process.
const char* const kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                       "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
// The 34 bytes of script are padded to 200,034, so the new program cannot be mistaken for the
// original and has a size worth reporting progress on.
const std::string kNewProgram = "#!/bin/sh\necho 'Lumoracast 1.0.2'\n" + std::string(200'000, 'x');

// What the download reported.
struct Reported {
  int started = 0;
  // Optional, so a download that gives no length stays distinct from one that gives zero.
  std::optional<std::uint64_t> content_length;
  std::uint64_t chunk_bytes = 0;
  int chunks = 0;
  int finished = 0;

  // The callbacks hold this pointer, so the object must outlive the download and must not move
  // meanwhile. The counters add up when one object serves several downloads.
  DownloadEvents events() {
    return DownloadEvents{[this](std::optional<std::uint64_t> length) {
                            ++started;
                            content_length = length;
                          },
                          [this](std::uint64_t length) {
                            ++chunks;
                            chunk_bytes += length;
                          },
                          [this] { ++finished; }};
  }
};

// Each test gets its own keys, folders and server, and drives the updater through settings_, which
// SetUp points at them. Tests vary one thing at a time: the offer, the settings, the proxy or
// dpkg's lists.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kProxyVariables) unsetenv(name);
    // A failed assertion here ends SetUp, and GoogleTest then skips the test body but still runs
    // TearDown.
    ASSERT_TRUE(key_.ready() && other_key_.ready()) << "minisign -G failed";
    ASSERT_TRUE(server_.ready()) << "the update server did not start";
    // Must follow the ready check: the CA's path is known only once the server has written its
    // first line.
    net::set_extra_ca_file(server_.ca_file());
    // The program file: a copy of a real program, in a folder of its own.
    program_ = install_dir_.path() / "lumoracast";
    std::filesystem::copy_file("/bin/true", program_);
    original_ = read_file(program_);
    ASSERT_FALSE(original_.empty());

    // The updater fills in the placeholders. With current_version 1.0.1 the path ends in
    // /updates/linux/<arch>/1.0.1, which is where endpoint_file() puts the answer.
    settings_.endpoints = {server_.base() + "/updates/{{target}}/{{arch}}/{{current_version}}"};
    settings_.pubkey = key_.encoded_public_key();
    settings_.current_version = "1.0.1";
    settings_.program_file = program_;
    // A pointer, not a copy: a test that changes proxy_ later changes what the next request uses.
    settings_.proxy = &proxy_;
    settings_.dpkg_folder = dpkg_.path();  // no package lists: the copy is the tests' own
  }
  // The extra CA is set outside settings_, so it would outlast this fixture and its server if it
  // were not cleared.
  void TearDown() override { net::set_extra_ca_file(""); }

  // The path the endpoint is asked for, in the server's folder.
  std::filesystem::path endpoint_file() const {
    // The folders are created on the way, so callers can write the returned file at once. The file
    // name repeats settings_.current_version; change the two together.
    auto folder = served_.path() / "updates" / "linux" / std::string(host_arch());
    std::filesystem::create_directories(folder);
    return folder / "1.0.1";
  }

  // Serves package under /pkg/<name> and the endpoint's offer of version for it.
  void offer(const std::string& version, const std::string& name, const std::string& package,
             const std::string& signature, const std::string& url_prefix = "") {
    // The signature comes in as minisign's text and is Base64-encoded for the answer. A url_prefix
    // changes only the offered URL: "/cut" gives /cut/pkg/<name>, while the file still lies in
    // pkg. A second offer replaces the first, since both write the same endpoint file.
    std::filesystem::create_directories(served_.path() / "pkg");
    write_file(served_.path() / "pkg" / name, package);
    Json answer{{"version", version},
                {"notes", "Mejoras"},
                {"pub_date", "2025-06-01T00:00:00Z"},
                {"url", server_.base() + url_prefix + "/pkg/" + name},
                {"signature", base64(signature)}};
    write_file(endpoint_file(), answer.dump());
  }

  // check, then download, then install, as the page's download-and-install does.
  Status update(Reported& reported) {
    // The outer test is for a failed check, the inner one for a check that found nothing newer.
    // The prefixes on the errors let a test tell which stage refused; an installation error comes
    // back without one.
    auto offered = check_for_update(settings_, {});
    if (!offered) return Err("check: " + offered.error());
    if (!*offered) return Err("check: no update");
    auto package = download_package(settings_, **offered, {}, reported.events());
    if (!package) return Err("download: " + package.error());
    return install_package(settings_, *package);
  }

  // Besides comparing the bytes it lists the folder, so a temporary file left by a refused
  // installation fails the test even when the program is intact.
  void expect_program_untouched(const std::string& what) {
    EXPECT_EQ(read_file(program_), original_) << what;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(install_dir_.path()))
      names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"lumoracast"}) << what << ": nothing left beside it";
  }

  SigningKey key_;
  // Its public half is never configured, so its signatures are well formed but made by the wrong
  // key.
  SigningKey other_key_;
  TempDir served_;
  TempDir install_dir_;
  TempDir dpkg_;
  // Declared after served_, whose path it needs when built; being destroyed in reverse order, the
  // server is also gone before the folder object is.
  UpdateServer server_{served_.path()};
  proxy::ProxyState proxy_;
  UpdaterSettings settings_;
  std::filesystem::path program_;
  std::string original_;
};

// The steps are called one by one rather than through update(), so the program file can be
// examined between the download and the installation.
TEST_F(UpdaterTest, ASignedNewerPackageIsInstalled) {
  offer("1.0.2", "good", kNewProgram, key_.sign(kNewProgram, "version:1.0.2\tfile:lumoracast"));
  auto offered = check_for_update(settings_, {});
  ASSERT_TRUE(offered.ok()) << offered.error();
  ASSERT_TRUE(offered->has_value());
  EXPECT_EQ((*offered)->version, "1.0.2");
  EXPECT_EQ((*offered)->current_version, "1.0.1");
  EXPECT_EQ((*offered)->notes, "Mejoras");
  EXPECT_EQ((*offered)->date, "2025-06-01T00:00:00Z");

  Reported reported;
  auto package = download_package(settings_, **offered, {}, reported.events());
  ASSERT_TRUE(package.ok()) << package.error();
  EXPECT_EQ(package->version(), "1.0.2");
  EXPECT_EQ(read_file(program_), original_) << "nothing is written before the installation";
  ASSERT_TRUE(install_package(settings_, *package).ok());
  EXPECT_EQ(read_file(program_), kNewProgram);
  // The downloaded bytes carry no file mode, so the installation has to leave the owner's execute
  // bit set for the program to start again.
  EXPECT_TRUE((std::filesystem::status(program_).permissions() &
               std::filesystem::perms::owner_exec) != std::filesystem::perms::none);

  EXPECT_EQ(reported.started, 1);
  EXPECT_EQ(reported.content_length, kNewProgram.size());
  // How the transfer is split is up to the network, so only the sum of the chunks is compared
  // exactly.
  EXPECT_GE(reported.chunks, 1);
  EXPECT_EQ(reported.chunk_bytes, kNewProgram.size());
  EXPECT_EQ(reported.finished, 1);
}

TEST_F(UpdaterTest, EveryBadPackageIsRefusedAndTheProgramStaysAsItWas) {
  std::string altered = kNewProgram;
  // Byte 20 is the "r" of "Lumoracast" in the echo line. The length stays the same, so only the
  // signature can reveal the change.
  altered[20] = 'X';
  std::string good_signature = key_.sign(kNewProgram, "version:1.0.2\tfile:lumoracast");
  std::string tampered = good_signature;
  // 13 is the length of "version:1.0.2". Only the trusted comment changes, and its case offers
  // 1.0.3 to agree with it, so the version comparison cannot be what refuses it. If signing had
  // failed, the text would be empty and replace would throw.
  tampered.replace(tampered.find("version:1.0.2"), 13, "version:1.0.3");

  struct Case {
    const char* what;
    std::string offered_version;
    std::string package;
    std::string signature;
    std::string url_prefix;
  };
  // In the two cases with old versions the endpoint still offers 1.0.2, so the check passes and
  // the version inside the signature must decide.
  const Case cases[] = {
      {"a bad signature (package altered after signing)", "1.0.2", altered, good_signature, ""},
      {"signed with another key (wrong key id)", "1.0.2", kNewProgram,
       other_key_.sign(kNewProgram, "version:1.0.2"), ""},
      {"a tampered trusted comment", "1.0.3", kNewProgram, tampered, ""},
      {"an older version in a valid signature", "1.0.2", kNewProgram,
       key_.sign(kNewProgram, "version:1.0.0"), ""},
      {"the running version in a valid signature", "1.0.2", kNewProgram,
       key_.sign(kNewProgram, "version:1.0.1"), ""},
      {"a signature naming no version", "1.0.2", kNewProgram,
       key_.sign(kNewProgram, "timestamp:1\tfile:lumoracast"), ""},
      {"a legacy signature", "1.0.2", kNewProgram, key_.sign(kNewProgram, "version:1.0.2", true),
       ""},
      {"a body cut short", "1.0.2", kNewProgram, good_signature, "/cut"},
      {"a redirect to plain HTTP", "1.0.2", kNewProgram, good_signature, "/to-http"},
  };
  for (const auto& c : cases) {
    offer(c.offered_version, "package", c.package, c.signature, c.url_prefix);
    Reported reported;
    Status result = update(reported);
    EXPECT_FALSE(result.ok()) << c.what;
    if (!result.ok()) {
      // The prefix shows that the check accepted the offer and that the refusal came before
      // install_package was called.
      EXPECT_TRUE(result.error().starts_with("download:")) << result.error();
    }
    expect_program_untouched(c.what);
  }

  // The package that is not there.
  offer("1.0.2", "package", kNewProgram, good_signature);
  // Removed after offer() so that the endpoint still announces a package whose URL leads nowhere.
  std::filesystem::remove(served_.path() / "pkg" / "package");
  Reported reported;
  EXPECT_FALSE(update(reported).ok());
  expect_program_untouched("a package that is not found");

  // And the good one after all of them.
  offer("1.0.2", "package", kNewProgram, good_signature);
  // Success with the same fixture shows that the refusals came from the packages, not from a
  // broken setup, and that they do not block a later update.
  Status installed = update(reported);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(read_file(program_), kNewProgram);
}

TEST_F(UpdaterTest, NoUpdateAndUnusableEndpoints) {
  // No content: no update.
  write_file(endpoint_file(), "");
  // 204 is HTTP's No Content. The status file is removed before the next offer, which needs an
  // ordinary reply.
  write_file(endpoint_file().string() + ".status", "204");
  auto none = check_for_update(settings_, {});
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(none->has_value());
  // The running version offered: no update either.
  std::filesystem::remove(endpoint_file().string() + ".status");
  // The package is validly signed, but 1.0.1 is not newer than 1.0.1. That is a successful check
  // with an empty result, not an error.
  offer("1.0.1", "same", kNewProgram, key_.sign(kNewProgram, "version:1.0.1"));
  none = check_for_update(settings_, {});
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(none->has_value());

  // The first endpoint that answers is taken.
  offer("1.0.2", "good", kNewProgram, key_.sign(kNewProgram, "version:1.0.2"));
  // The served folder holds nothing by this name, so the check has to move on to the second
  // endpoint.
  settings_.endpoints.insert(settings_.endpoints.begin(), server_.base() + "/nowhere");
  auto offered = check_for_update(settings_, {});
  ASSERT_TRUE(offered.ok()) << offered.error();
  EXPECT_TRUE(offered->has_value());

  // The variants are copies, so settings_ keeps working endpoints and its key for the last check.
  UpdaterSettings unreachable = settings_;
  unreachable.endpoints = {"https://127.0.0.1:" + std::to_string(testnet::free_loopback_port()) +
                           "/updates/{{target}}/{{arch}}/{{current_version}}"};
  EXPECT_FALSE(check_for_update(unreachable, {}).ok());
  UpdaterSettings plain = settings_;
  plain.endpoints = {"http://127.0.0.1:1/updates/{{target}}/{{arch}}/{{current_version}}"};
  EXPECT_FALSE(check_for_update(plain, {}).ok());
  UpdaterSettings keyless = settings_;
  // The endpoints are the ones that just answered; without a key the check itself fails, before
  // any download.
  keyless.pubkey.clear();
  EXPECT_FALSE(check_for_update(keyless, {}).ok());
  // A certificate the system does not trust, without the test CA.
  net::set_extra_ca_file("");
  // These settings succeeded above, so the missing CA is the only difference.
  EXPECT_FALSE(check_for_update(settings_, {}).ok());
  expect_program_untouched("after the checks");
}

TEST_F(UpdaterTest, RequestsGoThroughTheProxyInUse) {
  offer("1.0.2", "good", kNewProgram, key_.sign(kNewProgram, "version:1.0.2"));
  // A proxy that is not there: the check cannot go around it.
  proxy::set_proxy_config(
      proxy_,
      proxy::ProxyConfig{
          true, "http", "127.0.0.1", static_cast<uint16_t>(testnet::free_loopback_port()), {}, {}});
  // The update server can be reached directly, so a success here would mean that the proxy had
  // been bypassed.
  EXPECT_FALSE(check_for_update(settings_, {}).ok());

  testnet::Tinyproxy tinyproxy;
  // Skipping only here keeps the check above running on machines without tinyproxy.
  if (!tinyproxy.ready()) GTEST_SKIP() << "tinyproxy is not available";
  proxy::set_proxy_config(proxy_,
                          proxy::ProxyConfig{true, "http", "127.0.0.1", tinyproxy.port(), {}, {}});
  Reported reported;
  Status installed = update(reported);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(read_file(program_), kNewProgram);
}

// A program file that dpkg's lists name is the package manager's, even for a user who may write
// it (root): the check refuses it, and so does the installation of a verified package.
TEST_F(UpdaterTest, AProgramFileThePackageManagerInstalledIsNeverReplaced) {
  // The package is fetched and verified before the dpkg list exists, so the later refusal must
  // come from install_package itself.
  offer("1.0.2", "good", kNewProgram, key_.sign(kNewProgram, "version:1.0.2"));
  auto offered = check_for_update(settings_, {});
  ASSERT_TRUE(offered.ok() && offered->has_value());
  Reported reported;
  auto package = download_package(settings_, **offered, {}, reported.events());
  ASSERT_TRUE(package.ok()) << package.error();

  std::filesystem::create_directories(dpkg_.path() / "info");
  // dpkg keeps one <package>.list for each package, with one path a line; the file's name is where
  // the "lumoracast" in the error comes from.
  write_file(dpkg_.path() / "info" / "lumoracast.list",
             "/.\n/usr\n/usr/bin\n" + program_.string() + "\n");
  ASSERT_TRUE(check_replaceable(program_).ok()) << "the file itself may be written";
  Status installable = check_installable(settings_);
  ASSERT_FALSE(installable.ok());
  EXPECT_NE(installable.error().find("belongs to the package lumoracast"), std::string::npos)
      << installable.error();
  Status installed = install_package(settings_, *package);
  ASSERT_FALSE(installed.ok());
  // Equal messages show that the installation was refused for the same reason, not for some other
  // failure.
  EXPECT_EQ(installed.error(), installable.error());
  expect_program_untouched("a packaged program file");
}

TEST(VerifyPackage, TheSignedVersionMustBeTheOfferedAndNewerThanTheProgramFile) {
  SigningKey key;
  ASSERT_TRUE(key.ready());
  UpdaterSettings settings;
  settings.pubkey = key.encoded_public_key();
  UpdateOffer offer;
  offer.version = "1.0.2";
  // The version stands second here, after a tab, so it must be found among the fields and not just
  // at the start.
  offer.signature = key.sign(kNewProgram, "file:lumoracast\tversion:1.0.2");
  struct Case {
    const char* current;
    bool accepted;
  };
  // The offer stays at 1.0.2 while the running version varies. 1.0.2-rc.1 precedes 1.0.2, so the
  // release counts as newer; an equal, later or unreadable running version refuses the package.
  for (const Case& c : {Case{"1.0.1", true}, Case{"1.0.2-rc.1", true}, Case{"1.0.2", false},
                        Case{"1.0.3", false}, Case{"not a version", false}}) {
    settings.current_version = c.current;
    EXPECT_EQ(verify_package(settings, offer, kNewProgram).ok(), c.accepted) << c.current;
  }
  settings.current_version = "1.0.1";
  // Both fields name the offered version, yet naming it twice is refused even without a
  // contradiction.
  offer.signature = key.sign(kNewProgram, "version:1.0.2 version:1.0.2");
  EXPECT_FALSE(verify_package(settings, offer, kNewProgram).ok()) << "two versions named";
  settings.pubkey = "";
  offer.signature = key.sign(kNewProgram, "version:1.0.2");
  EXPECT_FALSE(verify_package(settings, offer, kNewProgram).ok()) << "no key";
}

}  // namespace
}  // namespace lumora::update
