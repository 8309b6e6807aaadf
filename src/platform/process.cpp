#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace quillard::platform {

namespace {

// What clears the normal screen: the cursor home and the screen erased, sent only to a terminal.
constexpr char kClearScreen[] = "if [ -t 1 ]; then printf '\\033[H\\033[2J'; fi";

int status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return kNotRun;
}

int wait_for(pid_t pid) {
  int wait_status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &wait_status, 0);
    if (r == pid) return status_of(wait_status);
    if (r < 0 && errno == EINTR) continue;  // SIGTERM, SIGWINCH and the like: the console sees them later
    return kNotRun;
  }
}

bool same_text_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// The signal dispositions a shell sets around its foreground command: Ctrl-C and Ctrl-\ ignored by the
// program (they reach the command, which is in the same process group), Ctrl-Z stopping the program with the
// command instead of giving the terminal back from the console's own handler, and SIGCHLD held back. Restored
// when it goes.
class ForegroundSignals {
 public:
  ForegroundSignals() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGCHLD);
    sigprocmask(SIG_BLOCK, &block, &mask_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &interrupt_);
    sigaction(SIGQUIT, &ignore, &quit_);
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &stop_);
  }
  ~ForegroundSignals() {
    sigaction(SIGTSTP, &stop_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
    sigaction(SIGINT, &interrupt_, nullptr);
    sigprocmask(SIG_SETMASK, &mask_, nullptr);
  }
  ForegroundSignals(const ForegroundSignals&) = delete;
  ForegroundSignals& operator=(const ForegroundSignals&) = delete;

  // For the command: the signals the program had not ignored before get their default action back, and the
  // signal mask is the program's own.
  void prepare(posix_spawnattr_t& attr) const {
    sigset_t defaults;
    sigemptyset(&defaults);
    if (interrupt_.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
    if (quit_.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &mask_);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }

 private:
  sigset_t mask_{};
  struct sigaction interrupt_ {};
  struct sigaction quit_ {};
  struct sigaction stop_ {};
};

}  // namespace

std::string shell_command(std::string_view command) {
  std::size_t first = command.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::size_t last = command.find_last_not_of(' ');
  std::string_view name = command.substr(first, last - first + 1);
  if (same_text_ignoring_case(name, "CLS")) return kClearScreen;
  return std::string(name);
}

int run_command(Console& console, std::string_view command) {
  std::string line = shell_command(command);
  int status = kNotRun;
  {
    ForegroundSignals signals;  // before the terminal is cooked, so that no Ctrl-C there becomes a Ctrl-Break
    console.suspend();
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    signals.prepare(attr);
    char sh[] = "sh";
    char dash_c[] = "-c";
    char* argv[] = {sh, dash_c, line.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv, environ) == 0) status = wait_for(pid);
    posix_spawnattr_destroy(&attr);
    console.resume();
  }
  return status;
}

ChildOutput::~ChildOutput() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    wait_for(pid_);
  }
}

bool ChildOutput::start(const std::vector<std::string>& argv, std::string& error, int input_fd) {
  if (pid_ > 0 || argv.empty()) {
    error = "nothing to run";
    return false;
  }
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, input_fd, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &no_mask);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> copies(argv);
  std::vector<char*> args;
  for (std::string& a : copies)
    args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (rc != 0) {
    ::close(pipe_fds[0]);
    error = argv[0] + ": " + std::strerror(rc);
    return false;
  }
  pid_ = pid;
  fd_ = pipe_fds[0];
  return true;
}

long ChildOutput::read(void* buffer, std::size_t count) {
  if (fd_ < 0) return 0;
  for (;;) {
    ssize_t n = ::read(fd_, buffer, count);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -errno;
  }
}

int ChildOutput::finish() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (pid_ <= 0) return kNotRun;
  int status = wait_for(pid_);
  pid_ = -1;
  return status;
}

}  // namespace quillard::platform
