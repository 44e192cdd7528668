// tests/support/process.cpp
#include "support/process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

// Runs a child process with its three standard streams on pipes and collects what it prints. After
// the spawn, one poll loop both feeds the input and drains the two outputs, so neither side can
// block the other on a full pipe. The child is reaped only after both outputs have reached their
// end.
extern char** environ;

namespace qx::test {

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                  const std::vector<std::string>& env) {
  // The setting covers the whole process and stays in force after the call. A write to a closed
  // pipe then returns an error, which the loop below takes as the end of input.
  signal(SIGPIPE, SIG_IGN);  // a child that exits early must not kill the test
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe");

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
  // The child must not keep its own copy of the input pipe's write end, or it would never see end
  // of file on standard input.
  for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
    posix_spawn_file_actions_addclose(&fa, fd);

  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
  for (const std::string& extra : env) {
    // The name keeps its '=', so "PATH=x" replaces "PATH=..." but leaves "PATHEXT=..." alone.
    const std::string name = extra.substr(0, extra.find('=') + 1);
    std::erase_if(env_strings, [&](const std::string& s) { return s.compare(0, name.size(), name) == 0; });
    env_strings.push_back(extra);
  }
  std::vector<char*> envp, args;
  // Pointers are taken only once the list is final, since adding strings could move them.
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (std::string& s : argv_copy) args.push_back(s.data());
  args.push_back(nullptr);

  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // While the parent held these write ends, its reads would never report end of file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // posix_spawn returns the error number itself, hence strerror(rc).
  if (rc != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    throw std::runtime_error(std::string("posix_spawn ") + argv[0] + ": " + strerror(rc));
  }

  ProcessResult result;
  size_t written = 0;
  if (input.empty()) {
    close(in_pipe[1]);
    // poll skips a negative descriptor, so -1 also takes the input out of the loop.
    in_pipe[1] = -1;
  }
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    const short in = POLLIN, out = POLLOUT, none = 0;
    pollfd fds[3] = {{out_pipe[0], out_open ? in : none, 0},
                     {err_pipe[0], err_open ? in : none, 0},
                     {in_pipe[1], in_pipe[1] >= 0 ? out : none, 0}};
    if (poll(fds, 3, -1) < 0) continue;
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        (i == 0 ? out_open : err_open) = false;
      } else {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      }
    }
    if (in_pipe[1] >= 0 && fds[2].revents != 0) {
      // POLLOUT promises room for PIPE_BUF bytes only; a larger write would
      // block while the child waits for us to drain its output.
      const size_t chunk = std::min<size_t>(input.size() - written, PIPE_BUF);
      const ssize_t n = write(in_pipe[1], input.data() + written, chunk);
      if (n > 0) written += static_cast<size_t>(n);
      // A failed write drops the rest of the input. Closing the pipe gives the child its end of
      // file.
      if (n <= 0 || written == input.size()) {
        close(in_pipe[1]);
        in_pipe[1] = -1;
      }
    }
  }
  // A child may close both outputs while input is still pending; it must get end of file before
  // the wait, which could otherwise block forever.
  if (in_pipe[1] >= 0) close(in_pipe[1]);
  close(out_pipe[0]);
  close(err_pipe[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  // A child killed by SIGKILL (9) reports 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace qx::test
