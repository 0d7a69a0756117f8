// cancel_add against imports at each of their stages. The provider stalls far longer than a test
// waits for a reply, so a cancel that only took effect with the next chunk or a time-out would
// leave the call unanswered and fail the test.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "import/import_fixture.hpp"

namespace lumora::import {
namespace {

using testing::ImportTest;
using testing::with_channel;

using CancelImport = ImportTest;

constexpr int kStallSeconds = 600;

Json stall_after(int bytes) {
  return {{"stall_after", bytes}, {"stall_for", kStallSeconds}};
}

TEST_F(CancelImport, DuringTheDownloadOfAList) {
  struct Case {
    std::string name;
    std::string target;
    Json script;       // outcomes for the list's route, or null
    bool after_bytes;  // cancel once a report with bytes came, else once the request is out
  } cases[] = {
      {"slow drip", "/m3u/sized.m3u?bytes=3000000&entries=3&drip=65536,0.2", nullptr, true},
      {"stalled body", "/m3u/sized.m3u?bytes=3000000&entries=3", {stall_after(300000)}, true},
      {"stalled head", "/m3u/list.m3u?entries=3", {{{"delay_head", kStallSeconds}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(fake().reset());
    std::string path = c.target.substr(0, c.target.find('?'));
    if (!c.script.is_null()) {
      ASSERT_TRUE(fake().script_path(path, c.script));
    }
    auto running =
        start("add_m3u_url", with_channel({{"name", "Lista"}, {"url", fake().url(c.target)}}));
    if (c.after_bytes) {
      ASSERT_TRUE(running.progress->wait_for([](const Json& m) { return m["bytes"] > 0; }));
    } else {
      wait_for_request("path:" + path);
    }
    ASSERT_TRUE(cancel().ok);
    testing::Reply reply = running.wait();
    EXPECT_EQ(reply.error(), "__add_cancelled__");
    EXPECT_EQ(t.query_text("SELECT COUNT(*) FROM playlists"), "0");
    for (const std::string& stage : running.progress->stages())
      EXPECT_EQ(stage, "lists.stageDownload");
  }
  // A cancelled import is no error: nothing is logged for it.
  EXPECT_EQ(log_text().find("add_m3u_url"), std::string::npos) << log_text();
}

// A cancel during the live or the movie section aborts the fetch in flight and nothing more is
// fetched; during the series section it has no effect.
TEST_F(CancelImport, DuringTheSectionsOfAnAccount) {
  struct Case {
    std::string list;
    std::string stage;
    bool saved;
    std::vector<std::string> stages;
  } cases[] = {
      {"get_live_streams", "lists.stageLive", false, {"lists.stageLive"}},
      {"get_vod_streams", "lists.stageMovies", false, {"lists.stageLive", "lists.stageMovies"}},
      {"get_series",
       "lists.stageSeries",
       true,
       {"lists.stageLive", "lists.stageMovies", "lists.stageSeries", "lists.stageSave"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    ASSERT_TRUE(fake().reset());
    t.exec("DELETE FROM playlists");
    // The series list is slow, not stalled: a cancel does not stop it, so it must end by itself.
    Json outcome = c.saved ? Json{{"stall_after", 100}, {"stall_for", 2}} : stall_after(100);
    ASSERT_TRUE(fake().answer(c.list, outcome));
    auto running = start("add_xtream", xtream_args());
    ASSERT_TRUE(running.progress->wait_for_stage(c.stage));
    wait_for_request(c.list);
    ASSERT_TRUE(cancel().ok);
    testing::Reply reply = running.wait();
    EXPECT_EQ(running.progress->stages(), c.stages);
    if (c.saved) {
      ASSERT_TRUE(reply.ok) << reply.json;
      EXPECT_EQ(t.query_text("SELECT COUNT(*) FROM series"), "5");
    } else {
      EXPECT_EQ(reply.error(), "__add_cancelled__");
      EXPECT_EQ(t.query_text("SELECT COUNT(*) FROM playlists"), "0");
      EXPECT_EQ(requests_of(c.list).size(), 1u);  // not retried
    }
    if (c.list == "get_live_streams") {
      EXPECT_TRUE(requests_of("get_vod_categories").empty());
    }
    if (c.list == "get_vod_streams") {
      EXPECT_TRUE(requests_of("get_series_categories").empty());
    }
  }
}

// Once "lists.stageSave" is out, the import is saved whatever the flag says.
TEST_F(CancelImport, DuringTheSave) {
  std::promise<void> release;
  std::promise<void> holding;
  // Holds the store, so the save waits for it.
  std::thread holder([&] {
    t.app().db->with_db([&](store::Database&) {
      holding.set_value();
      release.get_future().wait();
      return 0;
    });
  });
  holding.get_future().wait();
  auto running =
      start("add_m3u_url",
            with_channel({{"name", "Lista"}, {"url", fake().url("/m3u/list.m3u?entries=4")}}));
  EXPECT_TRUE(running.progress->wait_for_stage("lists.stageSave"));
  testing::TestCall cancelling = testing::make_call("cancel_add", Json::object());
  commands::dispatch_command(t.app(), std::move(cancelling.call));
  EXPECT_EQ(cancelling.resolver->wait()->json, "null");
  release.set_value();
  holder.join();
  testing::Reply reply = running.wait();
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(t.query_text("SELECT COUNT(*) FROM channels"), "4");
}

// An edit that is cancelled changes nothing, on either road.
TEST_F(CancelImport, AnEditThatIsCancelledChangesNothing) {
  ASSERT_TRUE(run("add_m3u_url",
                  with_channel({{"name", "Lista"}, {"url", fake().url("/m3u/list.m3u?entries=4")}}))
                  .ok);
  ASSERT_TRUE(run("add_xtream", xtream_args()).ok);
  const std::string before = dump();
  struct Case {
    Json args;
    std::string stage;
  } cases[] = {
      {with_channel({{"id", 1},
                     {"name", "Otra"},
                     {"url", fake().url("/m3u/sized.m3u?bytes=3000000&entries=3&stall_after=300000"
                                        "&stall_for=600")}}),
       "lists.stageDownload"},
      {with_channel({{"id", 2},
                     {"name", "Otra"},
                     {"url", fake().server()},
                     {"username", fake().user()},
                     {"password", "nueva"}}),
       "lists.stageMovies"},
  };
  ASSERT_TRUE(fake().answer("get_vod_streams", stall_after(100)));
  ASSERT_TRUE(fake().credentials(fake().user(), "nueva"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    auto running = start("update_playlist", c.args);
    ASSERT_TRUE(running.progress->wait_for_stage(c.stage));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(cancel().ok);
    EXPECT_EQ(running.wait().error(), "__add_cancelled__");
  }
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(t.backend().stored("playlist-2"), "clave-9f3k2");
}

// A cancel reaches the imports running when it is given: an add started after it runs to its
// end, and a refresh, running in the background, does not obey it.
TEST_F(CancelImport, ACancelBeforeAnAddOrDuringARefreshStopsNeither) {
  ASSERT_TRUE(cancel().ok);
  ASSERT_TRUE(cancel().ok);
  testing::Reply added =
      run("add_m3u_url",
          with_channel({{"name", "Lista"}, {"url", fake().url("/m3u/list.m3u?entries=3")}}));
  ASSERT_TRUE(added.ok) << added.json;
  EXPECT_TRUE(imports_ended());

  // A cancel given before and during a refresh's slow download.
  t.exec("UPDATE playlists SET url = '" +
         fake().url("/m3u/list.m3u?entries=5&stall_after=300&stall_for=2") + "'");
  ASSERT_TRUE(fake().reset());
  ASSERT_TRUE(cancel().ok);
  auto refreshing = start("refresh_playlist", {{"id", 1}});
  wait_for_request("path:/m3u/list.m3u");
  ASSERT_TRUE(cancel().ok);
  testing::Reply refreshed = refreshing.wait();
  ASSERT_TRUE(refreshed.ok) << refreshed.json;
  EXPECT_EQ(t.query_text("SELECT COUNT(*) FROM channels"), "5");
}

// Holds every task thread of the runtime until released, so a task dispatched meanwhile starts
// only afterwards.
class TaskThreadsHeld {
 public:
  explicit TaskThreadsHeld(app::Runtime& runtime) {
    for (int i = 0; i < app::kTaskThreads; ++i) {
      asio::post(runtime.tasks(), [this] {
        {
          std::lock_guard lock(mutex_);
          ++held_;
        }
        changed_.notify_all();
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return released_; });
        --held_;
        changed_.notify_all();
      });
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held_ == app::kTaskThreads; });
  }
  // Waits until every thread has let go of this object.
  ~TaskThreadsHeld() {
    release();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held_ == 0; });
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int held_ = 0;
  bool released_ = false;
};

// Each add and edit has its own cancel, taken when its call is dispatched: a cancel that follows
// the call reaches it before its task has started, and it is never cleared by an import that
// starts later; a cancel naming one import ends that one only.
TEST_F(CancelImport, EachImportHasItsOwnCancel) {
  const std::string quick = fake().url("/m3u/list.m3u?entries=3");
  const std::string stalled =
      fake().url("/m3u/sized.m3u?bytes=3000000&entries=3&stall_after=300000&stall_for=600");
  const std::string slow = fake().url("/m3u/list.m3u?entries=4&stall_after=300&stall_for=2");
  auto add = [&](const std::string& url, std::optional<std::string> id) {
    Json args = with_channel({{"name", "Lista"}, {"url", url}});
    if (id) args["importId"] = *id;
    return start("add_m3u_url", args);
  };
  auto cancel_id = [&](const std::string& id) {
    return t.call("cancel_add", {{"importId", id}}).ok;
  };

  {
    SCOPED_TRACE("a cancel right after the add, before its task starts");
    TaskThreadsHeld held(t.app().runtime);
    auto adding = add(quick, std::nullopt);
    ASSERT_TRUE(cancel().ok);
    held.release();
    EXPECT_EQ(adding.wait().error(), "__add_cancelled__");
  }
  {
    SCOPED_TRACE("a cancel of one add, then another add at once");
    auto first = add(stalled, std::nullopt);
    ASSERT_TRUE(first.progress->wait_for([](const Json& m) { return m["bytes"] > 0; }));
    ASSERT_TRUE(cancel().ok);
    auto second = add(quick, std::nullopt);
    EXPECT_EQ(first.wait().error(), "__add_cancelled__");
    testing::Reply saved = second.wait();
    ASSERT_TRUE(saved.ok) << saved.json;
    EXPECT_EQ(Json::parse(saved.json)["channel_count"], 3);
  }
  {
    SCOPED_TRACE("a cancel naming one of two imports");
    auto named = add(stalled, "a");
    ASSERT_TRUE(named.progress->wait_for([](const Json& m) { return m["bytes"] > 0; }));
    auto other = start("add_xtream", [&] {
      Json args = xtream_args();
      args["importId"] = "b";
      return args;
    }());
    auto edit =
        start("update_playlist",
              with_channel({{"id", 1}, {"name", "Otra"}, {"url", slow}, {"importId", "c"}}));
    ASSERT_TRUE(other.progress->wait_for_stage("lists.stageLive"));
    ASSERT_TRUE(cancel_id("a"));
    ASSERT_TRUE(cancel_id("nadie"));
    EXPECT_EQ(named.wait().error(), "__add_cancelled__");
    testing::Reply account = other.wait();
    ASSERT_TRUE(account.ok) << account.json;
    testing::Reply edited = edit.wait();
    ASSERT_TRUE(edited.ok) << edited.json;
    EXPECT_EQ(Json::parse(edited.json)["channel_count"], 4);
  }
  {
    SCOPED_TRACE("a cancel without an id ends every import running");
    auto one = add(stalled, "a");
    auto two = add(stalled, std::nullopt);
    for (auto* running : {&one, &two})
      ASSERT_TRUE(running->progress->wait_for([](const Json& m) { return m["bytes"] > 0; }));
    ASSERT_TRUE(cancel().ok);
    EXPECT_EQ(one.wait().error(), "__add_cancelled__");
    EXPECT_EQ(two.wait().error(), "__add_cancelled__");
  }
  EXPECT_TRUE(imports_ended());
}

}  // namespace
}  // namespace lumora::import
