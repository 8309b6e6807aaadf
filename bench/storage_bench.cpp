// The storage engine against SQLite doing the same work: 100,000 copy records added, read by key, walked in
// the five key orders, changed, deleted, and the five keys rebuilt; plus the system calls of one ADD and one
// GET. Both run here in one process, on files in a temporary folder; figures are printed, nothing is
// asserted.

#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "storage/files.h"
#include "storage/storage.h"

namespace {

using namespace quillard;
using Clock = std::chrono::steady_clock;

constexpr int kRecords = 100000;
constexpr int kLookups = 20000;
constexpr int kChanges = 10000;
constexpr int kDeletes = 10000;

struct Copy {
  std::string client, salesperson, product, writer, announcer, music, master, cut, memo;
  int am = 0, fm = 0, length = 0, start = 0, stop = 0, needed = 0, assigned = 0, completed = 0;
  bool coop = false, cassette = false;
};

std::vector<Copy> make_copies(std::mt19937& rng) {
  const char* first[] = {"Acme",      "Lakeside",  "Main Street", "Valley",   "Northside", "Golden",
                         "Riverside", "Twin City", "Prairie",     "Summit",   "Harbor",    "Oak Grove",
                         "Pioneer",   "Central",   "Hometown",    "Evergreen"};
  const char* second[] = {"Ford",     "Feed & Seed", "Dental",   "Tire Center", "Furniture", "Bank",
                          "Pharmacy", "Deli",        "Hardware", "Motors",      "Realty",    "Insurance",
                          "Bakery",   "Flooring",    "Optical",  "Chevrolet"};
  const char* people[] = {"Bob Miller", "Sue Ellen",    "Jo Parker",  "Mike Dunn",
                          "Tom Reyes",  "Ann Kowalski", "Dave Lind",  "Rita Moreno",
                          "Carl Olson", "Pat Young",    "Lou Becker", "Gina Hall"};
  const char* words[] = {
      "sale", "this",  "weekend", "only",   "at",        "the",   "store", "prices",   "low",     "come",
      "see",  "our",   "new",     "family", "owned",     "since", "1952",  "friendly", "service", "open",
      "late", "every", "day",     "free",   "estimates", "call",  "today", "downtown", "parking"};
  auto pick = [&](auto& list) { return std::string(list[rng() % std::size(list)]); };
  std::vector<Copy> copies(kRecords);
  for (Copy& c : copies) {
    c.client = pick(first) + " " + pick(second) + (rng() % 3 ? "" : " #" + std::to_string(rng() % 40));
    c.salesperson = pick(people);
    c.announcer = pick(people);
    c.writer = pick(people);
    c.product = pick(second) + " " + std::to_string(rng() % 20);
    c.music = "Library cut " + std::to_string(rng() % 500);
    c.master = std::to_string(100 + rng() % 900);
    c.cut = std::to_string(rng() % 30);
    c.am = static_cast<int>(rng() % 999);
    c.fm = static_cast<int>(rng() % 999);
    c.length = rng() % 2 ? 30 : 60;
    c.needed = static_cast<int>(rng() % 5 == 0 ? 0 : 82000 + rng() % 730);
    c.start = c.needed + 1;
    c.stop = c.needed + 30;
    c.assigned = c.needed - 7;
    c.coop = rng() % 4 == 0;
    c.cassette = rng() % 2;
    std::size_t length = 200 + rng() % 400;
    while (c.memo.size() < length)
      c.memo += pick(words) + " ";
    c.memo.resize(length);
  }
  return copies;
}

void decimal(unsigned char* b, std::size_t size, int value) {
  std::string digits = std::to_string(value);
  digits.insert(0, size * 2 - 1 - digits.size(), '0');
  b[0] = static_cast<unsigned char>(digits[0] - '0');
  for (std::size_t i = 1; i < size; ++i) {
    b[i] = static_cast<unsigned char>(((digits[2 * i - 1] - '0') << 4) | (digits[2 * i] - '0'));
  }
}

void to_buffer(const Copy& c, storage::CopFile& cop) {
  cop.clear();
  cop.CLIENT.assign(c.client);
  cop.SALESPERSON.assign(c.salesperson);
  decimal(cop.AMCARTNUM.bytes.data(), 2, c.am);
  decimal(cop.FMCARTNUM.bytes.data(), 2, c.fm);
  decimal(cop.LENGTH.bytes.data(), 3, c.length);
  cop.PRODUCT.assign(c.product);
  cop.COOP.assign(c.coop ? "Y" : "N");
  cop.START.set(c.start);
  cop.STOP.set(c.stop);
  cop.NEEDEDBY.set(c.needed);
  cop.WRITER.assign(c.writer);
  cop.DATEASSIGN.set(c.assigned);
  cop.ANNOUNCER.assign(c.announcer);
  cop.DATECOMPLE.set(c.completed);
  cop.MUSIC.assign(c.music);
  cop.MASTER.assign(c.master);
  cop.CUT.assign(c.cut);
  cop.CASSETTE.assign(c.cassette ? "Y" : "N");
  cop.MEMO.assign(c.memo);
}

struct Result {
  std::string what;
  double ours = 0, sqlite = 0;
};

double per_second(int n, Clock::duration d) {
  return n / std::chrono::duration<double>(d).count();
}

// ---- SQLite ----

class Lite {
 public:
  explicit Lite(const std::string& path) {
    sqlite3_open(path.c_str(), &db_);
    exec("PRAGMA synchronous=OFF");
    exec(
        "CREATE TABLE copy (id INTEGER PRIMARY KEY, client TEXT, salesperson TEXT, amcartnum INT, fmcartnum "
        "INT, "
        "length INT, product TEXT, coop TEXT, start INT, stop INT, neededby INT, writer TEXT, dateassign "
        "INT, "
        "announcer TEXT, datecomple INT, music TEXT, master TEXT, cut TEXT, cassette TEXT, adcopy TEXT)");
    exec("CREATE INDEX clientkey ON copy (client, neededby)");
    exec("CREATE INDEX needkey ON copy (neededby)");
    exec("CREATE INDEX prodkey ON copy (product COLLATE NOCASE, client COLLATE NOCASE)");
    exec("CREATE INDEX announcekey ON copy (announcer COLLATE NOCASE)");
    exec("CREATE INDEX salesperkey ON copy (salesperson COLLATE NOCASE)");
  }
  ~Lite() { sqlite3_close(db_); }
  void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db_));
      std::exit(1);
    }
    return s;
  }
  sqlite3* db() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

void bind_text(sqlite3_stmt* s, int i, const std::string& t) {
  sqlite3_bind_text(s, i, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

void run_done(sqlite3_stmt* s) {
  while (sqlite3_step(s) == SQLITE_ROW) {
  }
  sqlite3_reset(s);
}

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillard-bench-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  std::string dir = mkdtemp(buffer.data());
  std::mt19937 rng(1991);
  std::printf("generating %d copy records...\n", kRecords);
  std::vector<Copy> copies = make_copies(rng);
  std::vector<int> lookups(kLookups), changes(kChanges), deletes;
  for (int& i : lookups)
    i = static_cast<int>(rng() % kRecords);
  for (int& i : changes)
    i = static_cast<int>(rng() % kRecords);
  {
    std::vector<int> all(kRecords);
    for (int i = 0; i < kRecords; ++i)
      all[i] = i;
    std::shuffle(all.begin(), all.end(), rng);
    deletes.assign(all.begin(), all.begin() + kDeletes);
  }
  std::vector<Result> results;

  // ---- ours ----
  platform::PosixFileSystem fs;
  platform::SystemClock clock;
  storage::Storage store(fs, clock, dir);
  storage::Files files(store);
  storage::CopFile& COP = files.COP;
  storage::CREATE(COP);
  storage::CLOSE(COP);
  if (storage::SHARE(COP) != 0) {
    std::fprintf(stderr, "SHARE failed: %d\n", store.error_code());
    return 1;
  }
  std::uint64_t add_calls = 0;
  auto t0 = Clock::now();
  for (int i = 0; i < kRecords; ++i) {
    to_buffer(copies[i], COP);
    std::uint64_t before = fs.calls();
    storage::ADD(COP);
    add_calls += fs.calls() - before;
  }
  results.push_back({"ADD", per_second(kRecords, Clock::now() - t0)});

  std::uint64_t get_calls = 0;
  t0 = Clock::now();
  for (int i : lookups) {
    COP.CLIENT.assign(copies[i].client);
    COP.NEEDEDBY.set(copies[i].needed);
    std::uint64_t before = fs.calls();
    storage::GET(COP, COP.CLIENTKEY);
    get_calls += fs.calls() - before;
  }
  results.push_back({"GET by key", per_second(kLookups, Clock::now() - t0)});

  storage::Key* keys[] = {&COP.CLIENTKEY, &COP.NEEDKEY, &COP.PRODKEY, &COP.ANNOUNCEKEY, &COP.SALESPERKEY};
  const char* key_names[] = {"CLIENTKEY", "NEEDKEY", "PRODKEY", "ANNOUNCEKEY", "SALESPERKEY"};
  std::vector<int> walked(5);
  std::uint64_t walk_calls = fs.calls();
  for (int k = 0; k < 5; ++k) {
    t0 = Clock::now();
    storage::SET(*keys[k]);
    int n = 0;
    for (storage::NEXT(COP); store.error_code() == 0; storage::NEXT(COP))
      ++n;
    walked[k] = n;
    results.push_back({std::string("NEXT walk ") + key_names[k], per_second(n, Clock::now() - t0)});
  }
  walk_calls = fs.calls() - walk_calls;

  Clock::duration put_time{};
  for (int i : changes) {
    storage::GET(COP, static_cast<std::uint32_t>(i + 1));
    COP.ANNOUNCER.assign(copies[(i * 7) % kRecords].announcer + " II");
    auto t = Clock::now();
    storage::PUT(COP);
    put_time += Clock::now() - t;
  }
  results.push_back({"PUT changing a key", per_second(kChanges, put_time)});

  Clock::duration delete_time{};
  for (int i : deletes) {
    storage::GET(COP, static_cast<std::uint32_t>(i + 1));
    auto t = Clock::now();
    storage::DELETE(COP);
    delete_time += Clock::now() - t;
  }
  results.push_back({"DELETE", per_second(kDeletes, delete_time)});

  storage::CLOSE(COP);
  t0 = Clock::now();
  storage::BUILD(COP);
  auto build_time = Clock::now() - t0;
  storage::CLOSE(COP);
  results.push_back({"BUILD of five keys (records/s)", per_second(kRecords - kDeletes, build_time)});

  // One operation each, counted alone.
  storage::SHARE(COP);
  to_buffer(copies[0], COP);
  std::uint64_t before = fs.calls();
  storage::ADD(COP);
  std::uint64_t one_add = fs.calls() - before;
  COP.CLIENT.assign(copies[lookups[0]].client);
  COP.NEEDEDBY.set(copies[lookups[0]].needed);
  before = fs.calls();
  storage::GET(COP, COP.CLIENTKEY);
  std::uint64_t one_get = fs.calls() - before;
  storage::CLOSE(COP);

  // ---- SQLite ----
  {
    Lite lite(dir + "/copy.sqlite");
    sqlite3_stmt* insert = lite.prepare(
        "INSERT INTO copy (client, salesperson, amcartnum, fmcartnum, length, product, coop, start, stop, "
        "neededby, "
        "writer, dateassign, announcer, datecomple, music, master, cut, cassette, adcopy) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    t0 = Clock::now();
    for (const Copy& c : copies) {
      bind_text(insert, 1, c.client);
      bind_text(insert, 2, c.salesperson);
      sqlite3_bind_int(insert, 3, c.am);
      sqlite3_bind_int(insert, 4, c.fm);
      sqlite3_bind_int(insert, 5, c.length);
      bind_text(insert, 6, c.product);
      bind_text(insert, 7, c.coop ? "Y" : "N");
      sqlite3_bind_int(insert, 8, c.start);
      sqlite3_bind_int(insert, 9, c.stop);
      sqlite3_bind_int(insert, 10, c.needed);
      bind_text(insert, 11, c.writer);
      sqlite3_bind_int(insert, 12, c.assigned);
      bind_text(insert, 13, c.announcer);
      sqlite3_bind_int(insert, 14, c.completed);
      bind_text(insert, 15, c.music);
      bind_text(insert, 16, c.master);
      bind_text(insert, 17, c.cut);
      bind_text(insert, 18, c.cassette ? "Y" : "N");
      bind_text(insert, 19, c.memo);
      run_done(insert);
    }
    results[0].sqlite = per_second(kRecords, Clock::now() - t0);

    sqlite3_stmt* by_key = lite.prepare(
        "SELECT * FROM copy WHERE client = ? AND neededby = ? ORDER BY client, neededby, id LIMIT 1");
    t0 = Clock::now();
    for (int i : lookups) {
      bind_text(by_key, 1, copies[i].client);
      sqlite3_bind_int(by_key, 2, copies[i].needed);
      run_done(by_key);
    }
    results[1].sqlite = per_second(kLookups, Clock::now() - t0);

    const char* walks[] = {
        "SELECT * FROM copy INDEXED BY clientkey ORDER BY client, neededby",
        "SELECT * FROM copy INDEXED BY needkey ORDER BY neededby",
        "SELECT * FROM copy INDEXED BY prodkey ORDER BY product COLLATE NOCASE, client COLLATE NOCASE",
        "SELECT * FROM copy INDEXED BY announcekey ORDER BY announcer COLLATE NOCASE",
        "SELECT * FROM copy INDEXED BY salesperkey ORDER BY salesperson COLLATE NOCASE",
    };
    for (int k = 0; k < 5; ++k) {
      sqlite3_stmt* walk = lite.prepare(walks[k]);
      t0 = Clock::now();
      int n = 0;
      while (sqlite3_step(walk) == SQLITE_ROW) {
        sqlite3_column_text(walk, 1);
        ++n;
      }
      results[2 + k].sqlite = per_second(n, Clock::now() - t0);
      sqlite3_finalize(walk);
    }

    sqlite3_stmt* get = lite.prepare("SELECT * FROM copy WHERE id = ?");
    sqlite3_stmt* update = lite.prepare("UPDATE copy SET announcer = ? WHERE id = ?");
    put_time = {};
    for (int i : changes) {
      sqlite3_bind_int(get, 1, i + 1);
      run_done(get);
      bind_text(update, 1, copies[(i * 7) % kRecords].announcer + " II");
      sqlite3_bind_int(update, 2, i + 1);
      auto t = Clock::now();
      run_done(update);
      put_time += Clock::now() - t;
    }
    results[7].sqlite = per_second(kChanges, put_time);

    sqlite3_stmt* remove = lite.prepare("DELETE FROM copy WHERE id = ?");
    delete_time = {};
    for (int i : deletes) {
      sqlite3_bind_int(get, 1, i + 1);
      run_done(get);
      sqlite3_bind_int(remove, 1, i + 1);
      auto t = Clock::now();
      run_done(remove);
      delete_time += Clock::now() - t;
    }
    results[8].sqlite = per_second(kDeletes, delete_time);

    t0 = Clock::now();
    lite.exec("REINDEX copy");
    results[9].sqlite = per_second(kRecords - kDeletes, Clock::now() - t0);
    for (sqlite3_stmt* s : {insert, by_key, get, update, remove})
      sqlite3_finalize(s);
  }

  std::printf("\n%-34s %14s %14s %8s\n", "operation (shared file, header lock)", "ours ops/s", "SQLite ops/s",
              "ratio");
  for (const Result& r : results) {
    std::printf("%-34s %14.0f %14.0f %8.2f\n", r.what.c_str(), r.ours, r.sqlite, r.ours / r.sqlite);
  }
  std::printf("\nrecords walked per key: %d %d %d %d %d\n", walked[0], walked[1], walked[2], walked[3],
              walked[4]);
  std::printf(
      "system calls: one ADD %llu, one GET by key %llu (averages over the runs: ADD %.1f, GET %.1f, NEXT "
      "%.1f)\n",
      static_cast<unsigned long long>(one_add), static_cast<unsigned long long>(one_get),
      static_cast<double>(add_calls) / kRecords, static_cast<double>(get_calls) / kLookups,
      static_cast<double>(walk_calls) / (walked[0] + walked[1] + walked[2] + walked[3] + walked[4]));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
