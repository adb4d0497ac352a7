/*
 * Forks a child, applies the requested restrictions to it alone, runs the body there and hands its
 * result back through the exit status. Privileges go first, then the file-size and memory limits,
 * so the body starts with all of them in force. A restriction that cannot be applied ends the
 * child with 125 before the body runs.
 */
#include "support/child_process.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#ifdef SONOTAG_COVERAGE_BUILD
// The child's counters are written out before it leaves, which _exit alone
// would skip: what a child reaches counts too.
extern "C" void __gcov_dump(void);
#endif

namespace testing_support {

int RunInChild(const ChildOptions& options, const std::function<int()>& body) {
  pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (options.unprivileged && ::geteuid() == 0) {
      const gid_t nogroup = 65534;
      const uid_t nobody = 65534;
      // The user id changes last: once it is no longer root, the process may not change its
      // groups.
      if (::setgroups(0, nullptr) != 0 || ::setresgid(nogroup, nogroup, nogroup) != 0 ||
          ::setresuid(nobody, nobody, nobody) != 0)
        ::_exit(125);
    }
    if (options.file_size_limit != RLIM_INFINITY) {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {options.file_size_limit, RLIM_INFINITY};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    if (options.more_memory_limit != RLIM_INFINITY) {
      rlim_t now = 0;
      if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned long kb = 0;
        while (std::fgets(line, sizeof line, status) != nullptr)
          if (std::sscanf(line, "VmData: %lu kB", &kb) == 1) now = static_cast<rlim_t>(kb) * 1024;
        std::fclose(status);
      }
      // RLIMIT_DATA caps the total, so what is already held is added: 20480 kB and 1 MiB more give
      // 20971520 + 1048576 = 22020096 bytes.
      struct rlimit limit = {now + options.more_memory_limit, RLIM_INFINITY};
      if (now == 0 || ::setrlimit(RLIMIT_DATA, &limit) != 0) ::_exit(125);
    }
    int rc = body();
#ifdef SONOTAG_COVERAGE_BUILD
    if (!options.unprivileged) {
      struct rlimit none = {RLIM_INFINITY, RLIM_INFINITY};
      ::setrlimit(RLIMIT_FSIZE, &none);
      __gcov_dump();
    }
#endif
    ::_exit(rc);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  // An exit status keeps eight bits of body's result: 256 comes back as 0.
  return WEXITSTATUS(status);
}

}  // namespace testing_support
