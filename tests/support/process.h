// tests/support/process.h — running real child processes from tests.
#pragma once

#include <string>
#include <vector>

namespace qx::test {

struct ProcessResult {
  int exit_code = -1;   ///< the exit status, or 128 + signal when killed
  std::string out;      ///< everything written to standard output
  std::string err;      ///< everything written to standard error
};

/// Runs `argv` (argv[0] is the program path) with `input` on standard input
/// and extra environment entries "NAME=value" added to the test's own, and
/// waits for it.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input = "",
                  const std::vector<std::string>& env = {});

}  // namespace qx::test
