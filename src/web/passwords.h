#pragma once

// The users of the browser view beyond the loopback: a password file of `user:hash` lines, each hash in the
// crypt(3) SHA-512 form ("$6$" and a random salt). No password is ever kept in the clear.

#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace quillard::web {

// The SHA-512 crypt hash of `password` with a fresh random salt; empty, with the reason in `error`, when it
// cannot be made.
std::string hash_password(std::string_view password, std::string& error);

// True when `password` gives `hash` (compared in constant time).
bool password_matches(std::string_view password, const std::string& hash);

// A user name of a password file: 1-64 characters, none a colon, a blank or a control character.
bool valid_user_name(std::string_view user);

class PasswordFile {
 public:
  // Reads the file; false, with the reason in `error`, when it cannot be read or a line is not `user:$6$...`.
  bool load(const std::string& path, std::string& error);
  // True when the user is in the file and the password matches its hash. An unknown user costs the same work
  // as a known one, so the answer's time does not tell which users exist.
  bool check(std::string_view user, std::string_view password) const;
  std::size_t size() const { return users_.size(); }

 private:
  struct User {
    std::string name;
    std::string hash;
  };
  std::vector<User> users_;
};

// `quillard passwd FILE USER`: reads the password (without echo from the terminal, or one line of standard
// input when it is no terminal), and adds or replaces the user's line in FILE, which is written with mode
// 0600 (a new file replaces the old one at once, so a reader never sees half a file). 0 on success.
// Every file is read and written through `fs`.
int run_passwd(platform::FileSystem& fs, const std::vector<std::string>& args, std::istream& in,
               std::ostream& out, std::ostream& err);

}  // namespace quillard::web
