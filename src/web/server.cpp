#include "web/server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <thread>

#include "admin/exit_codes.h"
#include "platform/settings.h"
#include "web/station.h"

namespace quillard::web {

namespace {

constexpr std::size_t kMostRequestBody = 8 * 1024;
// A connection kept open holds one worker until it is closed or idle for the keep-alive time, so the pool
// is larger than the machine's cores: a few dozen browsers of a sales floor never wait for each other.
constexpr std::size_t kWorkers = 32;
constexpr time_t kKeepAliveSeconds = 2;
constexpr std::size_t kKeepAliveRequests = 1000;
constexpr const char* kRealm = "Basic realm=\"Quillard\", charset=\"UTF-8\"";

// The headers of every answer: nothing is cached (each page shows the files as they are now), no script,
// frame or outside resource is allowed, and the type is never guessed.
httplib::Headers security_headers() {
  return {{"Cache-Control", "no-store"},
          {"X-Content-Type-Options", "nosniff"},
          {"X-Frame-Options", "DENY"},
          {"Referrer-Policy", "no-referrer"},
          {"Content-Security-Policy",
           "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'"}};
}

// The user and password of a Basic Authorization header; false when there is none or it is malformed.
bool basic_credentials(const std::string& header, std::string& user, std::string& password) {
  constexpr std::string_view kBasic = "Basic ";
  if (!std::string_view(header).starts_with(kBasic)) return false;
  std::string decoded;
  unsigned value = 0;
  int bits = 0;
  for (char c : std::string_view(header).substr(kBasic.size())) {
    int d = -1;
    if (c >= 'A' && c <= 'Z')
      d = c - 'A';
    else if (c >= 'a' && c <= 'z')
      d = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      d = c - '0' + 52;
    else if (c == '+')
      d = 62;
    else if (c == '/')
      d = 63;
    else if (c == '=')
      break;
    else
      return false;
    value = (value << 6) | static_cast<unsigned>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      decoded += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  const std::size_t colon = decoded.find(':');
  if (colon == std::string::npos) return false;
  user = decoded.substr(0, colon);
  password = decoded.substr(colon + 1);
  return true;
}

}  // namespace

bool is_loopback(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

namespace {

// ADDR:PORT or [IPV6]:PORT, the port from 0 to 65535, into the options' host and port.
bool parse_listen(const std::string& listen, ServeOptions& options, std::string& error) {
  std::string host;
  std::string port;
  if (listen.starts_with("[")) {
    const std::size_t close = listen.find("]:");
    if (close == std::string::npos) {
      error = "--listen takes ADDR:PORT or [IPV6]:PORT";
      return false;
    }
    host = listen.substr(1, close - 1);
    port = listen.substr(close + 2);
  } else {
    const std::size_t colon = listen.rfind(':');
    if (colon == std::string::npos || listen.find(':') != colon) {
      error = "--listen takes ADDR:PORT or [IPV6]:PORT";
      return false;
    }
    host = listen.substr(0, colon);
    port = listen.substr(colon + 1);
  }
  int number = -1;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (host.empty() || port.empty() || ec != std::errc{} || end != port.data() + port.size() || number < 0 ||
      number > 65535) {
    error = "--listen takes ADDR:PORT with a port from 0 to 65535";
    return false;
  }
  options.host = host;
  options.port = number;
  return true;
}

}  // namespace

bool parse_serve_options(const std::vector<std::string>& args, ServeOptions& options, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    if (a == "--listen") {
      std::string listen;
      if (!value(listen) || !parse_listen(listen, options, error)) return false;
    } else if (a == "--password-file") {
      if (!value(options.password_file)) return false;
    } else if (a == "--cert") {
      if (!value(options.cert)) return false;
    } else if (a == "--key") {
      if (!value(options.key)) return false;
    } else {
      error = "unknown argument " + a;
      return false;
    }
  }
  if (options.cert.empty() != options.key.empty()) {
    error = "--cert and --key go together";
    return false;
  }
  if (!is_loopback(options.host) && options.password_file.empty()) {
    error = "listening on " + options.host + " (beyond the loopback) needs --password-file FILE";
    return false;
  }
  return true;
}

struct WebServer::Impl {
  const Site& site;
  std::shared_ptr<const PasswordFile> users;
  std::unique_ptr<httplib::Server> server;

  void set_up() {
    httplib::Server& s = *server;
    s.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    s.set_keep_alive_timeout(kKeepAliveSeconds);
    // The library listens with a short queue of waiting connections; a browser that keeps its connection
    // for many requests rarely needs a new one.
    s.set_keep_alive_max_count(kKeepAliveRequests);
    // Small answers go out at once instead of waiting for the client's acknowledgement.
    s.set_tcp_nodelay(true);
    s.set_payload_max_length(kMostRequestBody);
    s.set_default_headers(security_headers());
    s.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
      if (!users) return httplib::Server::HandlerResponse::Unhandled;
      std::string user;
      std::string password;
      if (basic_credentials(request.get_header_value("Authorization"), user, password) &&
          users->check(user, password))
        return httplib::Server::HandlerResponse::Unhandled;
      response.status = 401;
      response.set_header("WWW-Authenticate", kRealm);
      response.set_content(
          "<!DOCTYPE html><title>Quillard</title><p>The station's user name and password "
          "are needed.</p>\n",
          "text/html; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    });
    s.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      Params params;
      for (const auto& [name, value] : request.params)
        params.emplace(name, value);
      Response answer = site.get(request.path, params);
      response.status = answer.status;
      if (!answer.filename.empty())
        response.set_header("Content-Disposition", "inline; filename=\"" + answer.filename + "\"");
      response.set_content(answer.body, answer.content_type.c_str());
    });
  }
};

WebServer::WebServer(const Site& site, std::shared_ptr<const PasswordFile> users)
    : impl_(new Impl{site, std::move(users), std::make_unique<httplib::Server>()}) {
  impl_->set_up();
}

WebServer::~WebServer() = default;

bool WebServer::use_tls(const std::string& cert, const std::string& key, std::string& error) {
  auto tls = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
  if (!tls->is_valid()) {
    error = "the certificate " + cert + " or the key " + key + " cannot be used";
    return false;
  }
  impl_->server = std::move(tls);
  impl_->set_up();
  return true;
}

int WebServer::bind(const std::string& host, int port) {
  if (port == 0) return impl_->server->bind_to_any_port(host);
  return impl_->server->bind_to_port(host, port) ? port : -1;
}

void WebServer::run() {
  impl_->server->listen_after_bind();
}

void WebServer::stop() {
  impl_->server->stop();
}

namespace {

void say(const std::string& text) {
  std::fprintf(stderr, "quillard serve: %s\n", text.c_str());
}

// The station's users from the password file, when one is given; false, said why, when it cannot be read.
bool load_users(const ServeOptions& options, std::shared_ptr<PasswordFile>& users) {
  if (options.password_file.empty()) return true;
  users = std::make_shared<PasswordFile>();
  std::string error;
  if (users->load(options.password_file, error)) return true;
  say(error);
  return false;
}

// The installation settings and the page setup of the reports, each problem with them said.
Site site_of_the_folder() {
  platform::Settings settings = platform::Settings::from_environment();
  for (const std::string& problem : settings.problems)
    say(problem);
  platform::PageSetup page = platform::PageSetup::from_environment();
  for (const std::string& problem : page.problems)
    say(problem);
  std::string error;
  if (platform::find_print_font(page, error).empty()) say("the reports' PDF pages cannot be made: " + error);
  return Site({}, settings, page);
}

// The folder must hold the six files: the view never creates one.
bool folder_can_be_read(const Site& site) {
  try {
    ReadStation station(site.directory(), site.settings(), site.page());
    station.open_all();
    return true;
  } catch (const ReadFailure& failure) {
    say("the data folder cannot be read: " + failure.text());
    return false;
  }
}

// The signals that stop the server, blocked here so that only the thread that waits for them takes them: the
// workers started after this never see them.
sigset_t block_stopping_signals() {
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGINT);
  sigaddset(&stopping, SIGTERM);
  sigaddset(&stopping, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
  return stopping;
}

// HTTPS when a certificate is given, and the address bound; the port, or -1 (said why).
int listen_on(WebServer& server, const ServeOptions& options) {
  std::string error;
  if (!options.cert.empty() && !server.use_tls(options.cert, options.key, error)) {
    say(error);
    return -1;
  }
  const int port = server.bind(options.host, options.port);
  if (port < 0) say("cannot listen on " + options.host + ":" + std::to_string(options.port));
  return port;
}

// Where the view is served, with a warning for plain HTTP beyond the loopback.
void announce(const ServeOptions& options, int port) {
  const bool tls = !options.cert.empty();
  if (!tls && !is_loopback(options.host)) {
    say("warning: plain HTTP beyond the loopback; passwords and pages cross the network unencrypted (use "
        "--cert and --key for HTTPS)");
  }
  const bool v6 = options.host.find(':') != std::string::npos;
  std::fprintf(stderr, "quillard serve: %s://%s%s%s:%d/\n", tls ? "https" : "http", v6 ? "[" : "",
               options.host.c_str(), v6 ? "]" : "", port);
}

// Serves until one of the stopping signals comes.
void serve_until_stopped(WebServer& server, const sigset_t& stopping) {
  std::thread watcher([&] {
    int signal = 0;
    sigwait(&stopping, &signal);
    server.stop();
  });
  server.run();
  pthread_kill(watcher.native_handle(), SIGTERM);
  watcher.join();
}

}  // namespace

int run_serve(const std::vector<std::string>& args) {
  ServeOptions options;
  std::string error;
  if (!parse_serve_options(args, options, error)) {
    say(error);
    return admin::kExitUsage;
  }
  std::shared_ptr<PasswordFile> users;
  if (!load_users(options, users)) return admin::kExitNotDone;
  const Site site = site_of_the_folder();
  install_read_failure_handler();
  if (!folder_can_be_read(site)) return admin::kExitNotDone;
  const sigset_t stopping = block_stopping_signals();
  WebServer server(site, users);
  const int port = listen_on(server, options);
  if (port < 0) return admin::kExitNotDone;
  announce(options, port);
  serve_until_stopped(server, stopping);
  return admin::kExitDone;
}

}  // namespace quillard::web
