// Test helpers: a resolver that records its one delivery, calls built from JSON, and an
// application state on a real SQLite file with a memory vault.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "app/command_call.hpp"
#include "app/queue_main_thread.hpp"
#include "commands/dispatcher.hpp"
#include "common/json.hpp"
#include "store/store.hpp"
#include "support/files.hpp"

namespace lumora::testing {

struct Reply {
  bool ok = false;
  std::string json;  // the reply's JSON text, or the error value's JSON text
  // The error text of a rejected call (the JSON string decoded).
  std::string error() const { return ok ? std::string() : Json::parse(json).get<std::string>(); }
};

class RecordingResolver final : public app::Resolver {
 public:
  // The reply, waiting for it; none when nothing came within the guard time (a hung test). The
  // guard is generous: a list of a million entries takes a minute to read in a sanitized build on
  // a busy machine.
  std::optional<Reply> wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!done_.wait_for(lock, std::chrono::seconds(300), [&] { return reply_.has_value(); }))
      return std::nullopt;
    return reply_;
  }
  // The reply if one was delivered already.
  std::optional<Reply> now() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reply_;
  }
  int deliveries() const { return deliveries_.load(); }

 protected:
  void deliver(bool ok, JsonText json) override {
    deliveries_.fetch_add(1);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      reply_ = Reply{ok, std::move(json).str()};
    }
    done_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<Reply> reply_;
  std::atomic<int> deliveries_{0};
};

struct ChannelMessage {
  std::string channel;
  std::string message;
};

// A call of command with args; the resolver and the channel messages stay reachable.
struct TestCall {
  app::CommandCall call;
  std::shared_ptr<RecordingResolver> resolver = std::make_shared<RecordingResolver>();
  std::shared_ptr<std::vector<ChannelMessage>> messages =
      std::make_shared<std::vector<ChannelMessage>>();
};

inline TestCall make_call(std::string command, app::CallBody body, std::string window = "main") {
  TestCall t;
  t.call.command = std::move(command);
  t.call.body = std::move(body);
  t.call.window = std::move(window);
  t.call.resolver = t.resolver;
  auto messages = t.messages;
  auto mutex = std::make_shared<std::mutex>();
  t.call.send_channel = [messages, mutex](const std::string& id, JsonText json) {
    std::lock_guard<std::mutex> lock(*mutex);
    messages->push_back({id, std::move(json).str()});
  };
  return t;
}

// An application state on a fresh iptv.db (schema 2) in a temporary folder, with a memory vault.
class TestApp {
 public:
  TestApp() {
    app_ = std::make_unique<app::AppState>();
    app_->data_folder = dir_.path();
    auto db = store::Database::open((dir_.path() / "iptv.db").string());
    EXPECT_TRUE(db.ok()) << (db.ok() ? "" : db.error());
    EXPECT_TRUE(db->execute_batch("PRAGMA journal_mode = 'WAL'; PRAGMA foreign_keys = 'ON';").ok());
    EXPECT_TRUE(store::db_create_schema_v1(*db).ok());
    EXPECT_TRUE(store::db_migrate_v2_fts(*db).ok());
    // The read connection beside the writer, as set-up opens it.
    auto reader = store::Database::open_reader((dir_.path() / "iptv.db").string());
    EXPECT_TRUE(reader.ok()) << (reader.ok() ? "" : reader.error());
    app_->db = std::make_shared<app::DbState>(std::move(db).value(), std::move(reader).value());
    backend_ = std::make_shared<store::MemoryVaultBackend>();
    app_->vault = std::make_shared<store::PasswordVault>(backend_);
    app_->playback.main_thread = std::make_shared<app::QueueMainThread>();
  }

  app::AppState& app() { return *app_; }
  store::MemoryVaultBackend& backend() { return *backend_; }
  const std::filesystem::path& folder() const { return dir_.path(); }

  // Dispatches command with args (a JSON text or value) and waits for its reply.
  Reply call(const std::string& command, const Json& args) {
    TestCall t = make_call(command, args);
    bool handled = commands::dispatch_command(*app_, std::move(t.call));
    EXPECT_TRUE(handled) << command;
    auto reply = t.resolver->wait();
    EXPECT_TRUE(reply.has_value()) << command << " never replied";
    EXPECT_EQ(t.resolver->deliveries(), 1);
    return reply.value_or(Reply{false, "\"no reply\""});
  }

  // Runs sql on the connection under the DbState lock.
  void exec(const std::string& sql) {
    Status status = app_->db->with_db([&](store::Database& db) { return db.execute_batch(sql); });
    ASSERT_TRUE(status.ok()) << status.error();
  }
  // The first column of the first row of sql as text (an integer in decimal).
  std::string query_text(const std::string& sql) {
    return app_->db->with_db([&](store::Database& db) -> std::string {
      auto stmt = db.prepare(sql);
      if (!stmt) return "error: " + stmt.error();
      auto row = stmt->step();
      if (!row || !*row) return "no row";
      auto text = stmt->column_opt_text(0);
      if (!text) {
        auto number = stmt->column_int(0);
        return number ? std::to_string(*number) : "error: " + text.error();
      }
      return text->value_or("NULL");
    });
  }

 private:
  TempDir dir_;
  std::shared_ptr<store::MemoryVaultBackend> backend_;
  std::unique_ptr<app::AppState> app_;  // last: its runtime stops before the rest goes
};

}  // namespace lumora::testing
