#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/process.h"

extern char** environ;

namespace testsupport {

std::string BuiltProgram(const std::string& name) {
  return std::string(ZENTREL_FIXTURE_DIR) + "/../" + name;
}

namespace {

// Starts the program, its standard output into `out_fd` when that is not -1;
// with `quiet` its standard output and error go to /dev/null.
pid_t Start(const std::string& path, const std::vector<std::string>& args, int out_fd,
            bool quiet = false) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (out_fd != -1) ::posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  if (quiet) {
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int Wait(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int RunProgramCapturing(const std::string& path, const std::vector<std::string>& args,
                        std::string& output) {
  output.clear();
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = Start(path, args, fds[1]);
  ::close(fds[1]);
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, n);
  ::close(fds[0]);
  return pid == -1 ? -1 : Wait(pid);
}

BoundedRun RunProgramWithin(const std::string& path, const std::vector<std::string>& args,
                            int timeout_ms) {
  BoundedRun run;
  const pid_t pid = Start(path, args, -1, /*quiet=*/true);
  if (pid == -1) return run;
  run.started = true;
  int status = 0;
  for (int waited = 0;; waited += 10) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done == -1) return run;
    if (waited >= timeout_ms) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return run;
    }
    ::usleep(10000);
  }
  run.finished = true;
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

int RunProgram(const std::string& path, const std::vector<std::string>& args) {
  const pid_t pid = Start(path, args, -1);
  return pid == -1 ? -1 : Wait(pid);
}

}  // namespace testsupport
