/*
 * A thread waits in poll on the terminal and a stop pipe, reads until nothing is left, and queues
 * the bytes as one piece stamped with the time. The mutex guards the queue alone; a byte in the
 * wake pipe tells the owner to call take(). End of input or a read error, unless the program is in
 * the background, sets ended_, wakes the owner and ends the thread.
 */
#include "platform/terminal_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/clock.h"

namespace quillard::platform {

namespace {

void make_pipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) std::abort();  // no descriptors left at start
}

void drain(int fd) {
  char buf[64];
  while (::read(fd, buf, sizeof buf) > 0) {
  }
}

}  // namespace

TerminalReader::TerminalReader(int fd) : fd_(fd) {
  make_pipe(wake_);
  make_pipe(stop_);
}

TerminalReader::~TerminalReader() {
  stop();
  for (int f : {wake_[0], wake_[1], stop_[0], stop_[1]})
    ::close(f);
}

void TerminalReader::start() {
  if (thread_.joinable()) return;
  // The thread polls the stop pipe but does not read it, so the byte left by the last stop() would
  // end the new thread at once.
  drain(stop_[0]);
  // The thread is made with every signal blocked, so that the handlers run on the program's thread.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  thread_ = std::thread([this] { run(); });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void TerminalReader::stop() {
  if (!thread_.joinable()) return;
  char b = 1;
  while (::write(stop_[1], &b, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
}

std::vector<TerminalReader::Piece> TerminalReader::take() {
  // Drained before the swap: a piece queued in between costs at most a spare wake-up, while the
  // other order could swallow the byte of a piece still waiting.
  drain(wake_[0]);
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Piece> out;
  out.swap(pieces_);
  return out;
}

void TerminalReader::wake() {
  char b = 1;
  (void)!::write(wake_[1], &b, 1);  // a full pipe is already readable
}

void TerminalReader::run() {
  SystemClock clock;
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    int rc = ::poll(fds, 2, -1);
    if (rc < 0) {
      if (errno == EINTR) continue;
      ended_ = true;
      wake();
      return;
    }
    if (fds[1].revents) return;
    if (fds[0].revents == 0) continue;
    std::string bytes;
    char buf[512];
    bool end = false;
    for (;;) {
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0) {
        bytes.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      end = n == 0 || errno != EAGAIN;
      break;
    }
    if (end && tcgetpgrp(fd_) != getpgrp() && tcgetpgrp(fd_) > 0) {
      // In the background (after Ctrl-Z and bg) reading is refused until the program is brought back.
      end = false;
      ::poll(fds + 1, 1, 200);
      if (fds[1].revents) return;
    }
    // Bytes read before a hang-up are queued before ended_ is set, so the end does not overtake
    // them.
    if (!bytes.empty()) {
      std::lock_guard<std::mutex> lock(mutex_);
      pieces_.push_back(Piece{std::move(bytes), clock.monotonic_ms()});
    }
    if (end) ended_ = true;
    wake();
    if (end) return;
  }
}

}  // namespace quillard::platform
