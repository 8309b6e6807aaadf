#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/critical_error.h"
#include "platform/error_codes.h"
#include "platform/log.h"

extern char** environ;

namespace quillard::platform {

namespace {

// A byte far beyond any report: two stations printing to one file take turns on it, so that each write lands
// whole at the true end of the file.
constexpr std::int64_t kAppendLockByte = std::int64_t{1} << 40;

// What a command's output may fill of the log.
constexpr std::size_t kOutputKept = 64 * 1024;

constexpr std::string_view kCupsPrefix = "cups";
constexpr std::string_view kPdfPrefix = "pdf:";
constexpr std::string_view kTextPrefix = "text:";

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// A command's messages as one line for the log.
std::string one_line(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (static_cast<unsigned char>(c) < 32) continue;
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

// Why a queue name cannot be one (CUPS names are printable, without blanks, '/' or '#'); empty when it can.
// A name that begins with '-' would be read by lp as an option.
std::string queue_problem(std::string_view queue) {
  if (queue.empty()) return "no queue is named after \"cups:\"";
  if (queue.front() == '-') return "the queue name \"" + std::string(queue) + "\" begins with '-'";
  for (char c : queue) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 32 || u == 127 || c == '/' || c == '#')
      return "the queue name \"" + std::string(queue) + "\" holds a blank, a control character, '/' or '#'";
  }
  return {};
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

// The job id in what lp says of a job it queued: "request id is front-12 (1 file(s))".
std::string lp_job_id(const std::string& output) {
  constexpr std::string_view kRequestId = "request id is ";
  const std::size_t at = output.find(kRequestId);
  if (at == std::string::npos) return {};
  const std::size_t start = at + kRequestId.size();
  std::size_t end = start;
  while (end < output.size() && !std::isspace(static_cast<unsigned char>(output[end])))
    ++end;
  return output.substr(start, end - start);
}

// Why a command failed, for the log.
std::string command_failure(const std::string& what, const PipedRun& run) {
  if (run.error == ENOENT) return what + " was not found";
  if (run.error != 0) return what + " could not be run: " + describe_errno(run.error);
  std::string reason = what + " failed (exit status " + std::to_string(run.status) + ")";
  const std::string said = one_line(run.errors.empty() ? run.output : run.errors);
  if (!said.empty()) reason += ": " + said;
  return reason;
}

}  // namespace

// --- The setting ---

PrinterSetting PrinterSetting::parse(std::string_view value) {
  PrinterSetting s;
  value = trim(value);
  if (value.empty()) return s;
  if (value.front() == '|') {
    std::string_view command = trim(value.substr(1));
    if (starts_with(command, kTextPrefix)) {
      s.kind = Kind::kTextCommand;
      command = trim(command.substr(kTextPrefix.size()));
    } else {
      s.kind = Kind::kCommand;
    }
    s.target = std::string(command);
    if (s.target.empty()) s.problem = "no command is named after '|'";
  } else if (value == kCupsPrefix) {
    s.kind = Kind::kCups;
    s.target.clear();
  } else if (starts_with(value, std::string(kCupsPrefix) + ":")) {
    s.kind = Kind::kCups;
    s.target = std::string(trim(value.substr(kCupsPrefix.size() + 1)));
    s.problem = queue_problem(s.target);
  } else if (starts_with(value, kPdfPrefix)) {
    s.kind = Kind::kPdfFolder;
    s.target = std::string(trim(value.substr(kPdfPrefix.size())));
    if (s.target.empty()) s.problem = "no folder is named after \"pdf:\"";
  } else if (starts_with(value, kTextPrefix)) {
    s.kind = Kind::kText;
    s.target = std::string(trim(value.substr(kTextPrefix.size())));
    if (s.target.empty()) s.problem = "no file is named after \"text:\"";
  } else {
    s.kind = Kind::kFile;
    s.target = std::string(value);
  }
  return s;
}

PrinterSetting PrinterSetting::from_environment(const Lookup& lookup) {
  const char* value = lookup ? lookup("QUILLARD_PRINTER") : nullptr;
  return parse(value == nullptr ? std::string_view() : std::string_view(value));
}

std::string PrinterSetting::name() const {
  switch (kind) {
    case Kind::kFile:
      return target;
    case Kind::kCommand:
      return "|" + target;
    case Kind::kText:
      return "text:" + target;
    case Kind::kTextCommand:
      return "|text:" + target;
    case Kind::kCups:
      return target.empty() ? "cups" : "cups:" + target;
    case Kind::kPdfFolder:
      return "pdf:" + target;
    case Kind::kPdfFile:
      return target;
    case Kind::kStandardOutput:
      return "standard output";
  }
  return target;
}

bool PrinterSetting::is_path() const {
  return kind == Kind::kFile || kind == Kind::kText || kind == Kind::kPdfFolder || kind == Kind::kPdfFile;
}

bool PrinterSetting::makes_pdf() const {
  return kind == Kind::kCups || kind == Kind::kPdfFolder || kind == Kind::kPdfFile;
}

std::string pdf_file_name(const PrintJobInfo& info, std::time_t when) {
  auto word = [](std::string_view text, std::size_t most) {
    std::string out;
    for (char c : text) {
      const bool keep = std::isalnum(static_cast<unsigned char>(c)) || c == '-';
      if (keep) {
        out += c;
      } else if (!out.empty() && out.back() != '_') {
        out += '_';
      }
      if (out.size() >= most) break;
    }
    while (!out.empty() && out.back() == '_')
      out.pop_back();
    return out.empty() ? std::string("none") : out;
  };
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return word(info.report, 20) + "-" + word(info.client, 40) + "-" + word(info.needed, 10) + "-" + stamp +
         ".pdf";
}

// --- The device ---

Printer::~Printer() {
  close_file();
}

bool Printer::collects() const {
  return setting_.kind != PrinterSetting::Kind::kFile &&
         setting_.kind != PrinterSetting::Kind::kStandardOutput;
}

void Printer::close_file() {
  if (fd_ >= 0 && setting_.kind != PrinterSetting::Kind::kStandardOutput) fs_.close(fd_);
  fd_ = -1;
}

int Printer::open_file() {
  if (setting_.kind == PrinterSetting::Kind::kStandardOutput) {
    fd_ = STDOUT_FILENO;
    return 0;
  }
  for (;;) {
    int fd = fs_.open(setting_.target, OpenMode::kCreate);
    if (fd >= 0) {
      fd_ = fd;
      return 0;
    }
    log_failure(setting_.name(), "cannot be opened: " + describe_errno(-fd));
    int result = 0;
    if (!ask_again(-fd, result)) return result;
  }
}

int Printer::open() {
  if (open_) close();
  open_ = true;
  job_.clear();
  last_delivery_.clear();
  if (!collects()) return open_file();
  return 0;
}

int Printer::append(std::string_view bytes) {
  if (setting_.kind == PrinterSetting::Kind::kStandardOutput) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int err = n < 0 ? errno : EIO;
        log_failure(setting_.name(), "cannot be written: " + describe_errno(err));
        return dos_error_from_errno(err);
      }
      done += static_cast<std::size_t>(n);
    }
    return 0;
  }
  // Where this output started: a failed write may have put part of it there, and a retry writes it again at
  // the same place (unless another station has printed after it meanwhile).
  std::int64_t start = -1;
  const std::string& path = setting_.target;
  for (;;) {
    int err = 0;
    if (fd_ < 0) {
      int fd = fs_.open(path, OpenMode::kCreate);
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
    log_failure(setting_.name(), "cannot be written: " + describe_errno(err));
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
  if (collects()) {
    job_.append(bytes);
    return 0;
  }
  return append(bytes);
}

int Printer::close() {
  if (!open_) return 0;
  open_ = false;
  if (collects()) return send_job();
  close_file();
  return 0;
}

int Printer::send_job() {
  std::string input = carried_ + job_;
  job_.clear();
  if (input.find_first_not_of('\r') == std::string::npos) {
    carried_ = input;
    return 0;
  }
  carried_.clear();
  if (setting_.kind == PrinterSetting::Kind::kText) {
    const int result = append(pages_as_text(lay_out_pages(input)));
    close_file();
    return result;
  }
  for (;;) {
    std::string reason;
    const int err = deliver(input, reason);
    if (err == 0) return 0;
    log_failure(setting_.name(), reason);
    int result = 0;
    if (!ask_again(err, result)) return result;
  }
}

int Printer::deliver(const std::string& job, std::string& reason) {
  if (!setting_.problem.empty()) {
    reason = setting_.problem;
    return EINVAL;
  }
  switch (setting_.kind) {
    case PrinterSetting::Kind::kCommand:
    case PrinterSetting::Kind::kTextCommand: {
      const std::string input =
          setting_.kind == PrinterSetting::Kind::kCommand ? job : pages_as_text(lay_out_pages(job));
      const PipedRun run = run_piped({"/bin/sh", "-c", setting_.target}, input);
      if (run.error == 0 && run.status == 0) return 0;
      reason = command_failure("the command", run);
      return run.error != 0 ? run.error : EIO;
    }
    case PrinterSetting::Kind::kCups:
      return deliver_to_cups(job, reason);
    case PrinterSetting::Kind::kPdfFolder:
      return deliver_to_folder(job, reason);
    case PrinterSetting::Kind::kPdfFile:
      return deliver_to_pdf_file(job, reason);
    default:
      reason = "this printer takes no jobs";
      return EINVAL;
  }
}

bool Printer::render(const std::string& job, std::string& pdf, std::string& reason) const {
  return render_report_pdf(job, page_, info_.title, pdf, reason);
}

int Printer::deliver_to_cups(const std::string& job, std::string& reason) {
  std::string pdf;
  if (!render(job, pdf, reason)) return ENOENT;
  // No shell: the queue and the title are arguments of their own, whatever they hold.
  std::vector<std::string> argv = {"lp"};
  if (!setting_.target.empty()) argv.insert(argv.end(), {"-d", setting_.target});
  argv.insert(argv.end(), {"-t", info_.title, "-o", std::string("media=") + paper_name(page_.paper), "--"});
  const PipedRun run = run_piped(argv, pdf);
  if (run.error != 0 || run.status != 0) {
    reason = command_failure(run.error == ENOENT ? "lp (the package cups-client)" : "lp", run);
    return run.error != 0 ? run.error : EIO;
  }
  const std::string id = lp_job_id(run.output);
  last_delivery_ = id;
  const std::size_t pages = lay_out_pages(job).size();
  log_event(setting_.name(), "job " + (id.empty() ? one_line(run.output) : id) + " accepted: " + info_.title +
                                 " (" + std::to_string(pages) + (pages == 1 ? " page)" : " pages)"));
  return 0;
}

int Printer::write_whole(const std::string& path, const std::string& bytes, std::string& reason) {
  const int fd = fs_.open(path, OpenMode::kCreate);
  if (fd < 0) {
    reason = path + " cannot be made: " + describe_errno(-fd);
    return -fd;
  }
  int err = 0;
  if (fs_.truncate(fd, 0) != 0) err = EIO;
  std::size_t done = 0;
  while (err == 0 && done < bytes.size()) {
    const long n = fs_.pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<std::int64_t>(done));
    if (n <= 0) {
      err = n < 0 ? static_cast<int>(-n) : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  fs_.close(fd);
  if (err != 0) {
    fs_.unlink(path);  // half a PDF is no PDF
    reason = path + " cannot be written: " + describe_errno(err);
  }
  return err;
}

int Printer::deliver_to_folder(const std::string& job, std::string& reason) {
  std::string pdf;
  if (!render(job, pdf, reason)) return ENOENT;
  const std::string& folder = setting_.target;
  const int there = fs_.exists(folder);
  if (there != 0) {
    reason = "the folder " + folder + " cannot be used: " + describe_errno(-there);
    return -there;
  }
  // A name of its own: a report printed twice in one second gets "-2" and so on.
  const std::string name = pdf_file_name(info_, std::time(nullptr));
  std::string path = folder + "/" + name;
  for (int n = 2; fs_.exists(path) == 0; ++n)
    path = folder + "/" + name.substr(0, name.size() - 4) + "-" + std::to_string(n) + ".pdf";
  const int err = write_whole(path, pdf, reason);
  if (err != 0) return err;
  last_delivery_ = path;
  log_event(setting_.name(), "wrote " + path);
  return 0;
}

int Printer::deliver_to_pdf_file(const std::string& job, std::string& reason) {
  std::string pdf;
  if (!render(job, pdf, reason)) return ENOENT;
  // Written beside it and renamed over it, so that the file is never seen half written.
  const std::string temporary = setting_.target + ".tmp-" + std::to_string(::getpid());
  int err = write_whole(temporary, pdf, reason);
  if (err != 0) return err;
  err = -fs_.rename(temporary, setting_.target);
  if (err != 0) {
    fs_.unlink(temporary);
    reason = setting_.target + " cannot be written: " + describe_errno(err);
    return err;
  }
  last_delivery_ = setting_.target;
  return 0;
}

// --- Programs run with their input from a string ---

namespace {

// The ends of the three pipes to a command that this side keeps: its input, its output and its errors; -1
// once closed.
struct CommandEnds {
  int to_child = -1;
  int from_out = -1;
  int from_err = -1;

  bool open() const { return to_child >= 0 || from_out >= 0 || from_err >= 0; }
};

void close_end(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Three pipes with the command's ends dup'ed to its standard input, output and error, and the command
// started on them; this side keeps the other ends. 0, or the errno of what failed, with every pipe closed.
int start_command(const std::vector<std::string>& argv, CommandEnds& ends, pid_t& pid) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return errno;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    const int e = errno;
    ::close(in[0]), ::close(in[1]);
    return e;
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    const int e = errno;
    ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
    return e;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (std::string& a : args)
    pointers.push_back(a.data());
  pointers.push_back(nullptr);
  const int spawned = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) {
    ::close(in[1]), ::close(out[0]), ::close(err[0]);
    return spawned;
  }
  ends = {in[1], out[0], err[0]};
  return 0;
}

// Where the exchange with a running command stands.
struct Exchange {
  std::string_view input;
  std::size_t done = 0;  // bytes of the input taken
  bool written = true;   // false once the command stopped taking its input before the end
  bool ended = false;    // the command has ended (and is reaped)
  int status = 0;
};

// Gives the command as much more of its input as it takes; the input is closed at its end or once the
// command stops taking it.
void write_input(CommandEnds& ends, Exchange& x) {
  const ssize_t n = ::write(ends.to_child, x.input.data() + x.done, x.input.size() - x.done);
  if (n > 0) x.done += static_cast<std::size_t>(n);
  if ((n < 0 && errno != EINTR && errno != EAGAIN) || x.done == x.input.size()) {
    if (x.done < x.input.size()) x.written = false;
    close_end(ends.to_child);
  }
}

// Reads what the command wrote on one output, kept up to 64 KiB; the end is closed when the output ends.
void read_output(int& fd, std::string& kept) {
  char buffer[8192];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) return;
  if (n <= 0) {
    close_end(fd);
    return;
  }
  kept.append(buffer,
              std::min(static_cast<std::size_t>(n), kOutputKept - std::min(kept.size(), kOutputKept)));
}

// Until the command has taken its input and both outputs have ended; once it has ended itself, what is left
// is read without waiting (a program it left running may hold the outputs open).
void exchange(pid_t pid, CommandEnds& ends, Exchange& x, PipedRun& run) {
  NoSigpipe guard;
  ::fcntl(ends.to_child, F_SETFL, ::fcntl(ends.to_child, F_GETFL) | O_NONBLOCK);
  if (x.input.empty()) close_end(ends.to_child);
  while (ends.open()) {
    pollfd fds[3] = {{ends.to_child, POLLOUT, 0}, {ends.from_out, POLLIN, 0}, {ends.from_err, POLLIN, 0}};
    const int ready = ::poll(fds, 3, x.ended ? 0 : 100);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      if (x.ended) break;
      if (ends.to_child < 0 && ::waitpid(pid, &x.status, WNOHANG) == pid) x.ended = true;
      continue;
    }
    if (ends.to_child >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) write_input(ends, x);
    if (ends.from_out >= 0 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0)
      read_output(ends.from_out, run.output);
    if (ends.from_err >= 0 && (fds[2].revents & (POLLIN | POLLERR | POLLHUP)) != 0)
      read_output(ends.from_err, run.errors);
  }
  close_end(ends.to_child);
  close_end(ends.from_out);
  close_end(ends.from_err);
}

}  // namespace

PipedRun run_piped(const std::vector<std::string>& argv, std::string_view input) {
  PipedRun run;
  if (argv.empty() || argv[0].empty()) {
    run.error = ENOENT;
    return run;
  }
  CommandEnds ends;
  pid_t pid = 0;
  run.error = start_command(argv, ends, pid);
  if (run.error != 0) return run;

  Exchange x;
  x.input = input;
  exchange(pid, ends, x, run);
  while (!x.ended && ::waitpid(pid, &x.status, 0) < 0) {
    if (errno != EINTR) {
      run.error = errno;
      return run;
    }
  }
  const int status = x.status;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  // A command that ended before it took all of the report did not print it, whatever its status.
  if (!x.written && run.status == 0) run.status = 128 + SIGPIPE;
  return run;
}

}  // namespace quillard::platform
