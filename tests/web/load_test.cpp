// The browser view under load: 16 clients on the loopback ask for pages as fast as they are answered, while
// two stations (processes of their own) add and change copies. No page may fail, the pages must show the
// stations' changes, and the files must check clean afterwards. Prints requests per second and latencies.

#include <sys/wait.h>
#include <unistd.h>
#include "http_client.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

#include "admin/fields.h"
#include "fixture.h"
#include "process.h"
#include "web/html.h"
#include "web/server.h"

namespace quillard::testing {
namespace {

using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kSeconds = 10;  // the sanitizers make every request several times slower
#else
constexpr int kSeconds = 30;
#endif
constexpr int kClients = 16;
constexpr int kStartCopies = 60;
constexpr int kMostAdds = 400;  // each station's; after that it only changes copies

int load_seconds() {
  if (const char* s = std::getenv("QUILLARD_LOAD_SECONDS")) return std::max(1, std::atoi(s));
  return kSeconds;
}

// One station in a process of its own: adds copies and changes copy `own` (and others) until the time is
// up, then ends with the number of copies it added as its exit code's count in a file.
[[noreturn]] void station_process(const std::string& folder, int station, std::uint32_t own, int seconds) {
  int added = 0;
  try {
    Station s(folder);
    program::Program& p = *s.p;
    for (storage::File* f : p.files.all) {
      if (storage::SHARE(*f) != 0) ::_exit(10);
    }
    std::mt19937 random(static_cast<unsigned>(station));
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    for (int i = 1; Clock::now() < end; ++i) {
      if (i % 2 == 0 && added < kMostAdds) {
        p.COP.clear();
        p.COP.CLIENT.assign("STATION " + std::to_string(station) + " COPY " + std::to_string(i));
        p.COP.PRODUCT.assign("LOAD");
        p.COP.NEEDEDBY.set(today_day() + static_cast<int>(random() % 20));
        p.COP.MEMO.assign("Added by station " + std::to_string(station));
        storage::ADD(p.COP);
        if (p.error_code() != 0) ::_exit(11);
        ++added;
      } else {
        // The station's own copy counts up in its music field; another copy gets a new salesperson.
        const std::uint32_t record =
            i % 4 == 1 ? own : 1 + static_cast<std::uint32_t>(random() % kStartCopies);
        storage::HOLD(p.COP);
        storage::GET(p.COP, record);
        if (p.error_code() != 0) ::_exit(12);
        if (record == own) {
          p.COP.MUSIC.assign("COUNT " + std::to_string(i));
        } else {
          p.COP.SALESPERSON.assign("AE " + std::to_string(random() % 50));
        }
        storage::PUT(p.COP);
        if (p.error_code() != 0) ::_exit(13);
      }
      ::usleep(5000);
    }
    for (storage::File* f : p.files.all)
      storage::CLOSE(*f);
  } catch (...) {
    ::_exit(14);
  }
  std::FILE* out = std::fopen((folder + "/added." + std::to_string(station)).c_str(), "w");
  std::fprintf(out, "%d\n", added);
  std::fclose(out);
  ::_exit(0);
}

struct Tally {
  std::mutex mutex;
  std::vector<double> latencies_ms;
  std::vector<std::string> failures;
  std::vector<int> counts_seen;  // the own copy's count, in the order one client saw them
};

int count_in(const std::string& body) {
  const std::size_t at = body.find("COUNT ");
  return at == std::string::npos ? -1 : std::atoi(body.c_str() + at + 6);
}

TEST_F(WebTest, SixteenClientsWhileTwoStationsAddAndChangeCopies) {
  for (int i = 1; i <= kStartCopies; ++i)
    copy({.client = "CLIENT " + std::to_string(i % 13),
          .product = "P" + std::to_string(i % 7),
          .needed = today_day() - 5 + i % 15,
          .salesperson = "AE",
          .announcer = "ANN " + std::to_string(i % 3),
          .memo = "Text of copy " + std::to_string(i)});
  for (storage::File* f : p.files.all)
    storage::CLOSE(*f);
  const int seconds = load_seconds();

  // The stations start first, before the server's threads exist.
  std::vector<pid_t> stations;
  for (int s = 1; s <= 2; ++s) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) station_process(folder.path(), s, static_cast<std::uint32_t>(s), seconds);
    stations.push_back(pid);
  }

  Tally tally;
  std::atomic<bool> stop{false};
  {
    web::WebServer server(site, nullptr);
    const int port = server.bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.run(); });

    const std::string date = admin::date_text(today_day());
    const std::vector<std::string> paths = {
        "/list/client",
        "/list/date?q=" + web::url_encode(date),
        "/list/salesperson",
        "/list/announcer?q=ANN%201",
        "/list/product?q=P3",
        "/copy/1",
        "/copy/2",
        "/due",
        "/picks",
        "/report/production?client=CLIENT%201&date=" + web::url_encode(date),
        "/list/client?q=STATION",
        "/report/affidavit.pdf?client=CLIENT%202&date=" + web::url_encode(date),
    };
    const auto start = Clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        client.set_read_timeout(30);
        std::vector<double> mine;
        std::vector<int> seen;
        std::vector<std::string> failed;
        for (std::size_t i = static_cast<std::size_t>(c); !stop; ++i) {
          const std::string& path = c == 0 ? paths[5] : paths[i % paths.size()];
          const auto t0 = Clock::now();
          auto r = client.Get(path.c_str());
          mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
          if (!r || r->status != 200) {
            failed.push_back(path + ": " +
                             (r ? std::to_string(r->status) + " " + r->body : httplib::to_string(r.error())));
            continue;
          }
          if (c == 0) seen.push_back(count_in(r->body));
        }
        std::lock_guard lock(tally.mutex);
        tally.latencies_ms.insert(tally.latencies_ms.end(), mine.begin(), mine.end());
        tally.failures.insert(tally.failures.end(), failed.begin(), failed.end());
        if (c == 0) tally.counts_seen = seen;
      });
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (std::thread& t : clients)
      t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    for (pid_t pid : stations) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "station ended with " << status;
    }

    std::vector<double>& l = tally.latencies_ms;
    std::sort(l.begin(), l.end());
    ASSERT_FALSE(l.empty());
    auto at = [&](double q) {
      return l[std::min(l.size() - 1, static_cast<std::size_t>(q * static_cast<double>(l.size())))];
    };
    std::printf(
        "load: %d clients, %.1f s, %zu requests, %.0f requests/s; latency p50 %.2f ms, p99 %.2f ms, "
        "max %.2f ms\n",
        kClients, elapsed, l.size(), static_cast<double>(l.size()) / elapsed, at(0.50), at(0.99), l.back());
    EXPECT_TRUE(tally.failures.empty())
        << tally.failures.size() << " failed, the first: " << tally.failures.front();

    // The pages saw the station's changes as they were made: the count of its copy grew, never went back.
    std::vector<int>& seen = tally.counts_seen;
    seen.erase(std::remove(seen.begin(), seen.end(), -1), seen.end());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GE(std::unique(seen.begin(), seen.end()) - seen.begin(), 3)
        << "the page did not follow the changes";

    // And the stations' last state: every copy added is listed, and each own copy shows its last count.
    int added = 0;
    for (int s = 1; s <= 2; ++s) {
      std::ifstream in(folder.file("added." + std::to_string(s)));
      int n = 0;
      in >> n;
      added += n;
    }
    EXPECT_GT(added, 0);
    const std::string due = site.get("/due", {{"days", "3660"}}).body;
    EXPECT_EQ(count_of(due, "<td><a href=\"/copy/"), static_cast<std::size_t>(kStartCopies + added));
    EXPECT_EQ(count_of(site.get("/list/client", {{"q", "STATION"}}).body, "STATION "), 15u);

    server.stop();
    serving.join();
  }

  Process check(folder.path(), {"check"});
  EXPECT_EQ(check.wait(), 0) << check.output() << check.error();
  for (storage::File* f : p.files.all)
    open_shared(*f);
}

}  // namespace
}  // namespace quillard::testing
