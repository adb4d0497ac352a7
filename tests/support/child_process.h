// Runs a piece of a test in a child process: under a file-size limit, or as
// an unprivileged user (root may write any file, and CI runs as root).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>

namespace testing_support {

struct ChildOptions {
  rlim_t file_size_limit = RLIM_INFINITY;  // SIGXFSZ is ignored, so writes fail with EFBIG
  bool unprivileged = false;               // runs as "nobody" when started as root
  // A limit on the memory the child may take beyond what it holds when it
  // starts (its data segment: heap and private mappings); allocations past
  // it fail. Not for the sanitizer builds, which map their own shadow memory.
  rlim_t more_memory_limit = RLIM_INFINITY;
};

// The child's exit status (body's result), or -1 when it did not exit normally.
int RunInChild(const ChildOptions& options, const std::function<int()>& body);

}  // namespace testing_support
