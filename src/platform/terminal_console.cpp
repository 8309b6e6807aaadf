#include "platform/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/exit.h"

namespace quillard::platform {

namespace {

// What signal handling needs, and nothing else: the flags the handlers set and the state that puts the
// terminal back from inside a handler. The handlers use only write, tcsetattr, sigaction, raise and _exit.
volatile sig_atomic_t g_interrupt = 0;  // SIGINT: Ctrl-Break
volatile sig_atomic_t g_terminate = 0;  // SIGTERM or SIGHUP: the signal number
volatile sig_atomic_t g_resized = 0;    // SIGWINCH
volatile sig_atomic_t g_continued = 0;  // SIGCONT: the terminal must be drawn again

struct TerminalRestore {
  int fd = -1;
  bool tty = false;  // the descriptor is a terminal (its modes are saved)
  termios saved{};
  termios raw{};
  volatile sig_atomic_t taken = 0;  // raw mode and the alternate screen are on
  bool owned = false;               // a console exists
  char enter[512] = {};             // what takes the terminal (TerminalSetup)
  char leave[512] = {};             // what gives it back
  char size[32] = {};               // at the very end: the terminal's size put back, where it was changed
};

void copy_text(char (&to)[512], const std::string& from) {
  std::size_t n = std::min(from.size(), sizeof to - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}
TerminalRestore g_terminal;

constexpr int kWatched[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGCONT, SIGTSTP};
constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};
struct sigaction g_previous[sizeof kWatched / sizeof kWatched[0] + sizeof kFatal / sizeof kFatal[0]];

void write_raw(int fd, const char* bytes) {
  std::size_t left = std::strlen(bytes);
  while (left > 0) {
    ssize_t n = ::write(fd, bytes, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    left -= static_cast<std::size_t>(n);
  }
}

// Gives the terminal back; safe inside a signal handler. At the end (`last`) its size is put back too.
void leave_terminal(bool last = true) {
  if (!g_terminal.taken) return;
  g_terminal.taken = 0;
  write_raw(g_terminal.fd, g_terminal.leave);
  if (last) write_raw(g_terminal.fd, g_terminal.size);
  if (g_terminal.tty) tcsetattr(g_terminal.fd, TCSAFLUSH, &g_terminal.saved);
}

// Takes the terminal again; safe inside a signal handler.
void enter_terminal() {
  if (g_terminal.taken) return;
  if (g_terminal.tty) tcsetattr(g_terminal.fd, TCSAFLUSH, &g_terminal.raw);
  write_raw(g_terminal.fd, g_terminal.enter);
  g_terminal.taken = 1;
}

void on_interrupt(int) {
  g_interrupt = 1;
}
void on_resize(int) {
  g_resized = 1;
}
void on_continue(int) {
  g_continued = 1;
}

void on_terminate(int sig) {
  if (g_terminate != 0) {  // asked twice: the program did not come to a key wait, so end it here
    leave_terminal();
    _exit(kSignalExitBase + sig);
  }
  g_terminate = sig;
}

void on_stop(int sig) {
  int saved_errno = errno;
  leave_terminal(false);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction ours {};
  sigaction(sig, &dfl, &ours);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(sig);
  // Continued: take the terminal again and have everything drawn anew.
  sigaction(sig, &ours, nullptr);
  enter_terminal();
  g_continued = 1;
  errno = saved_errno;
}

void on_fatal(int sig) {
  leave_terminal();
  raise(sig);  // the handler was reset: the signal now does what it always does
}

void install_handlers() {
  std::size_t i = 0;
  for (int sig : kWatched) {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a waiting poll returns at once
    switch (sig) {
      case SIGINT:
        sa.sa_handler = on_interrupt;
        break;
      case SIGWINCH:
        sa.sa_handler = on_resize;
        break;
      case SIGCONT:
        sa.sa_handler = on_continue;
        break;
      case SIGTSTP:
        sa.sa_handler = on_stop;
        break;
      default:
        sa.sa_handler = on_terminate;
        break;
    }
    sigaction(sig, &sa, &g_previous[i++]);
  }
  for (int sig : kFatal) {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    sa.sa_handler = on_fatal;
    sigaction(sig, &sa, &g_previous[i++]);
  }
}

void restore_handlers() {
  std::size_t i = 0;
  for (int sig : kWatched)
    sigaction(sig, &g_previous[i++], nullptr);
  for (int sig : kFatal)
    sigaction(sig, &g_previous[i++], nullptr);
}

std::int64_t now_ms() {
  SystemClock clock;
  return clock.monotonic_ms();
}

}  // namespace

TerminalConsole::Options TerminalConsole::options_for(const Settings& settings, const TerminalCaps& caps) {
  Options options;
  options.caps = caps;
  options.esc_wait_ms = settings.esc_wait_ms;
  options.keys.enhanced_keyboard = settings.enhanced_keyboard;
  options.render.depth = caps.colours < 8 ? ColourDepth::kNone : settings.colour_depth;
  options.render.blink = caps.blink;
  options.render.cursor_shapes = caps.answers_queries;
  const char* codeset = nl_langinfo(CODESET);
  options.chars = CharMap::for_codeset(codeset == nullptr ? "ANSI_X3.4-1968" : codeset);
  return options;
}

std::unique_ptr<TerminalConsole> TerminalConsole::open(const Settings& settings, std::string& error) {
  TerminalCaps caps = TerminalCaps::from_terminfo(nullptr);
  if (std::optional<std::string> why = caps.unusable()) {
    error = "quillard cannot run here: " + *why;
    return nullptr;
  }
  int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = "quillard needs a terminal: " + std::string(std::strerror(errno));
    return nullptr;
  }
  // Reading and writing through two opens, so that the reading one can be non-blocking while writes block.
  int in = ::open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (in < 0) {
    error = "quillard needs a terminal: " + std::string(std::strerror(errno));
    ::close(fd);
    return nullptr;
  }
  termios probe{};
  if (tcgetattr(fd, &probe) != 0) {
    error = "quillard needs a terminal: " + std::string(std::strerror(errno));
    ::close(in);
    ::close(fd);
    return nullptr;
  }
  auto console = std::make_unique<TerminalConsole>(in, fd, options_for(settings, caps));
  console->owns_fds_ = true;
  return console;
}

TerminalConsole::TerminalConsole(int in_fd, int out_fd, Options options)
    : Console(options.keys),
      in_fd_(in_fd),
      out_fd_(out_fd),
      options_(std::move(options)),
      renderer_(options_.render),
      reader_(in_fd) {
  if (g_terminal.owned) std::abort();  // one terminal, one console
  g_terminal.owned = true;
  g_terminal.fd = out_fd;
  g_terminal.size[0] = '\0';
  g_interrupt = 0;
  g_terminate = 0;
  g_resized = 0;
  g_continued = 0;
  blank_.fill(Cell{' ', 0x00});
  g_terminal.tty = tcgetattr(out_fd, &g_terminal.saved) == 0;
  if (g_terminal.tty) {
    termios raw = g_terminal.saved;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_terminal.raw = raw;
    tcsetattr(out_fd, TCSAFLUSH, &raw);  // the answers are not echoed
  }
  in_flags_ = fcntl(in_fd_, F_GETFL);
  if (in_flags_ >= 0) fcntl(in_fd_, F_SETFL, in_flags_ | O_NONBLOCK);
  install_handlers();
  ask_terminal();
  setup_ = terminal_setup(options_.caps, report_);
  copy_text(g_terminal.enter, setup_.enter);
  copy_text(g_terminal.leave, setup_.leave);
  RenderOptions render = options_.render;
  render.chars = &options_.chars;
  render.cursor_colour = report_.cursor_colour;
  renderer_ = Renderer(render);
  enter_terminal();
  read_size();
  if (too_small_) ask_to_resize();
  reader_.start();
}

TerminalConsole::~TerminalConsole() {
  reader_.stop();
  leave_terminal();
  if (g_terminal.tty) tcflush(in_fd_, TCIFLUSH);  // nothing typed during the program reaches the shell
  restore_handlers();
  if (in_flags_ >= 0) fcntl(in_fd_, F_SETFL, in_flags_);
  g_terminal.owned = false;
  g_terminal.fd = -1;
  if (owns_fds_) {
    ::close(in_fd_);
    ::close(out_fd_);
  }
}

// Sends the queries and reads the answers until the last one is in (or the wait is over); keys typed
// meanwhile are kept, with the time they came.
void TerminalConsole::ask_terminal() {
  std::string queries = terminal_queries(options_.caps);
  if (queries.empty()) return;
  write_all(queries);
  std::string input;
  std::int64_t deadline = now_ms() + options_.answer_wait_ms;
  bool done = false;
  while (!done) {
    std::int64_t left = deadline - now_ms();
    if (left <= 0) break;
    pollfd pfd{in_fd_, POLLIN, 0};
    int rc = ::poll(&pfd, 1, static_cast<int>(left));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0 || !(pfd.revents & POLLIN)) break;
    char buf[512];
    ssize_t n = ::read(in_fd_, buf, sizeof buf);
    if (n <= 0) break;
    input.append(buf, static_cast<std::size_t>(n));
    done = take_answers(input, report_);
  }
  if (!input.empty()) receive(input, now_ms());
}

// A terminal smaller than the screen is asked to grow (XTWINOPS 8); its own size is put back at the end.
void TerminalConsole::ask_to_resize() {
  if (!report_.answered) return;
  int rows = rows_, columns = columns_;
  write_all("\x1b[8;" + std::to_string(std::max(rows, kScreenRows)) + ";" +
            std::to_string(std::max(columns, kScreenColumns)) + "t");
  for (int waited = 0; waited < 500 && too_small_; waited += 20) {
    ::poll(nullptr, 0, 20);
    read_size();
  }
  if (rows_ != rows || columns_ != columns) {
    std::string back = "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
    std::memcpy(g_terminal.size, back.c_str(), back.size() + 1);
  }
}

void TerminalConsole::read_size() {
  g_resized = 0;
  winsize ws{};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows_ = ws.ws_row;
    columns_ = ws.ws_col;
  } else {
    rows_ = kScreenRows;  // a terminal that does not say is taken to be large enough
    columns_ = kScreenColumns;
  }
  bool small = rows_ < kScreenRows || columns_ < kScreenColumns;
  if (small != too_small_ || !small) renderer_.invalidate();
  too_small_ = small;
  // A larger terminal shows the screen in its middle.
  if (!small) renderer_.set_origin((rows_ - kScreenRows) / 2 + 1, (columns_ - kScreenColumns) / 2 + 1);
}

void TerminalConsole::write_all(const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(out_fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd pfd{out_fd_, POLLOUT, 0};
      ::poll(&pfd, 1, 100);
      continue;
    }
    if (n <= 0) return;  // the terminal is gone; the next read finds the hang-up
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  bytes_sent_ += bytes.size();
}

void TerminalConsole::show_too_small() {
  std::string out = "\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
  auto line = [&out](const std::string& text) { out += text + "\r\n"; };
  line("Quillard needs 80x25.");
  line("This terminal is " + std::to_string(columns_) + "x" + std::to_string(rows_) + ".");
  line("Please make it larger: 80 columns and 25 lines, or more.");
  line("");
  const char* tmux[] = {"tmux:           the pane needs 25 lines: a terminal of 80x26 or more",
                        "                (the status line takes one), or  tmux resize-pane -y 25"};
  bool in_tmux = std::getenv("TMUX") != nullptr;
  if (in_tmux) {
    for (const char* text : tmux)
      line(text);
  }
  line("xterm, rxvt:    start it with  -geometry 80x25  (xterm resizes itself");
  line("                when its allowWindowOps resource is true)");
  line("GNOME Terminal, Konsole, xfce4-terminal: drag the window's edge (the");
  line("                size shows while resizing), or set 80x25 in the profile");
  line("PuTTY:          Window > Columns 80, Rows 25");
  if (!in_tmux) {
    for (const char* text : tmux)
      line(text);
  }
  line("Linux console:  a smaller font (setfont) gives more lines");
  line("");
  out += "The program goes on when the terminal is large enough.";
  write_all(out);
}

void TerminalConsole::flush() {
  if (suspended_) return;
  bool changed = false;
  if (g_resized) {
    read_size();
    changed = true;
  }
  if (g_continued) {
    g_continued = 0;
    renderer_.invalidate();
    changed = true;
  }
  if (too_small_) {
    if (changed || !message_shown_) show_too_small();
    message_shown_ = true;
    return;
  }
  message_shown_ = false;
  std::string out = blanked() ? renderer_.render(blank_, CursorState{}) : renderer_.render(cells(), cursor());
  last_flush_bytes_ = out.size();
  if (!out.empty()) write_all(out);
}

void TerminalConsole::check_signals() {
  if (g_interrupt) {
    g_interrupt = 0;
    set_break();
  }
  if (g_terminate) {
    int sig = g_terminate;
    leave_terminal();
    exit_program(kSignalExitBase + sig);
  }
}

[[noreturn]] void TerminalConsole::hang_up() {
  leave_terminal();
  exit_program(kSignalExitBase + SIGHUP);
}

void TerminalConsole::collect() {
  for (TerminalReader::Piece& piece : reader_.take())
    receive(piece.bytes, piece.arrived_ms);
  decode_arrived(now_ms(), options_.esc_wait_ms);
}

bool TerminalConsole::wait_input(std::int64_t timeout_ms) {
  check_signals();
  std::int64_t deadline = now_ms() + (timeout_ms > 0 ? timeout_ms : 0);
  for (bool first = true;; first = false) {
    if (g_resized || g_continued) flush();
    if (!first) {
      // Until the deadline, or, for the start of a longer form (a lone Esc, say), until the Esc wait from
      // when it arrived is over, even past the deadline.
      std::int64_t wake = decoder_pending() ? decoder_complete_at(options_.esc_wait_ms) : deadline;
      std::int64_t left = wake - now_ms();
      pollfd pfd{reader_.ready_fd(), POLLIN, 0};
      if (::poll(&pfd, 1, static_cast<int>(left > 0 ? left : 0)) < 0 && errno != EINTR) hang_up();
    }
    collect();
    if (reader_.ended()) {
      feed({}, true);
      if (peek_key() == nullptr) hang_up();  // the terminal is gone
    }
    if (too_small_) clear_keys();  // the user cannot see what the keys would do
    check_signals();
    if (peek_key() != nullptr || break_pending()) return true;
    if (now_ms() >= deadline && !decoder_pending()) return false;
  }
}

void TerminalConsole::drain_terminal() {
  collect();
  feed({}, true);
}

void TerminalConsole::tone(int /*hz*/, int /*hundredths*/) {
  if (!suspended_) write_all("\a");
}

void TerminalConsole::suspend() {
  if (suspended_) return;
  flush();
  reader_.stop();  // the outside program reads the terminal itself
  collect();
  leave_terminal(false);
  // The outside program starts on a cleared normal screen with the cursor where the program's cursor stands
  // (G_RUNPROC puts it at row 25, column 1), as it started on the PC's screen as the program left it, not
  // under whatever the shell showed before the program started. On a larger terminal that is where the
  // screen's cell is shown.
  const CursorState& at = cursor();
  write_all("\x1b[H\x1b[2J\x1b[" + std::to_string(at.row + renderer_.top() - 1) + ";" +
            std::to_string(at.col + renderer_.left() - 1) + "H");
  suspended_ = true;
}

void TerminalConsole::resume() {
  if (!suspended_) return;
  suspended_ = false;
  enter_terminal();
  reader_.start();
  read_size();
  renderer_.invalidate();
  message_shown_ = false;
}

}  // namespace quillard::platform
