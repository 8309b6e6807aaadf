/*
 * Makes and checks salted SHA-512 password hashes, and keeps the password file that holds them. A
 * server calls load() once and then check() per login, which hashes the given password again under
 * the stored salt and compares the texts. The passwd command takes the other way: it checks the
 * name, reads a password, hashes it, rebuilds the file's text in memory and swaps the file. The
 * two ways share only the line format, a name, the first colon and the hash, so a loaded
 * PasswordFile does not see a later change until load() runs again.
 */
#include "web/passwords.h"

#include <crypt.h>
#include <sys/random.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "admin/exit_codes.h"

namespace quillard::web {

namespace {

constexpr std::string_view kSha512Prefix = "$6$";
constexpr int kSaltBytes = 16;
constexpr std::size_t kMostUserName = 64;

// getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
// from `got` until the buffer is full. On failure errno is left for the caller's message.
bool fill_random(char* buffer, std::size_t length) {
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = ::getrandom(buffer + got, length - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Differences are gathered with OR instead of returning at the first one, so the time does not
// show how many leading characters were right. Unequal lengths set `diff` beforehand: "ab" against
// "abc" fails although the two compared characters agree.
bool equal_in_constant_time(std::string_view a, std::string_view b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    diff = static_cast<unsigned char>(diff | (a[i] ^ b[i]));
  return diff == 0;
}

// `setting` is either a fresh salt setting or a whole stored hash; crypt takes the method and salt
// from its front. An empty result means failure.
std::string crypt_text(std::string_view password, const std::string& setting) {
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  const std::string phrase(password);
  const char* result = ::crypt_r(phrase.c_str(), setting.c_str(), data.get());
  // libxcrypt gives a text starting with '*' for a setting it cannot use.
  if (result == nullptr || result[0] == '*') return {};
  // `result` can point into `data`, so it is copied into the returned string before `data` is
  // freed.
  return result;
}

// The hash an unknown user's password is checked against, so that it costs what a known user's does.
const std::string& stand_in_hash() {
  // Made by the first call and kept; other threads arriving meanwhile wait for it, as the language
  // guarantees for a local static.
  static const std::string hash = [] {
    std::string error;
    return hash_password("no user has this password", error);
  }();
  return hash;
}

}  // namespace

std::string hash_password(std::string_view password, std::string& error) {
  char random[kSaltBytes];
  if (!fill_random(random, sizeof random)) {
    error = std::string("no random bytes for the salt: ") + std::strerror(errno);
    return {};
  }
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // The count 0 asks for the method's default number of rounds.
  if (::crypt_gensalt_rn(std::string(kSha512Prefix).c_str(), 0, random, kSaltBytes, setting,
                         sizeof setting) == nullptr) {
    error = std::string("no SHA-512 salt: ") + std::strerror(errno);
    return {};
  }
  std::string hash = crypt_text(password, setting);
  if (hash.empty()) error = "the password could not be hashed";
  return hash;
}

bool password_matches(std::string_view password, const std::string& hash) {
  if (!std::string_view(hash).starts_with(kSha512Prefix)) return false;
  // The stored hash serves as the setting, so the right password gives back exactly the same text.
  const std::string computed = crypt_text(password, hash);
  return !computed.empty() && equal_in_constant_time(computed, hash);
}

bool valid_user_name(std::string_view user) {
  if (user.empty() || user.size() > kMostUserName) return false;
  // Unsigned, so that bytes from 0x80 up pass as parts of UTF-8 letters; as negative chars they
  // would fall under the `c <= ' '` test. The length limit counts bytes too: 33 two-byte letters
  // make 66 and are refused.
  for (unsigned char c : user) {
    if (c == ':' || c <= ' ' || c == 0x7F) return false;
  }
  return true;
}

// After a false result the list may hold the users read before the bad line, so use the object
// only when this returns true.
bool PasswordFile::load(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  users_.clear();
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank lines and # comments are skipped, so the number in the error is the one
    // an editor shows.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || !valid_user_name(std::string_view(line).substr(0, colon)) ||
        !std::string_view(line).substr(colon + 1).starts_with(kSha512Prefix)) {
      error =
          path + ": line " + std::to_string(number) + " is not user:$6$... (write it with quillard passwd)";
      return false;
    }
    users_.push_back(User{line.substr(0, colon), line.substr(colon + 1)});
  }
  if (users_.empty()) {
    error = path + ": no users";
    return false;
  }
  return true;
}

bool PasswordFile::check(std::string_view user, std::string_view password) const {
  for (const User& u : users_) {
    // The first line with the name decides; a later duplicate is not tried.
    if (equal_in_constant_time(u.name, user)) return password_matches(password, u.hash);
  }
  // Run only for the time it takes; the result is dropped, so even a match lets nobody in.
  password_matches(password, stand_in_hash());
  return false;
}

namespace {

// Reads a line from the terminal with echo off.
bool read_hidden(int fd, const char* prompt, std::string& line, std::ostream& err) {
  err << prompt << std::flush;
  termios old{};
  const bool tty = ::tcgetattr(fd, &old) == 0;
  if (tty) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // The Enter key still shows as a new line, so the next prompt does not run on after this one.
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  line.clear();
  char c = 0;
  bool ok = false;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (c == '\n') {
      ok = true;
      break;
    }
    line += c;
  }
  if (tty) ::tcsetattr(fd, TCSAFLUSH, &old);
  // Input that ends without a newline counts if something was typed. An empty line also gives true
  // and is left for read_password to refuse.
  return ok || !line.empty();
}

// The file system calls return a negated errno, so -ENOENT is turned back into ENOENT here.
std::string failure_text(const std::string& path, long err) {
  return path + ": " + std::strerror(static_cast<int>(-err));
}

// The file's text; false, with the reason in `error`, when it cannot be read. A file that is not there reads
// as empty.
bool read_file(platform::FileSystem& fs, const std::string& path, std::string& text, std::string& error) {
  text.clear();
  const int fd = fs.open(path, platform::OpenMode::kReadOnly);
  if (fd == -ENOENT) return true;
  if (fd < 0) {
    error = failure_text(path, fd);
    return false;
  }
  std::int64_t size = fs.size(fd);
  // A failed size call is carried in `got`, so the file is closed before the error is reported.
  long got = size < 0 ? size : 0;
  if (size > 0) {
    text.resize(static_cast<std::size_t>(size));
    got = fs.pread(fd, text.data(), text.size(), 0);
    if (got >= 0) text.resize(static_cast<std::size_t>(got));
  }
  fs.close(fd);
  if (got < 0) {
    error = failure_text(path, got);
    return false;
  }
  return true;
}

// Writes the text beside the file, waits until it is on the disk, and puts it in the file's place at once, so
// that a reader meets the old file or the new one whole.
bool write_file(platform::FileSystem& fs, const std::string& path, const std::string& text,
                std::string& error) {
  const std::string temporary = path + ".new";
  const int fd = fs.open(temporary, platform::OpenMode::kCreatePrivate);
  if (fd < 0) {
    error = failure_text(temporary, fd);
    return false;
  }
  // A longer leftover from an interrupted run would otherwise leave its tail behind the new text.
  long r = fs.truncate(fd, 0);
  std::size_t done = 0;
  while (r >= 0 && done < text.size()) {
    const long n = fs.pwrite(fd, text.data() + done, text.size() - done, static_cast<std::int64_t>(done));
    // A write of zero bytes becomes an I/O error; otherwise the loop would never end.
    if (n <= 0)
      r = n < 0 ? n : -EIO;
    else
      done += static_cast<std::size_t>(n);
  }
  if (r >= 0) r = fs.sync(fd);
  if (r < 0) error = failure_text(temporary, r);
  fs.close(fd);
  if (r >= 0) {
    r = fs.rename(temporary, path);
    if (r < 0) error = failure_text(path, r);
  }
  if (r < 0) fs.unlink(temporary);
  return r >= 0;
}

// The password, typed twice at a terminal or one line of standard input; false, said why, when there is none
// to take.
bool read_password(std::istream& in, std::ostream& err, std::string& password) {
  if (::isatty(STDIN_FILENO)) {
    std::string again;
    if (!read_hidden(STDIN_FILENO, "Password: ", password, err) ||
        !read_hidden(STDIN_FILENO, "Again: ", again, err)) {
      err << "quillard passwd: no password given\n";
      return false;
    }
    if (password != again) {
      err << "quillard passwd: the two passwords differ\n";
      return false;
    }
  } else if (!std::getline(in, password)) {
    err << "quillard passwd: no password on standard input\n";
    return false;
  }
  // Done before the empty test, so a line holding only a carriage return counts as empty.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) {
    err << "quillard passwd: the password is empty\n";
    return false;
  }
  return true;
}

// The password file's text with the user's line replaced, or added at the end; the other users' lines stay as
// they are. False, with the reason in `error`, when the file is there but cannot be read.
bool with_user_line(platform::FileSystem& fs, const std::string& path, const std::string& user,
                    const std::string& hash, std::string& text, bool& replaced, std::string& error) {
  replaced = false;
  std::string before;
  if (!read_file(fs, path, before, error)) return false;
  std::istringstream old(before);
  std::string line;
  while (std::getline(old, line)) {
    // The colon belongs to the match, so "ann" does not hit the line of "anna".
    if (line.starts_with(user + ":")) {
      // Further lines of the same user are dropped, leaving one.
      if (replaced) continue;
      line = user + ":" + hash;
      replaced = true;
    }
    // Also ends an unfinished last line, so an added user starts on a line of their own.
    text += line + "\n";
  }
  if (!replaced) text += user + ":" + hash + "\n";
  return true;
}

}  // namespace

// Nothing is written until the name, the password, the hash and the old text are all in hand, so a
// failure before write_file leaves the file as it was.
int run_passwd(platform::FileSystem& fs, const std::vector<std::string>& args, std::istream& in,
               std::ostream& out, std::ostream& err) {
  if (args.size() != 2) {
    err << "usage: quillard passwd FILE USER\n";
    return admin::kExitUsage;
  }
  const std::string& path = args[0];
  const std::string& user = args[1];
  if (!valid_user_name(user)) {
    err << "quillard passwd: a user name is 1-64 characters without colons, blanks or control characters\n";
    return admin::kExitUsage;
  }
  std::string password;
  if (!read_password(in, err, password)) return admin::kExitNotDone;
  std::string error;
  const std::string hash = hash_password(password, error);
  if (hash.empty()) {
    err << "quillard passwd: " << error << "\n";
    return admin::kExitNotDone;
  }
  std::string text;
  bool replaced = false;
  if (!with_user_line(fs, path, user, hash, text, replaced, error)) {
    err << "quillard passwd: " << error << "\n";
    return admin::kExitNotDone;
  }
  if (!write_file(fs, path, text, error)) {
    err << "quillard passwd: " << error << "\n";
    return admin::kExitNotDone;
  }
  out << (replaced ? "changed the password of " : "added ") << user << " in " << path << "\n";
  return admin::kExitDone;
}

}  // namespace quillard::web
