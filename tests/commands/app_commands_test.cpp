// The application commands through the real dispatcher: export_diagnostics makes its report
// on the blocking pool, never on the calling thread.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "commands/recording_call.hpp"
#include "diag/log.hpp"

namespace lumora::commands {
namespace {

using testing::make_call;
using testing::Reply;
using testing::TestApp;

// Both sources of text go through the mask, the log file and the page's own text. The mask runs to
// the end of the line, not to the next blank: " here" and " y" vanish with the secrets.
TEST(ExportDiagnosticsCommand, RepliesThePathOfTheMaskedReport) {
  TestApp t;
  diag::Logger log;
  // The log is set up before the write, so the line lands in the file that the report reads.
  diag::setup_log(log, t.folder());
  log.write("backend says passwd=s3cret here");
  t.app().log = &log;

  Reply reply = t.call("export_diagnostics", Json::parse(R"({"frontend":"ui password=x y"})"));
  ASSERT_TRUE(reply.ok) << reply.json;
  std::string path = (t.folder() / "diagnostics.txt").string();
  EXPECT_EQ(Json::parse(reply.json).get<std::string>(), path);
  std::string report = testing::read_file(path);
  EXPECT_NE(report.find(" backend says passwd=***\n"), std::string::npos) << report;
  EXPECT_TRUE(report.ends_with("--- ui log ---\nui password=***\n")) << report;
  EXPECT_EQ(report.find("s3cret"), std::string::npos);

  // A number where text is expected is an error reply that names both the argument and the
  // command.
  Reply bad = t.call("export_diagnostics", Json::parse(R"({"frontend":5})"));
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error().find("invalid args `frontend` for command `export_diagnostics`"),
            std::string::npos)
      << bad.json;

  // With its folder missing the report can't be written, and the reply carries the system's own
  // error text.
  t.app().data_folder = t.folder() / "gone";
  Reply failed = t.call("export_diagnostics", Json::parse(R"({"frontend":"ui"})"));
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error(), "No such file or directory");
}

TEST(ExportDiagnosticsCommand, DispatchReturnsWhileTheReportIsStillBeingMade) {
  TestApp t;
  // A pipe in place of the log: reading its tail cannot start until the test opens it.
  std::string log_path = (t.folder() / "lumoracast.log").string();
  ASSERT_EQ(::mkfifo(log_path.c_str(), 0600), 0);
  diag::Logger log;
  log.set_path(log_path);
  t.app().log = &log;

  auto call = make_call("export_diagnostics", Json::parse(R"({"frontend":"page text"})"));
  // Kept apart because the call itself is moved into the dispatcher on the other thread.
  auto resolver = call.resolver;
  std::promise<void> dispatched;
  // Dispatch gets its own thread so that, if it did block on the pipe, the test could still time
  // out, open the pipe and go on.
  std::thread caller([&] {
    EXPECT_TRUE(dispatch_command(t.app(), std::move(call.call)));
    dispatched.set_value();
  });
  // A guard against a hang only: dispatch returns at once when the work runs elsewhere.
  bool returned =
      dispatched.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "dispatch waited for the report";
  // The pipe has no writer yet, so a reply at this point could not have come from a finished
  // report.
  EXPECT_FALSE(resolver->now().has_value()) << "replied before the log was read";

  // Opening for writing waits until the report's reader has the pipe open, so both sides meet
  // here. Closing at once gives the reader an end of file, that is, an empty log.
  int fd = ::open(log_path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // Joined only after the pipe was opened; earlier, a dispatch stuck on the pipe would hang the
  // test here.
  caller.join();

  // The reply comes from another thread, so it has to be waited for. An empty log still gives a
  // full report ending in the page's text.
  auto reply = resolver->wait();
  ASSERT_TRUE(reply.has_value());
  ASSERT_TRUE(reply->ok) << reply->json;
  std::string path = (t.folder() / "diagnostics.txt").string();
  EXPECT_EQ(Json::parse(reply->json).get<std::string>(), path);
  EXPECT_TRUE(testing::read_file(path).ends_with("--- ui log ---\npage text\n"));
}

}  // namespace
}  // namespace lumora::commands
