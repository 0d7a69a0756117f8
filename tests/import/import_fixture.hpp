// The import commands against the fake provider: calls whose progress messages can be awaited
// while they run, a dump of the whole store to compare before and after, and the log.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "commands/recording_call.hpp"
#include "support/fake_provider_suite.hpp"

namespace lumora::testing {

// The progress messages of one call, awaitable while it runs.
class Progress {
 public:
  void add(const std::string& channel, std::string message) {
    {
      std::lock_guard lock(mutex_);
      channels_.push_back(channel);
      messages_.push_back(Json::parse(message));
      texts_.push_back(std::move(message));
    }
    arrived_.notify_all();
  }
  // Waits until some message satisfies pred (60 s at most); true when one did.
  bool wait_for(const std::function<bool(const Json&)>& pred) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(60), [&] {
      for (const Json& message : messages_)
        if (pred(message)) return true;
      return false;
    });
  }
  bool wait_for_stage(const std::string& stage) {
    return wait_for([&](const Json& m) { return m["stage"] == stage; });
  }
  std::vector<Json> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::vector<std::string> texts() {
    std::lock_guard lock(mutex_);
    return texts_;
  }
  std::vector<std::string> channels() {
    std::lock_guard lock(mutex_);
    return channels_;
  }
  // The stage of every message, in order.
  std::vector<std::string> stages() {
    std::vector<std::string> out;
    for (const Json& m : messages()) out.push_back(m["stage"].get<std::string>());
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> channels_;
  std::vector<Json> messages_;
  std::vector<std::string> texts_;
};

// One running call: its reply and its progress messages.
struct RunningCall {
  std::shared_ptr<RecordingResolver> resolver = std::make_shared<RecordingResolver>();
  std::shared_ptr<Progress> progress = std::make_shared<Progress>();
  Reply wait() {
    auto reply = resolver->wait();
    EXPECT_TRUE(reply.has_value()) << "no reply";
    return reply.value_or(Reply{false, "\"no reply\""});
  }
};

inline const char* const kChannelId = "41";

// args with the progress channel the page hands over.
inline Json with_channel(Json args) {
  args["onProgress"] = Json{{"__channel__", kChannelId}};
  return args;
}

class ImportTest : public testnet::FakeProviderSuite<ImportTest> {
 protected:
  void SetUp() override {
    FakeProviderSuite::SetUp();
    if (HasFatalFailure()) return;
    t.app().log = &log_;
  }

  // Dispatches command with args and returns at once; the call runs on.
  RunningCall start(const std::string& command, const Json& args) {
    RunningCall running;
    app::CommandCall call;
    call.command = command;
    call.body = args;
    call.window = "main";
    call.resolver = running.resolver;
    call.send_channel = [progress = running.progress](const std::string& channel,
                                                      std::string message) {
      progress->add(channel, std::move(message));
    };
    EXPECT_TRUE(commands::dispatch_command(t.app(), std::move(call))) << command;
    return running;
  }
  // Dispatches command and waits for its reply.
  Reply run(const std::string& command, const Json& args) { return start(command, args).wait(); }

  Reply cancel() { return t.call("cancel_add", Json::object()); }

  // Waits until no add or edit holds a cancel any more (30 s at most): a task lets go of its
  // cancel just after its reply.
  bool imports_ended() {
    for (int i = 0; i < 600 && t.app().import_cancels.running() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return t.app().import_cancels.running() == 0;
  }

  // add_xtream of the fake provider's account (its sizes as the catalogue is set now).
  Json xtream_args(const std::string& name = "Proveedor") const {
    return with_channel({{"name", name},
                         {"server", fake().server()},
                         {"username", fake().user()},
                         {"password", fake().password()}});
  }

  // Every row of the store's tables the imports write, ids and all, as text.
  std::string dump() {
    return t.app().db->with_db([](store::Database& db) {
      std::string text;
      for (const char* sql :
           {"SELECT * FROM playlists ORDER BY id", "SELECT * FROM channels ORDER BY id",
            "SELECT * FROM series ORDER BY id",
            "SELECT rowid, name FROM channels_fts ORDER BY rowid",
            "SELECT rowid, name FROM series_fts ORDER BY rowid"}) {
        text += std::string(sql) + "\n";
        char* error = nullptr;
        sqlite3_exec(
            db.raw(), sql,
            [](void* out, int columns, char** values, char**) {
              auto* lines = static_cast<std::string*>(out);
              for (int i = 0; i < columns; ++i)
                *lines += (values[i] ? values[i] : "NULL") + std::string("|");
              *lines += "\n";
              return 0;
            },
            &text, &error);
        if (error) {
          text += std::string("error: ") + error + "\n";
          sqlite3_free(error);
        }
      }
      return text;
    });
  }

  // Waits until the fake provider has logged a request of key (30 s at most).
  void wait_for_request(const std::string& key) const {
    for (int i = 0; i < 600 && requests_of(key).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(requests_of(key).empty()) << key;
  }

  TestApp t;
};

}  // namespace lumora::testing
