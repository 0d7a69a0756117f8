/*
 * Follows a call from its name to its reply. find_command looks the name up in the command table,
 * dispatch_command takes the call over and returns whether the name was known, and the outcome
 * arrives separately through the resolver. The tests move the call away but keep the shared
 * resolver, asking now() where the reply must already be there and wait() where a task delivers
 * it. They also fix the order of errors: unknown name first, then arguments, then missing state.
 */
#include "commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include <set>

#include "commands/recording_call.hpp"

namespace lumora::commands {
namespace {

using testing::make_call;
using testing::TestApp;

TEST(CommandTable, NamesAreUniqueAndOfSelectableLength) {
  std::set<std::string_view> seen;
  for (const CommandEntry& entry : command_table()) {
    EXPECT_GE(entry.name.size(), kMinCommandNameBytes) << entry.name;
    EXPECT_LE(entry.name.size(), kMaxCommandNameBytes) << entry.name;
    // insert() reports false in second when the name is in the set already.
    EXPECT_TRUE(seen.insert(entry.name).second) << entry.name << " twice";
    // Compares addresses: the lookup has to lead back to this very entry of the table, not to one
    // that merely has an equal name.
    EXPECT_EQ(find_command(entry.name), &entry);
  }
}

TEST(CommandTable, SelectsByExactBytes) {
  struct Case {
    // A std::string, so that a row can carry a null byte: the last one is the 10 bytes of
    // cancel_add plus one null, 11 in all, and must not match the shorter name.
    std::string name;
    bool known;
  } cases[] = {
      {"list_playlists", true},
      {"cancel_add", true},
      {"list_favorite_channels", true},
      {"List_playlists", false},
      {"list_playlists ", false},
      {" list_playlists", false},
      {"list_playlist", false},
      {"Stop", false},
      {"stop ", false},
      {"", false},
      {"abc", false},
      {"list_favorite_channelsX", false},
      {std::string("cancel_add\0", 11), false},
  };
  for (const Case& c : cases) EXPECT_EQ(find_command(c.name) != nullptr, c.known) << c.name;
}

TEST(Dispatcher, UnknownNameIsRejectedAsSentBeforeDispatchReturns) {
  TestApp t;
  for (std::string name : {"Stop", "stop ", "nope", "CANCEL_ADD"}) {
    auto call = make_call(name, Json::object());
    // False means only that the name is unknown. The call has been answered all the same, so the
    // caller must not reply again.
    EXPECT_FALSE(dispatch_command(t.app(), std::move(call.call)));
    auto reply = call.resolver->now();  // replied by the dispatcher itself, at once
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(reply->error(), "Command " + name + " not found");
    EXPECT_EQ(call.resolver->deliveries(), 1);
  }
  // A transport without an application state rejects the same way.
  auto early = make_call("list_playlists", Json::object());
  // Takes no application state and looks nothing up: even list_playlists, a known name, is
  // answered as not found.
  reject_unknown_command(early.call);
  ASSERT_TRUE(early.resolver->now().has_value());
  EXPECT_EQ(early.resolver->now()->error(), "Command list_playlists not found");
}

TEST(Dispatcher, AnArgumentTheTransportCouldNotReadIsItsArgumentError) {
  TestApp t;
  // Both arguments are fine as they stand, a null limit being an absent one, so the error below
  // can only come from the mark set next.
  auto call = make_call("list_channels", Json::parse(R"({"contentType":"live","limit":null})"));
  call.call.unreadable_arg = "limit";
  // True although the call fails: the return value speaks of the name, not of the outcome.
  EXPECT_TRUE(dispatch_command(t.app(), std::move(call.call)));
  auto reply = call.resolver->now();  // at once: nothing runs
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->error(),
            "invalid args `limit` for command `list_channels`: number out of range");
  // A synchronous command does not run either.
  auto running = t.app().import_cancels.take(std::nullopt);
  auto cancel = make_call("cancel_add", Json::object());
  // The body has no member x; the mark alone is enough to stop the call.
  cancel.call.unreadable_arg = "x";
  EXPECT_TRUE(dispatch_command(t.app(), std::move(cancel.call)));
  EXPECT_EQ(cancel.resolver->now()->error(),
            "invalid args `x` for command `cancel_add`: number out of range");
  // The token would be cancelled had cancel_add run, as the next test shows.
  EXPECT_FALSE(running.cancelled());
  // An unknown name is still the first error.
  auto unknown = make_call("nope", Json::object());
  unknown.call.unreadable_arg = "x";
  EXPECT_FALSE(dispatch_command(t.app(), std::move(unknown.call)));
  EXPECT_EQ(unknown.resolver->now()->error(), "Command nope not found");
}

TEST(Dispatcher, SynchronousCommandsReplyBeforeDispatchReturns) {
  TestApp t;
  t.app().log_path = t.folder() / "lumoracast.log";
  // Stands for an add in progress, giving cancel_add something to cancel.
  auto running = t.app().import_cancels.take(std::nullopt);
  auto cancel = make_call("cancel_add", Json::object());
  ASSERT_TRUE(dispatch_command(t.app(), std::move(cancel.call)));
  // now() does not wait, so a reply delivered later by a task would fail here.
  ASSERT_TRUE(cancel.resolver->now().has_value());
  EXPECT_EQ(cancel.resolver->now()->json, "null");
  EXPECT_TRUE(running.cancelled());
}

TEST(Dispatcher, TaskCommandsReplyFromTheirTask) {
  TestApp t;
  // A write: reads run on the read connection, which holding the writer does not stop.
  auto call = make_call("clear_history", Json::object());
  // Hold the connection so the job cannot finish before dispatch has returned.
  std::optional<testing::Reply> early;
  // The job needs the connection that this lambda holds, so it cannot finish before the lambda
  // returns. The reply has to be sampled inside: after the lock is released the job may already
  // have answered.
  bool handled = t.app().db->with_db([&](store::Database&) {
    bool known = dispatch_command(t.app(), std::move(call.call));
    early = call.resolver->now();
    return known;
  });
  EXPECT_TRUE(handled);
  EXPECT_FALSE(early.has_value());
  auto reply = call.resolver->wait();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->json, "null");
}

TEST(Dispatcher, StoreCommandWithoutDbStateRepliesTheMissingStateError) {
  TestApp t;
  // From here on exec() and query_text() of TestApp cannot be used, as both go through db.
  t.app().db.reset();
  auto call = make_call("list_channels", Json::parse(R"({"contentType":"live"})"));
  ASSERT_TRUE(dispatch_command(t.app(), std::move(call.call)));
  auto reply = call.resolver->wait();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->error(), "state not managed for field `db` on command `list_channels`");
  // Arguments come first: a bad one is reported before the missing state.
  auto bad = make_call("list_channels", Json::object());
  // The state is still missing, so both errors apply to this call and the reply shows which one
  // wins.
  ASSERT_TRUE(dispatch_command(t.app(), std::move(bad.call)));
  EXPECT_EQ(bad.resolver->wait()->error(),
            "invalid args `contentType` for command `list_channels`: missing required key");
}

}  // namespace
}  // namespace lumora::commands
