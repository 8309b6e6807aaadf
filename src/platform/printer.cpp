#include "platform/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/critical_error.h"
#include "platform/error_codes.h"

extern char** environ;

namespace quillard::platform {

namespace {

// A byte far beyond any report: two stations printing to one file take turns on it, so that each write lands
// whole at the true end of the file.
constexpr std::int64_t kAppendLockByte = std::int64_t{1} << 40;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// What the user answered about a printer error `err`: true to try again; otherwise `result` is what the
// operation returns (0 for Ignore, the DOS error for Fail).
bool ask_again(int err, int& result) {
  switch (critical_error(printer_error(err))) {
    case CriticalAction::kRetry:
      return true;
    case CriticalAction::kIgnore:
      result = 0;
      return false;
    default:
      result = dos_error_from_errno(err);
      return false;
  }
}

// Ignores SIGPIPE while it lives, so that a command that stops reading makes a write fail instead of ending
// the program.
class NoSigpipe {
 public:
  NoSigpipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &old_);
  }
  ~NoSigpipe() { sigaction(SIGPIPE, &old_, nullptr); }
  NoSigpipe(const NoSigpipe&) = delete;
  NoSigpipe& operator=(const NoSigpipe&) = delete;

 private:
  struct sigaction old_ {};
};

}  // namespace

PrinterSetting PrinterSetting::parse(std::string_view value) {
  PrinterSetting s;
  value = trim(value);
  if (value.empty()) return s;
  if (value.front() == '|') {
    s.kind = Kind::kCommand;
    s.target = std::string(trim(value.substr(1)));
  } else {
    s.kind = Kind::kFile;
    s.target = std::string(value);
  }
  return s;
}

PrinterSetting PrinterSetting::from_environment(const Lookup& lookup) {
  const char* value = lookup ? lookup("QUILLARD_PRINTER") : std::getenv("QUILLARD_PRINTER");
  return parse(value == nullptr ? std::string_view() : std::string_view(value));
}

Printer::~Printer() {
  close_file();
}

void Printer::close_file() {
  if (fd_ >= 0) fs_.close(fd_);
  fd_ = -1;
}

int Printer::open_file() {
  for (;;) {
    int fd = fs_.open(setting_.target, OpenMode::kCreate);
    if (fd >= 0) {
      fd_ = fd;
      return 0;
    }
    int result = 0;
    if (!ask_again(-fd, result)) return result;
  }
}

int Printer::open() {
  if (open_) close();
  open_ = true;
  job_.clear();
  if (setting_.kind == PrinterSetting::Kind::kFile) return open_file();
  return 0;
}

int Printer::append(std::string_view bytes) {
  // Where this output started: a failed write may have put part of it there, and a retry writes it again at
  // the same place (unless another station has printed after it meanwhile).
  std::int64_t start = -1;
  for (;;) {
    int err = 0;
    if (fd_ < 0) {
      int fd = fs_.open(setting_.target, OpenMode::kCreate);
      if (fd < 0)
        err = -fd;
      else
        fd_ = fd;
    }
    if (err == 0) {
      bool locked = fs_.lock(fd_, LockType::kWrite, kAppendLockByte, 1, true) == 0;
      std::int64_t end = fs_.size(fd_);
      std::int64_t at = end;
      if (start >= 0 && end >= start && end <= start + static_cast<std::int64_t>(bytes.size())) at = start;
      long n = end < 0 ? end : fs_.pwrite(fd_, bytes.data(), bytes.size(), at);
      if (locked) fs_.lock(fd_, LockType::kUnlock, kAppendLockByte, 1, false);
      if (n >= 0 && static_cast<std::size_t>(n) == bytes.size()) return 0;
      if (end >= 0) start = at;
      err = n < 0 ? static_cast<int>(-n) : ENOSPC;
    }
    int result = 0;
    if (!ask_again(err, result)) return result;
    close_file();  // a retry opens the file afresh: the user may have mended it
  }
}

int Printer::write(std::string_view bytes) {
  if (!open_) {
    int r = open();
    if (r != 0) return r;
  }
  if (bytes.empty()) return 0;
  if (setting_.kind == PrinterSetting::Kind::kCommand) {
    job_.append(bytes);
    return 0;
  }
  return append(bytes);
}

int Printer::run_command() {
  std::string input = carried_ + job_;
  job_.clear();
  if (input.find_first_not_of('\r') == std::string::npos) {
    carried_ = input;
    return 0;
  }
  carried_.clear();
  for (;;) {
    int r = run_with_input(setting_.target, input);
    if (r == 0) return 0;
    int result = 0;
    if (!ask_again(-r, result)) return result;
  }
}

int Printer::close() {
  if (!open_) return 0;
  open_ = false;
  if (setting_.kind == PrinterSetting::Kind::kCommand) return run_command();
  close_file();
  return 0;
}

int run_with_input(const std::string& command, std::string_view input) {
  if (command.empty()) return -ENOENT;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -errno;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string shell = "/bin/sh";
  std::string dash_c = "-c";
  std::string line = command;
  char* argv[] = {shell.data(), dash_c.data(), line.data(), nullptr};
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, shell.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (spawned != 0) {
    ::close(fds[1]);
    return -spawned;
  }
  bool written = true;
  {
    NoSigpipe guard;
    std::size_t done = 0;
    while (done < input.size()) {
      ssize_t n = ::write(fds[1], input.data() + done, input.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        written = false;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -errno;
  }
  if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -EIO;
  return 0;
}

}  // namespace quillard::platform
