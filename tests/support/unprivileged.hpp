// A child process that runs as a normal user, so that a file made read-only for the test really
// cannot be written: as root (CI runs the tests as root, and root writes anything), the child
// gives up root for the user "nobody" before it runs the body.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace lumora::testing {

struct UserIds {
  uid_t uid;
  gid_t gid;
};

// The user the child runs as: "nobody" for root, else the user running the test.
inline UserIds normal_user() {
  if (::geteuid() != 0) return {::geteuid(), ::getegid()};
  const passwd* nobody = ::getpwnam("nobody");
  return nobody ? UserIds{nobody->pw_uid, nobody->pw_gid} : UserIds{65534, 65534};
}

// body's result as the child's exit code (0 for success); -1 when the child could not run or
// could not give up root. Fork before any thread of the test starts.
inline int run_as_normal_user(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::geteuid() == 0) {
      UserIds user = normal_user();
      if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
          ::setresuid(user.uid, user.uid, user.uid) != 0 || ::geteuid() == 0)
        ::_exit(125);
    }
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 125 ? -1 : WEXITSTATUS(status);
}

// Opens path for every user (folders searchable, files readable), as an installed program's
// folders are, so the child may reach what the test made.
inline void open_to_everyone(const std::filesystem::path& path) {
  ::chmod(path.c_str(), std::filesystem::is_directory(path) ? 0755 : 0644);
}

}  // namespace lumora::testing
