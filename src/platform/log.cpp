/*
 * Writes one-line records to the log file and remembers the failures in memory. Both log_failure
 * and log_event go through append; log_file_failure first splits the path and puts the errno into
 * words. The remembered lines form one process-wide list, which a mutex guards wherever it is read
 * or changed.
 */
#include "platform/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>

namespace quillard::platform {
namespace {

struct Kept {
  std::mutex mutex;
  std::vector<std::string> lines;
};

// Built on first use, so code that runs during static initialisation finds it ready; the language
// makes that first call thread-safe.
Kept& kept() {
  static Kept k;
  return k;
}

void append(std::string_view subject, std::string_view text, std::string_view folder, bool keep) {
  std::string body(subject);
  body += ": ";
  body += text;
  // Kept before the file is touched, so the line survives even when the log cannot be opened. The
  // lock ends here and is not held during the disk work.
  if (keep) {
    std::lock_guard<std::mutex> guard(kept().mutex);
    kept().lines.push_back(body);
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = std::string(stamp) + " pid " + std::to_string(::getpid()) + " " + body + "\n";
  std::string path = folder.empty() ? std::string(kLogFileName) : std::string(folder) + "/" + std::string(kLogFileName);
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t written = ::write(fd, line.data(), line.size());
  (void)written;
  ::close(fd);
}

}  // namespace

std::string describe_errno(int err) {
  switch (err) {
    case ENOSPC: return "no space left on the device";
    case EDQUOT: return "the disk quota is used up";
    case ENOENT: return "no such file or folder";
    case EACCES:
    case EPERM: return "permission denied";
    case EROFS: return "the file system is read-only";
    case EIO: return "an input/output error on the device";
    default: break;
  }
  std::string text = std::strerror(err);
  // The cast matters: tolower is undefined for a negative char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

namespace {

// The folder and the name of a path ("" for a name without a folder).
std::pair<std::string_view, std::string_view> split_path(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {{}, path};
  // "/COPY.MEM" must give the folder "/": cutting at position 0 would leave it empty, which append
  // takes as the current folder.
  return {slash == 0 ? std::string_view("/") : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

void log_failure(std::string_view subject, std::string_view reason, std::string_view folder) {
  append(subject, reason, folder, true);
}

void log_event(std::string_view subject, std::string_view text, std::string_view folder) {
  append(subject, text, folder, false);
}

void log_file_failure(std::string_view path, int err) {
  auto [folder, name] = split_path(path);
  log_failure(name, describe_errno(err), folder);
}

std::string file_failure_text(std::string_view path, int err) {
  return std::string(split_path(path).second) + ": " + describe_errno(err);
}

std::vector<std::string> logged_this_run() {
  std::lock_guard<std::mutex> guard(kept().mutex);
  return kept().lines;
}

void clear_logged_this_run() {
  std::lock_guard<std::mutex> guard(kept().mutex);
  kept().lines.clear();
}

}  // namespace quillard::platform
