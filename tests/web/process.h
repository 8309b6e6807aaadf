/*
 * Starts a child with three pipes in the constructor, writes its input there and closes that pipe,
 * so the child meets the end of its input. Output and error text gather in two strings. A timed
 * read can take error text early; waiting reads both pipes to their end and then collects the exit
 * status, so the strings are complete only after the wait. Destruction kills and reaps a child
 * nobody has waited for.
 */
#pragma once

// The quillard binary run as a real process in a folder, with its standard input given and its output and
// error read.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "built_program.h"

namespace quillard::testing {

class Process {
 public:
  Process(const std::string& folder, const std::vector<std::string>& args, const std::string& input = {}) {
    int in[2], out[2], err[2];
    // Close-on-exec drops the child's spare pipe ends at execv, while the dup2 copies on 0, 1 and
    // 2 survive. A child still holding in[1] would never see its input end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      if (::chdir(folder.c_str()) != 0) ::_exit(127);
      std::vector<std::string> all{quillard_binary()};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& a : all)
        argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    if (!input.empty()) [[maybe_unused]]
      auto n = ::write(in[1], input.data(), input.size());
    ::close(in[1]);
  }
  ~Process() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }

  // Reads the error output until it holds `what` or `seconds` pass; what was read so far.
  std::string read_error_until(const std::string& what, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (error_.find(what) == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{err_, POLLIN, 0};
      // Short polls of 100 ms bring the loop back to its deadline even when the child stays
      // silent.
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(err_, buffer, sizeof buffer);
      if (n <= 0) break;
      error_.append(buffer, static_cast<std::size_t>(n));
    }
    return error_;
  }

  void signal(int sig) { ::kill(pid_, sig); }

  // Waits for the end; the exit code (128 + the signal for a killed process).
  int wait() {
    // Reading comes before waitpid: a child blocked on a full pipe would never exit.
    drain();
    int status = 0;
    ::waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::string& output() const { return output_; }
  const std::string& error() const { return error_; }

 private:
  void drain() {
    for (int* fd : {&out_, &err_}) {
      if (*fd < 0) continue;
      std::string& into = fd == &out_ ? output_ : error_;
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(*fd, buffer, sizeof buffer)) > 0)
        into.append(buffer, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  bool waited_ = false;
  int out_ = -1;
  int err_ = -1;
  std::string output_;
  std::string error_;
};

}  // namespace quillard::testing
