#pragma once

// `quillard serve`: the browser view over HTTP (HTTPS with a certificate), on a thread pool. Every request is
// answered by the Site from its own reading station, so the workers share nothing but the read-only Site and
// the password file.

#include <memory>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "web/pages.h"
#include "web/passwords.h"

namespace quillard::web {

inline constexpr int kDefaultPort = 8080;

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = kDefaultPort;
  std::string password_file;
  std::string cert;
  std::string key;
};

// The arguments after `serve`: --listen ADDR:PORT ([::1]:PORT for IPv6), --password-file FILE, --cert FILE,
// --key FILE. False, with the reason in `error`, for anything else, or for a listen address beyond the
// loopback without a password file, or a certificate without its key.
bool parse_serve_options(const std::vector<std::string>& args, ServeOptions& options, std::string& error);

// True for an address of this machine only (127.0.0.0/8, ::1, localhost).
bool is_loopback(const std::string& host);

class WebServer {
 public:
  // `users` null: no authentication (the loopback without a password file).
  WebServer(const Site& site, std::shared_ptr<const PasswordFile> users);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Sets up HTTPS with the certificate and key (PEM files); false, with the reason, when they cannot be used.
  bool use_tls(const std::string& cert, const std::string& key, std::string& error);
  // Binds the address; port 0 takes any free port. The port bound, or -1.
  int bind(const std::string& host, int port);
  // Serves until stop() is called.
  void run();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// `quillard serve ...`, in the current folder. Exit code 0 after a stop by a signal; 2 for bad arguments;
// 1 when the folder, the password file or the address cannot be used.
int run_serve(const std::vector<std::string>& args, const platform::Settings& settings);

}  // namespace quillard::web
