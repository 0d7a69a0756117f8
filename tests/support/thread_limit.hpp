// A child process that may start only so many threads: the user's limit of processes
// (RLIMIT_NPROC) counts every process and thread of its user, so as root the child takes a user
// id of its own, under which nothing else runs, and the limit counts its threads alone. The
// parent waits for it within a bound: a child that hangs is ended and reported, never waited for.
#pragma once

#include <dirent.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace lumora::testing {

// What became of the child, beside body's own exit code (0 to 124).
inline constexpr int kLimitNotSet = 125;  // not root, or the user or the limit could not be set
inline constexpr int kChildHung = 126;    // still running at the deadline: ended by the parent
inline constexpr int kChildKilled = 127;  // ended by a signal (std::terminate aborts)

// A user id no account has and no other test run takes at the same moment.
inline uid_t thread_limit_uid() {
  return static_cast<uid_t>(1'500'000'000U + static_cast<unsigned>(::getpid()));
}

// The threads this process runs now.
inline long threads_of_this_process() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) return -1;
  long count = 0;
  while (const dirent* entry = ::readdir(tasks))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(tasks);
  return count;
}

// Forks a child that becomes thread_limit_uid(), may then start extra_threads threads beside
// those it runs (none: no thread at all) and runs body. body's result (0 for success), or one of
// the codes above. Fork before any thread of the test starts.
inline int run_with_thread_limit(int extra_threads, const std::function<int()>& body,
                                 std::chrono::seconds deadline = std::chrono::seconds(120)) {
  if (::geteuid() != 0) return kLimitNotSet;
  const uid_t uid = thread_limit_uid();
  pid_t pid = ::fork();
  if (pid < 0) return kLimitNotSet;
  if (pid == 0) {
    // The user first, the limit after: a limit already passed at the change of user would
    // fail the next exec too.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
        ::setresuid(uid, uid, uid) != 0)
      ::_exit(kLimitNotSet);
    rlimit limit{};
    const long own = threads_of_this_process();  // a sanitizer may keep one of its own
    if (own < 1 || ::getrlimit(RLIMIT_NPROC, &limit) != 0) ::_exit(kLimitNotSet);
    limit.rlim_cur = static_cast<rlim_t>(own + extra_threads);
    if (::setrlimit(RLIMIT_NPROC, &limit) != 0) ::_exit(kLimitNotSet);
    ::_exit(body());
  }
  const auto until = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return kLimitNotSet;
    if (std::chrono::steady_clock::now() >= until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return kChildHung;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFSIGNALED(status)) return kChildKilled;
  return WEXITSTATUS(status);
}

// In the child: lifts the limit to its hard bound, so that threads are to be had again. False
// when it cannot.
inline bool lift_thread_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NPROC, &limit) != 0) return false;
  limit.rlim_cur = limit.rlim_max;
  return ::setrlimit(RLIMIT_NPROC, &limit) == 0;
}

// The text of an outcome for a test's message.
inline std::string thread_limit_outcome(int outcome) {
  switch (outcome) {
    case kLimitNotSet:
      return "the limit could not be set";
    case kChildHung:
      return "the child hung";
    case kChildKilled:
      return "the child was ended by a signal";
    default:
      return "the child exited with " + std::to_string(outcome);
  }
}

}  // namespace lumora::testing
