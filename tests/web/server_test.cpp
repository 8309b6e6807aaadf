// The browser view over a real socket: every page, the headers, authentication, HTTPS, the command line of
// serve, due and passwd as real processes.

#include <sys/stat.h>
#include "http_client.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "admin/fields.h"
#include "fixture.h"
#include "platform/file_system.h"
#include "process.h"
#include "web/passwords.h"
#include "web/server.h"

namespace quillard::testing {
namespace {

// A server on a free port of the loopback, serving from a thread until the end of the test.
class RunningServer {
 public:
  // TLS is set up before the bind, and the bind runs here rather than in the thread, so the port
  // is known when the constructor returns. Port 0 lets the system choose a free one. A fatal test
  // assertion cannot stand in a constructor, so the results are kept in tls_ok and port for the
  // test to check.
  RunningServer(const web::Site& site, std::shared_ptr<const web::PasswordFile> users = nullptr,
                const std::string& cert = {}, const std::string& key = {})
      : server(site, std::move(users)) {
    if (!cert.empty()) {
      std::string error;
      tls_ok = server.use_tls(cert, key, error);
    }
    port = server.bind("127.0.0.1", 0);
    thread = std::thread([this] { server.run(); });
  }
  // The stop makes run() return and the join waits for that. Destroying a thread that is still
  // joinable would end the whole test program, and run() must be over before the server goes.
  ~RunningServer() {
    server.stop();
    thread.join();
  }
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(10);
    c.set_read_timeout(60);
    return c;
  }

  web::WebServer server;
  bool tls_ok = true;
  int port = -1;
  std::thread thread;
};

// Each page is fetched over the socket and compared with what the site object gives for the same
// path and parameters when called directly, so the test covers the transport and the headers, not
// the wording of the pages.
TEST_F(WebTest, EveryPageOverARealSocketIsThePageOfTheSite) {
  const std::uint32_t n =
      copy({.client = "ACME FEED", .product = "MASH", .needed = today_day(), .memo = "Buy."});
  RunningServer running(site);
  ASSERT_GT(running.port, 0);
  httplib::Client client = running.client();
  const std::string date = admin::date_text(today_day());
  const std::vector<std::pair<std::string, web::Params>> pages = {
      {"/", {}},
      {"/list/client", {}},
      {"/list/date", {{"q", "1/1/91"}}},
      {"/list/salesperson", {}},
      {"/list/announcer", {}},
      {"/list/product", {{"q", "M"}}},
      {"/copy/" + std::to_string(n), {}},
      {"/picks", {}},
      {"/due", {{"days", "3"}}},
      {"/reports", {}},
      {"/report/production", {{"client", "ACME FEED"}, {"date", date}}},
      {"/report/affidavit", {{"client", "ACME FEED"}, {"date", date}}},
      {"/report/coop", {{"client", "ACME FEED"}, {"date", date}}},
  };
  for (const auto& [path, params] : pages) {
    SCOPED_TRACE(path);
    // The client encodes these values into the URL and the server must decode them: the space in
    // ACME FEED and the slashes in 1/1/91 have to come back unchanged for the bodies to match.
    httplib::Params query(params.begin(), params.end());
    auto r = client.Get(path.c_str(), query, httplib::Headers{});
    // The result is false when no answer came at all; it must be checked before it is
    // dereferenced.
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, site.get(path, params).body);
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_NE(r->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
  }
  auto pdf = client.Get("/report/production.pdf", httplib::Params{{"client", "ACME FEED"}, {"date", date}},
                        httplib::Headers{});
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->status, 200);
  EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");
  // The client name goes into the file name with its space turned into an underscore. What follows
  // the last dash is left unchecked.
  EXPECT_TRUE(
      pdf->get_header_value("Content-Disposition").starts_with("inline; filename=\"single-ACME_FEED-"))
      << pdf->get_header_value("Content-Disposition");
  EXPECT_TRUE(pdf->body.starts_with("%PDF-"));
  auto missing = client.Get("/no/such/page");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  // The view answers reads; for a POST to an existing page any status but 200 will do.
  auto post = client.Post("/list/client", "x", "text/plain");
  ASSERT_TRUE(post);
  EXPECT_NE(post->status, 200);
}

// Writes one "user:hash" line for each pair. The stream is closed by the time the caller has the
// returned path, so the call can stand directly inside a load.
std::string write_password_file(const std::string& path,
                                const std::vector<std::pair<std::string, std::string>>& users) {
  std::ofstream out(path);
  for (const auto& [user, password] : users) {
    std::string error;
    out << user << ":" << web::hash_password(password, error) << "\n";
  }
  return path;
}

// One password file with two users serves all the cases. It is loaded before the server starts,
// because the server holds it as const. The third case pairs one user's name with the other's
// password, which a check of the password alone would let through.
TEST_F(WebTest, AuthenticationRefusesAWrongPasswordAndNoPassword) {
  auto users = std::make_shared<web::PasswordFile>();
  std::string error;
  ASSERT_TRUE(users->load(
      write_password_file(folder.file("users"), {{"traffic", "s3cret"}, {"sales", "other"}}), error))
      << error;
  RunningServer running(site, users);
  struct Case {
    std::string what;
    std::optional<std::pair<std::string, std::string>> credentials;
    // Sent as the Authorization header exactly as written, for the forms that set_basic_auth
    // cannot produce; empty means no such header.
    std::string raw_header;
    int status;
  };
  const Case cases[] = {
      {"no credentials", std::nullopt, "", 401},
      {"wrong password", std::make_pair("traffic", "secret"), "", 401},
      {"another user's password", std::make_pair("sales", "s3cret"), "", 401},
      {"unknown user", std::make_pair("nobody", "s3cret"), "", 401},
      {"empty password", std::make_pair("traffic", ""), "", 401},
      {"not basic", std::nullopt, "Bearer dHJhZmZpYzpzM2NyZXQ=", 401},
      {"malformed", std::nullopt, "Basic !!!", 401},
      {"no colon", std::nullopt, "Basic dHJhZmZpYw==", 401},
      {"right", std::make_pair("traffic", "s3cret"), "", 200},
      {"second user", std::make_pair("sales", "other"), "", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    httplib::Client client = running.client();
    if (c.credentials) client.set_basic_auth(c.credentials->first, c.credentials->second);
    httplib::Headers headers;
    if (!c.raw_header.empty()) headers.emplace("Authorization", c.raw_header);
    auto r = client.Get("/list/client", headers);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    if (c.status == 401) {
      // A refusal must name the Basic scheme, or a browser would not ask for a password, and its
      // body must not carry the heading of the page that was asked for.
      EXPECT_NE(r->get_header_value("WWW-Authenticate").find("Basic realm="), std::string::npos);
      EXPECT_EQ(r->body.find("BROWSE BY CLIENT"), std::string::npos);
    }
  }
}

// Covers parsing only: no socket is opened and no file is read, so the names of password files,
// certificates and keys here need not exist. The host and port of a refused row are placeholders
// that are not compared.
TEST(ServeOptions, TheLoopbackIsOpenAndEverythingElseNeedsAPasswordFile) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string host;
    int port;
  };
  const Case cases[] = {
      {{}, true, "127.0.0.1", 8080},
      {{"--listen", "127.0.0.1:9000"}, true, "127.0.0.1", 9000},
      {{"--listen", "[::1]:9001"}, true, "::1", 9001},
      {{"--listen", "localhost:0"}, true, "localhost", 0},
      {{"--listen", "0.0.0.0:8080"}, false, "", 0},
      {{"--listen", "192.168.1.5:8080"}, false, "", 0},
      {{"--listen", "[::]:8080"}, false, "", 0},
      {{"--listen", "0.0.0.0:8080", "--password-file", "users"}, true, "0.0.0.0", 8080},
      {{"--listen", "10.0.0.1:443", "--password-file", "u", "--cert", "c.pem", "--key", "k.pem"},
       true,
       "10.0.0.1",
       443},
      {{"--cert", "c.pem"}, false, "", 0},
      {{"--listen", "127.0.0.1"}, false, "", 0},
      {{"--listen", "127.0.0.1:99999"}, false, "", 0},
      {{"--listen", "127.0.0.1:80x"}, false, "", 0},
      {{"--listen"}, false, "", 0},
      {{"--verbose"}, false, "", 0},
  };
  for (const Case& c : cases) {
    web::ServeOptions options;
    std::string error;
    const bool ok = web::parse_serve_options(c.args, options, error);
    EXPECT_EQ(ok, c.ok) << ::testing::PrintToString(c.args) << " " << error;
    if (ok && c.ok) {
      EXPECT_EQ(options.host, c.host);
      EXPECT_EQ(options.port, c.port);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
  for (const char* host : {"127.0.0.1", "127.1.2.3", "::1", "localhost"})
    EXPECT_TRUE(web::is_loopback(host)) << host;
  for (const char* host : {"0.0.0.0", "::", "128.0.0.1", "10.0.0.1", "example.com", "::ffff:127.0.0.1x", ""})
    EXPECT_FALSE(web::is_loopback(host)) << host;
}

TEST(Passwords, AreSha512CryptHashesWithARandomSalt) {
  std::string error;
  const std::string a = web::hash_password("s3cret", error);
  const std::string b = web::hash_password("s3cret", error);
  ASSERT_TRUE(a.starts_with("$6$")) << a << error;
  EXPECT_NE(a, b);  // a fresh salt every time
  EXPECT_EQ(a.find("s3cret"), std::string::npos);
  EXPECT_TRUE(web::password_matches("s3cret", a));
  EXPECT_TRUE(web::password_matches("s3cret", b));
  // The comparison is exact: a trailing space makes another password.
  EXPECT_FALSE(web::password_matches("s3cret ", a));
  EXPECT_FALSE(web::password_matches("", a));
  // Only SHA-512 hashes count: a password kept in the clear never matches.
  EXPECT_FALSE(web::password_matches("s3cret", "s3cret"));
  EXPECT_FALSE(web::password_matches("s3cret", ""));
  // A colon would end the name early in a "user:hash" line. Blanks, tabs, an empty name and one of
  // 65 characters are refused too.
  for (const std::string& bad : std::vector<std::string>{"", "a:b", "a b", "tab\there", std::string(65, 'x')})
    EXPECT_FALSE(web::valid_user_name(bad)) << bad;
  EXPECT_TRUE(web::valid_user_name("traffic-desk"));

  DataFolder folder;
  web::PasswordFile file;
  // A load fails for an empty file, a password in the clear, a line without a colon and a line
  // without a user name. The temporary stream closes at the end of its statement, so the text is
  // on file before the load reads it.
  for (const char* text : {"", "traffic:s3cret\n", "traffic\n", ":$6$x$y\n"}) {
    std::ofstream(folder.file("users")) << text;
    EXPECT_FALSE(file.load(folder.file("users"), error)) << text;
  }
  EXPECT_FALSE(file.load(folder.file("missing"), error));
}

// Runs the real binary, so the password arrives through a pipe. The first call creates the file,
// the second adds a user and the third replaces one, and each result is read back through
// PasswordFile.
TEST(PasswdCommand, WritesUserLinesOfHashesWithMode0600) {
  DataFolder folder;
  const std::string users = folder.file("users");
  {
    Process p(folder.path(), {"passwd", users, "traffic"}, "s3cret\n");
    EXPECT_EQ(p.wait(), 0) << p.error();
  }
  {
    Process p(folder.path(), {"passwd", users, "sales"}, "other\n");
    EXPECT_EQ(p.wait(), 0) << p.error();
  }
  struct stat st {};
  ASSERT_EQ(::stat(users.c_str(), &st), 0);
  // The mask keeps the permission bits: the owner may read and write, group and others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  web::PasswordFile file;
  std::string error;
  ASSERT_TRUE(file.load(users, error)) << error;
  EXPECT_EQ(file.size(), 2u);
  EXPECT_TRUE(file.check("traffic", "s3cret"));
  EXPECT_TRUE(file.check("sales", "other"));
  // A new password replaces the user's line; the other stays.
  {
    Process p(folder.path(), {"passwd", users, "traffic"}, "changed\n");
    EXPECT_EQ(p.wait(), 0) << p.error();
  }
  ASSERT_TRUE(file.load(users, error));
  // Still two users: the changed line took the place of the old one instead of joining it.
  EXPECT_EQ(file.size(), 2u);
  EXPECT_FALSE(file.check("traffic", "s3cret"));
  EXPECT_TRUE(file.check("traffic", "changed"));
  EXPECT_TRUE(file.check("sales", "other"));
  std::ifstream in(users);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("changed"), std::string::npos);

  struct Refused {
    std::vector<std::string> args;
    std::string input;
    int code;
  };
  // Code 2 is for wrong arguments, here a colon in the name or no name at all. Code 1 is for
  // arguments that are fine but a password that is not: an empty line, or input that ends before
  // any line.
  for (const Refused& r :
       {Refused{{"passwd", users, "a:b"}, "x\n", 2}, Refused{{"passwd", users}, "x\n", 2},
        Refused{{"passwd", users, "empty"}, "\n", 1}, Refused{{"passwd", users, "none"}, "", 1}}) {
    Process p(folder.path(), r.args, r.input);
    EXPECT_EQ(p.wait(), r.code) << ::testing::PrintToString(r.args);
  }
  ASSERT_TRUE(file.load(users, error));
  EXPECT_EQ(file.size(), 2u);
}

// Every call of the command failing in turn: the command fails, and the file stays as it was, whole, with no
// new file left beside it; a write that cannot be brought to the disk is a failure.
TEST(PasswdCommand, EveryFailedCallLeavesTheOldFileWholeAndNothingBesideIt) {
  if (::isatty(STDIN_FILENO)) GTEST_SKIP() << "the command reads the password from the terminal";
  DataFolder folder;
  const std::string users = folder.file("users");
  platform::PosixFileSystem posix;
  // Calls the command in this process, so that a file system with a planned failure can be passed
  // in. The arguments are those after the command's name.
  auto run = [&](platform::FileSystem& fs, const std::string& user, const std::string& password) {
    std::istringstream in(password + "\n");
    std::ostringstream out, err;
    return web::run_passwd(fs, {users, user}, in, out, err);
  };
  ASSERT_EQ(run(posix, "traffic", "s3cret"), 0);
  auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string before = bytes(users);
  // A run without failures counts the file system calls. Each pass below puts the one-user file
  // back first, so that call number k is the same step as in this counted run.
  std::uint64_t calls = 0;
  {
    platform::FaultyFileSystem counting(posix);
    ASSERT_EQ(run(counting, "sales", "other"), 0);
    calls = counting.calls();
  }
  // Every call but the closes fails the command when it fails: the old file's open, size and read, the new
  // file's open, truncate, write and sync, and the rename.
  int failed = 0;
  for (std::uint64_t call = 1; call <= calls; ++call) {
    { std::ofstream(users, std::ios::binary | std::ios::trunc) << before; }
    platform::FaultyFileSystem faulty(posix);
    faulty.fail_call(call, EIO);
    // Success despite the failed call is allowed only if the new content is in place. With any
    // other exit code the old bytes must be untouched.
    if (run(faulty, "sales", "other") == 0) {
      EXPECT_NE(bytes(users), before) << "call " << call;
    } else {
      ++failed;
      EXPECT_EQ(bytes(users), before) << "call " << call;
    }
    EXPECT_FALSE(std::filesystem::exists(users + ".new")) << "call " << call;
  }
  EXPECT_EQ(failed, 8);
  // The last pass may have left either the old or the new content; a plain run on top of it must
  // give both users in both cases.
  ASSERT_EQ(run(posix, "sales", "other"), 0);
  web::PasswordFile file;
  std::string error;
  ASSERT_TRUE(file.load(users, error)) << error;
  EXPECT_TRUE(file.check("sales", "other"));
  EXPECT_TRUE(file.check("traffic", "s3cret"));
}

// Exit code 2 means that the options were refused, 1 that they were accepted but a needed file was
// not there. The error text is read after wait(), which is what collects it.
TEST(ServeCommand, RefusesToStartBeyondTheLoopbackWithoutAPasswordFileOrWithoutItsFiles) {
  DataFolder folder;
  {
    Process p(folder.path(), {"serve"});
    EXPECT_EQ(p.wait(), 1);
    EXPECT_NE(p.error().find("FILE NOT FOUND"), std::string::npos) << p.error();
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));  // nothing created
  {
    Process p(folder.path(), {"serve", "--listen", "0.0.0.0:0"});
    EXPECT_EQ(p.wait(), 2);
    EXPECT_NE(p.error().find("--password-file"), std::string::npos) << p.error();
  }
  {
    // Naming a password file satisfies the option check, so the code is now 1 instead of 2,
    // although the listen address is the same.
    Process p(folder.path(), {"serve", "--listen", "0.0.0.0:0", "--password-file", folder.file("none")});
    EXPECT_EQ(p.wait(), 1);
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// Takes the port from the server's own message, since with port 0 only the process knows which one
// it got.
TEST_F(WebTest, ServeAsAProcessWarnsOnPlainHttpBeyondTheLoopbackAndAsksForThePassword) {
  copy({.client = "ACME FEED", .needed = today_day()});
  write_password_file(folder.file("users"), {{"traffic", "s3cret"}});
  Process serve(folder.path(), {"serve", "--listen", "0.0.0.0:0", "--password-file", folder.file("users")});
  // The address line ends in a slash and a line feed, so its arrival shows that the port has been
  // printed. The warning has to be in the text read up to then.
  const std::string said = serve.read_error_until("/\n", 20);
  EXPECT_NE(said.find("warning: plain HTTP beyond the loopback"), std::string::npos) << said;
  // The last colon stands before the port, and atoi stops at the slash: ":40123/" gives 40123.
  const std::size_t colon = said.rfind(':');
  ASSERT_NE(colon, std::string::npos) << said;
  const int port = std::atoi(said.c_str() + colon + 1);
  ASSERT_GT(port, 0) << said;
  httplib::Client client("127.0.0.1", port);
  auto refused = client.Get("/list/client");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  client.set_basic_auth("traffic", "s3cret");
  auto r = client.Get("/list/client");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_NE(r->body.find("ACME FEED"), std::string::npos);
  serve.signal(SIGTERM);
  // The server has to catch the signal and exit normally. Being killed by SIGTERM, which is 15,
  // would give 128 + 15 = 143.
  EXPECT_EQ(serve.wait(), 0);
}

TEST_F(WebTest, ServesHttpsWithACertificateAndKey) {
  const std::string cert = folder.file("cert.pem");
  const std::string key = folder.file("key.pem");
  // A self-signed certificate for one day, its key without a passphrase so that nothing prompts.
  // The quotes keep a folder name with blanks in one argument.
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout '" +
                           key + "' -out '" + cert + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "openssl cannot make a test certificate here";
  copy({.client = "ACME FEED", .needed = today_day()});
  {
    RunningServer running(site, nullptr, cert, key);
    ASSERT_TRUE(running.tls_ok);
    httplib::SSLClient client("127.0.0.1", running.port);
    // No authority vouches for a self-signed certificate, so verification would fail the request
    // before a page came.
    client.enable_server_certificate_verification(false);
    auto r = client.Get("/list/client");
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 200);
    EXPECT_NE(r->body.find("ACME FEED"), std::string::npos);
    // Plain HTTP to the HTTPS port gets no page.
    httplib::Client plain("127.0.0.1", running.port);
    plain.set_read_timeout(5);
    auto answer = plain.Get("/list/client");
    // Both a broken connection and an error status will do; the dereference is reached only when
    // there is an answer.
    EXPECT_TRUE(!answer || answer->status != 200);
  }
  // This server is never bound or run: a missing certificate must already be reported by use_tls,
  // with a message.
  web::WebServer server(site, nullptr);
  std::string error;
  EXPECT_FALSE(server.use_tls(folder.file("none.pem"), key, error));
  EXPECT_FALSE(error.empty());
}

// One copy is a day overdue, one is needed in 3 days and one in 10, so the default range and a
// range of 10 days give different lists. Here p is the fixture's own member, so the processes go
// by other names.
TEST_F(WebTest, TheDueCommandPrintsTheDueListAndItsCsv) {
  copy({.client = "LATE", .needed = today_day() - 1});
  copy({.client = "SOON", .needed = today_day() + 3});
  copy({.client = "LATER", .needed = today_day() + 10});
  // The fixture's files stay closed while the commands run on the same folder, and are opened
  // again at the end.
  for (storage::File* f : p.files.all)
    storage::CLOSE(*f);
  const auto before = folder_bytes(folder.path());
  {
    Process due(folder.path(), {"due"});
    EXPECT_EQ(due.wait(), 0) << due.error();
    // LATE is also the start of LATER, so this proves the overdue copy is listed only together
    // with the check below that LATER is absent.
    EXPECT_NE(due.output().find("LATE"), std::string::npos);
    EXPECT_NE(due.output().find("OVERDUE"), std::string::npos);
    EXPECT_NE(due.output().find("SOON"), std::string::npos);
    EXPECT_EQ(due.output().find("LATER"), std::string::npos);
    EXPECT_NE(due.output().find("2 copies due, 1 overdue"), std::string::npos) << due.output();
  }
  {
    Process due(folder.path(), {"due", "10", "--csv"});
    EXPECT_EQ(due.wait(), 0);
    // Four line ends: one for each of the three copies, as day 10 itself is still in range, and
    // one for a further line.
    EXPECT_EQ(count_of(due.output(), "\r\n"), 4u) << due.output();
    EXPECT_NE(due.output().find(",LATER,"), std::string::npos);
  }
  // A word, a negative number and a second argument are all usage errors.
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"due", "x"}, {"due", "-2"}, {"due", "1", "2"}}) {
    Process due(folder.path(), bad);
    EXPECT_EQ(due.wait(), 2) << ::testing::PrintToString(bad);
  }
  // Listing must not write: after the good and the bad calls the folder holds the same bytes as
  // before.
  EXPECT_EQ(folder_bytes(folder.path()), before);
  DataFolder empty;
  // Without data files the command fails with 1 and must not create them on the way.
  Process none(empty.path(), {"due"});
  EXPECT_EQ(none.wait(), 1);
  EXPECT_TRUE(std::filesystem::is_empty(empty.path()));
  for (storage::File* f : p.files.all)
    open_shared(*f);
}

}  // namespace
}  // namespace quillard::testing
