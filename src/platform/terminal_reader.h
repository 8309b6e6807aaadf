#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillard::platform {

// Reads the terminal whenever input is waiting, on a thread of its own, and keeps each piece with the time it
// arrived (the monotonic clock of SystemClock), so that keys typed while the program pauses, works or prints
// are timed as they were typed. The program collects the pieces when it looks for keys; a descriptor becomes
// readable whenever some wait. The thread takes no signals: they all go to the program's own thread.
class TerminalReader {
 public:
  struct Piece {
    std::string bytes;
    std::int64_t arrived_ms = 0;
  };

  explicit TerminalReader(int fd);  // reads `fd` (non-blocking), which it does not own
  ~TerminalReader();
  TerminalReader(const TerminalReader&) = delete;
  TerminalReader& operator=(const TerminalReader&) = delete;

  // Starts and stops reading (an outside program has the terminal in between). Both wait for the thread.
  void start();
  void stop();
  bool running() const { return thread_.joinable(); }

  // Readable while pieces wait or the terminal is gone.
  int ready_fd() const { return wake_[0]; }
  // The pieces read so far, oldest first; they are taken.
  std::vector<Piece> take();
  // The terminal reported an end of input or an error (a hang-up).
  bool ended() const { return ended_.load(); }

 private:
  void run();
  void wake();

  int fd_;
  int wake_[2] = {-1, -1};  // becomes readable when pieces wait
  int stop_[2] = {-1, -1};  // tells the thread to end
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Piece> pieces_;
  std::atomic<bool> ended_{false};
};

}  // namespace quillard::platform
