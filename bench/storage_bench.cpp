// The storage engine against SQLite doing the same work with the same five indexes, in one run: 100,000 copy
// records added, read by key, walked in the five key orders (warm and cold), changed and deleted (warm, and a
// cold delete at the end), and the five keys rebuilt. SQLite runs in three set-ups: WAL with
// synchronous=NORMAL (what a user would pick), WAL with synchronous=OFF and a rollback journal with
// synchronous=OFF. Its walks are measured both as one statement
// over the index and as one statement per row (what NEXT is: every row found again from the last one).
// Every column is read on both sides. System calls are counted per operation: ours by the file interface,
// SQLite's by a VFS shim over its own unix VFS that counts every call of a file method that makes one. The
// protocol's floor (lock byte 0, read the 85-byte header, unlock) is measured on the same file, and the floor
// of a read of one record with its text (that, and the slot and the text's blocks read). Each figure is the
// median of three runs; nothing is asserted.

#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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

// QUILLARD_BENCH_RECORDS makes a smaller run for trying the benchmark out.
int records_setting() {
  // A missing variable, text that is no number and a value below 1000 all give the full 100,000:
  // "500" runs 100,000 records, "5000" runs 5,000.
  const char* text = std::getenv("QUILLARD_BENCH_RECORDS");
  int n = text != nullptr ? std::atoi(text) : 0;
  return n >= 1000 ? n : 100000;
}
// Set at start-up, before main. The four sizes after it are worked out from it in the order they
// are defined, so it has to stay first. At 100,000 records they are 20,000 lookups, 10,000
// changes, 10,000 deletes and 200,000 floor loops.
const int kRecords = records_setting();
const int kLookups = kRecords / 5;
const int kChanges = kRecords / 10;
const int kDeletes = kRecords / 10;
const int kFloorLoops = 2 * kRecords;
// An odd number of runs makes the median a value that was really measured.
constexpr int kRuns = 3;

// The values of one record in a form that belongs to neither engine. Both sides load the same
// copies, through to_buffer on ours and through bound parameters on SQLite's.
struct Copy {
  std::string client, salesperson, product, writer, announcer, music, master, cut, memo;
  int am = 0, fm = 0, length = 0, start = 0, stop = 0, needed = 0, assigned = 0, completed = 0;
  bool coop = false, cassette = false;
};

// Everything is drawn from the caller's generator, so adding, removing or moving one draw changes
// all the data after it, and also the lookups, changes and deletes that main draws later.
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
    // About one client in three gets a number. There are at most 16 * 16 * 41 = 10,496 different
    // names, so at the full size clients repeat and the keys have runs of equal values to walk
    // through.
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
    // About one copy in five has no needed-by date (0); the rest lie in 82000 to 82729. The other
    // dates follow from it: 82000 gives start 82001, stop 82030 and assigned 81993.
    c.needed = static_cast<int>(rng() % 5 == 0 ? 0 : 82000 + rng() % 730);
    c.start = c.needed + 1;
    c.stop = c.needed + 30;
    c.assigned = c.needed - 7;
    c.coop = rng() % 4 == 0;
    c.cassette = rng() % 2;
    // Words are added until the text reaches the drawn length, 200 to 599 bytes, and it is then
    // cut to exactly that, in the middle of a word if need be.
    std::size_t length = 200 + rng() % 400;
    while (c.memo.size() < length)
      c.memo += pick(words) + " ";
    c.memo.resize(length);
  }
  return copies;
}

// Writes `value` as packed decimal: one digit in the low half of the first byte, then two digits
// in each further byte. With size 3, 30 becomes the digits 00030 and the bytes 00 00 30 (hex);
// with size 2, 998 becomes 09 98.
void decimal(unsigned char* b, std::size_t size, int value) {
  std::string digits = std::to_string(value);
  // Pads to the 2 * size - 1 digits that fit. The value must not be negative or have more digits
  // than that, or the count of zeros to insert would wrap around.
  digits.insert(0, size * 2 - 1 - digits.size(), '0');
  b[0] = static_cast<unsigned char>(digits[0] - '0');
  for (std::size_t i = 1; i < size; ++i) {
    b[i] = static_cast<unsigned char>(((digits[2 * i - 1] - '0') << 4) | (digits[2 * i] - '0'));
  }
}

// ADD, GET, NEXT and PUT share this one buffer, so it is cleared before a new record is laid into
// it.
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

// Every column of the record and the memo, taken out of the buffers as a procedure takes them.
std::uint64_t consume(const storage::CopFile& cop) {
  // The record and the whole memo area are copied whatever the length of the text, so the cost per
  // record is constant. The byte returned goes into g_sink, which keeps the copy from being
  // dropped as unused work.
  static unsigned char scratch[sizeof(storage::CopyRecord) + storage::kCopyMemoSize];
  std::memcpy(scratch, static_cast<const storage::CopyRecord*>(&cop), sizeof(storage::CopyRecord));
  std::memcpy(scratch + sizeof(storage::CopyRecord), cop.MEMO.chars.data(), storage::kCopyMemoSize);
  return scratch[sizeof(storage::CopyRecord) / 2];
}

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Drops a file's pages from the page cache (written back first, so that they can be dropped).
void drop_cache(const std::string& path) {
  // A file that is not there is passed over without a word. drop_lite_cache relies on this, as the
  // journal files that exist depend on the set-up.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// ---- SQLite's system calls, counted by a VFS shim over its unix VFS ----

std::uint64_t g_lite_calls = 0;
// Set by register_shim; the shim functions below go through it, so none of them may run before
// that.
sqlite3_vfs* g_real_vfs = nullptr;

// SQLite knows only the sqlite3_file at the start, so `base` has to be the first member for
// real_of to cast the pointer back.
struct ShimFile {
  sqlite3_file base;
  sqlite3_file* real;  // follows this struct in the same allocation
};

sqlite3_file* real_of(sqlite3_file* f) {
  return reinterpret_cast<ShimFile*>(f)->real;
}

// The counting methods all work like this one: add one to the counter, then hand the call to the
// real file and return its result unchanged. One call of a method counts as one, however many
// system calls it makes inside.
int shim_close(sqlite3_file* f) {
  ++g_lite_calls;
  return real_of(f)->pMethods->xClose(real_of(f));
}
// A read past the end of the file comes back with SQLite's own short-read code, which it expects
// for new files, so the code must pass through as it is.
int shim_read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
  ++g_lite_calls;
  return real_of(f)->pMethods->xRead(real_of(f), b, n, o);
}
int shim_write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  ++g_lite_calls;
  return real_of(f)->pMethods->xWrite(real_of(f), b, n, o);
}
int shim_truncate(sqlite3_file* f, sqlite3_int64 size) {
  ++g_lite_calls;
  return real_of(f)->pMethods->xTruncate(real_of(f), size);
}
int shim_sync(sqlite3_file* f, int flags) {
  ++g_lite_calls;
  return real_of(f)->pMethods->xSync(real_of(f), flags);
}
int shim_file_size(sqlite3_file* f, sqlite3_int64* size) {
  ++g_lite_calls;
  return real_of(f)->pMethods->xFileSize(real_of(f), size);
}
int shim_lock(sqlite3_file* f, int level) {
  ++g_lite_calls;
  return real_of(f)->pMethods->xLock(real_of(f), level);
}
int shim_unlock(sqlite3_file* f, int level) {
  ++g_lite_calls;
  return real_of(f)->pMethods->xUnlock(real_of(f), level);
}
int shim_check_reserved(sqlite3_file* f, int* out) {
  ++g_lite_calls;
  return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
}
// File controls, sector size and device characteristics make no system call.
int shim_file_control(sqlite3_file* f, int op, void* arg) {
  return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
}
int shim_sector_size(sqlite3_file* f) {
  return real_of(f)->pMethods->xSectorSize(real_of(f));
}
int shim_device(sqlite3_file* f) {
  return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f));
}
// The shared-memory methods serve the index of the write-ahead log, so they matter in the WAL
// set-ups and not with the rollback journal.
int shim_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** p) {
  ++g_lite_calls;
  return real_of(f)->pMethods->xShmMap(real_of(f), page, size, extend, p);
}
int shim_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  ++g_lite_calls;
  return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
// A barrier only orders memory accesses, so it is not counted.
void shim_shm_barrier(sqlite3_file* f) {
  real_of(f)->pMethods->xShmBarrier(real_of(f));
}
int shim_shm_unmap(sqlite3_file* f, int del) {
  ++g_lite_calls;
  return real_of(f)->pMethods->xShmUnmap(real_of(f), del);
}
// A fetch gives SQLite either a pointer into a memory map or a null one, and after a null one
// SQLite reads through xRead, where the call is counted.
int shim_fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
  return real_of(f)->pMethods->xFetch(real_of(f), o, n, p);
}
int shim_unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) {
  return real_of(f)->pMethods->xUnfetch(real_of(f), o, p);
}

// The entries are matched by position to sqlite3_io_methods. The leading 3 is the interface
// version that includes the shared-memory and fetch methods, so SQLite may call them and the real
// file must have them.
const sqlite3_io_methods kShimMethods = {
    3,         shim_close,      shim_read,          shim_write,     shim_truncate,   shim_sync,
    shim_file_size, shim_lock,  shim_unlock,        shim_check_reserved, shim_file_control, shim_sector_size,
    shim_device, shim_shm_map,  shim_shm_lock,      shim_shm_barrier, shim_shm_unmap, shim_fetch,
    shim_unfetch,
};

int shim_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
  ++g_lite_calls;
  auto* shim = reinterpret_cast<ShimFile*>(f);
  // SQLite allocates szOsFile bytes for each file, which register_shim makes large enough for both
  // parts, so the real file's object starts right behind the shim's.
  shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
  int rc = g_real_vfs->xOpen(g_real_vfs, name, shim->real, flags, out);
  // SQLite closes a file whose pMethods is set even when the open failed. Following the real file
  // here means that shim_close runs exactly when there is something to close.
  shim->base.pMethods = shim->real->pMethods != nullptr ? &kShimMethods : nullptr;
  return rc;
}
int shim_delete(sqlite3_vfs*, const char* name, int sync) {
  ++g_lite_calls;
  return g_real_vfs->xDelete(g_real_vfs, name, sync);
}
int shim_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  ++g_lite_calls;
  return g_real_vfs->xAccess(g_real_vfs, name, flags, out);
}
// From here on the methods are passed through without being counted.
int shim_full_pathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return g_real_vfs->xFullPathname(g_real_vfs, name, n, out);
}
int shim_randomness(sqlite3_vfs*, int n, char* out) {
  return g_real_vfs->xRandomness(g_real_vfs, n, out);
}
int shim_sleep(sqlite3_vfs*, int us) {
  return g_real_vfs->xSleep(g_real_vfs, us);
}
int shim_current_time(sqlite3_vfs*, double* t) {
  return g_real_vfs->xCurrentTime(g_real_vfs, t);
}
int shim_last_error(sqlite3_vfs*, int n, char* out) {
  return g_real_vfs->xGetLastError(g_real_vfs, n, out);
}
int shim_current_time64(sqlite3_vfs*, sqlite3_int64* t) {
  return g_real_vfs->xCurrentTimeInt64(g_real_vfs, t);
}

sqlite3_vfs g_shim_vfs;

// Has to run before the first Lite is made, because Lite opens its database by the name
// "counting".
void register_shim() {
  g_real_vfs = sqlite3_vfs_find("unix");
  g_shim_vfs = {};
  // Version 2 is the one that adds xCurrentTimeInt64. Members not set below stay null from the
  // clearing above.
  g_shim_vfs.iVersion = 2;
  // Room for the shim's struct and the real file's object behind it; shim_open depends on this
  // sum.
  g_shim_vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_real_vfs->szOsFile;
  g_shim_vfs.mxPathname = g_real_vfs->mxPathname;
  g_shim_vfs.zName = "counting";
  g_shim_vfs.xOpen = shim_open;
  g_shim_vfs.xDelete = shim_delete;
  g_shim_vfs.xAccess = shim_access;
  g_shim_vfs.xFullPathname = shim_full_pathname;
  g_shim_vfs.xRandomness = shim_randomness;
  g_shim_vfs.xSleep = shim_sleep;
  g_shim_vfs.xCurrentTime = shim_current_time;
  g_shim_vfs.xGetLastError = shim_last_error;
  g_shim_vfs.xCurrentTimeInt64 = shim_current_time64;
  // The 0 keeps this from becoming the default VFS. SQLite holds on to the pointer, which is why
  // the struct is a global.
  sqlite3_vfs_register(&g_shim_vfs, 0);
}

// ---- SQLite ----

struct LiteSetup {
  const char* name;
  const char* journal;
  const char* synchronous;
};
// The order is fixed by the report, which prints three ratio columns in this order and takes
// element 0 as WAL/NORMAL for the calls and the times.
constexpr LiteSetup kSetups[] = {
    {"WAL/NORMAL", "WAL", "NORMAL"}, {"WAL/OFF", "WAL", "OFF"}, {"rollback/OFF", "DELETE", "OFF"}};

// Position k means the same key in kIndexes, kIndexNames, kWalks, kSteps and kKeyNames, and in the
// `keys` array of run_ours. A key added or moved in one has to be added or moved in all of them.
const char* kIndexes[] = {
    "CREATE INDEX clientkey ON copy (client, neededby)",
    "CREATE INDEX needkey ON copy (neededby)",
    "CREATE INDEX prodkey ON copy (product COLLATE NOCASE, client COLLATE NOCASE)",
    "CREATE INDEX announcekey ON copy (announcer COLLATE NOCASE)",
    "CREATE INDEX salesperkey ON copy (salesperson COLLATE NOCASE)",
};
const char* kIndexNames[] = {"clientkey", "needkey", "prodkey", "announcekey", "salesperkey"};

// One statement over the whole index.
const char* kWalks[] = {
    "SELECT * FROM copy INDEXED BY clientkey ORDER BY client, neededby, id",
    "SELECT * FROM copy INDEXED BY needkey ORDER BY neededby, id",
    "SELECT * FROM copy INDEXED BY prodkey ORDER BY product COLLATE NOCASE, client COLLATE NOCASE, id",
    "SELECT * FROM copy INDEXED BY announcekey ORDER BY announcer COLLATE NOCASE, id",
    "SELECT * FROM copy INDEXED BY salesperkey ORDER BY salesperson COLLATE NOCASE, id",
};
// One statement per row: the row after the last one, found again from its key and id, as NEXT does. SQLite
// seeks an index by a row value only over its declared columns, not the row id behind them, so the step is
// the first of these that finds a row: the next id among equal key values (nearly always), then the next
// greater key value. Parameters: 1 client, 2 needed-by, 3 id, 4 product, 5 announcer, 6 salesperson.
const std::vector<std::vector<const char*>> kSteps = {
    {"SELECT * FROM copy INDEXED BY clientkey WHERE client = ?1 AND neededby = ?2 AND id > ?3 ORDER BY id "
     "LIMIT 1",
     "SELECT * FROM copy INDEXED BY clientkey WHERE client = ?1 AND neededby > ?2 ORDER BY neededby, id "
     "LIMIT 1",
     "SELECT * FROM copy INDEXED BY clientkey WHERE client > ?1 ORDER BY client, neededby, id LIMIT 1"},
    {"SELECT * FROM copy INDEXED BY needkey WHERE neededby = ?2 AND id > ?3 ORDER BY id LIMIT 1",
     "SELECT * FROM copy INDEXED BY needkey WHERE neededby > ?2 ORDER BY neededby, id LIMIT 1"},
    {"SELECT * FROM copy INDEXED BY prodkey WHERE product = ?4 COLLATE NOCASE AND client = ?1 COLLATE NOCASE "
     "AND id > ?3 ORDER BY id LIMIT 1",
     "SELECT * FROM copy INDEXED BY prodkey WHERE product = ?4 COLLATE NOCASE AND client > ?1 COLLATE NOCASE "
     "ORDER BY client COLLATE NOCASE, id LIMIT 1",
     "SELECT * FROM copy INDEXED BY prodkey WHERE product > ?4 COLLATE NOCASE "
     "ORDER BY product COLLATE NOCASE, client COLLATE NOCASE, id LIMIT 1"},
    {"SELECT * FROM copy INDEXED BY announcekey WHERE announcer = ?5 COLLATE NOCASE AND id > ?3 ORDER BY id "
     "LIMIT 1",
     "SELECT * FROM copy INDEXED BY announcekey WHERE announcer > ?5 COLLATE NOCASE "
     "ORDER BY announcer COLLATE NOCASE, id LIMIT 1"},
    {"SELECT * FROM copy INDEXED BY salesperkey WHERE salesperson = ?6 COLLATE NOCASE AND id > ?3 "
     "ORDER BY id LIMIT 1",
     "SELECT * FROM copy INDEXED BY salesperkey WHERE salesperson > ?6 COLLATE NOCASE "
     "ORDER BY salesperson COLLATE NOCASE, id LIMIT 1"},
};

// One connection together with the statements prepared on it. An error in opening, preparing or
// exec ends the whole program, so callers do not test for one.
class Lite {
 public:
  Lite(const std::string& path, const LiteSetup& setup) : path_(path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "counting") !=
        SQLITE_OK) {
      std::fprintf(stderr, "sqlite: cannot open %s\n", path.c_str());
      std::exit(1);
    }
    // WAL mode is remembered in the database file, but synchronous belongs to the connection, so
    // it has to be set again each time the file is reopened.
    exec((std::string("PRAGMA journal_mode=") + setup.journal).c_str());
    exec((std::string("PRAGMA synchronous=") + setup.synchronous).c_str());
  }
  // The statements go first: sqlite3_close refuses to close a connection that still has
  // unfinalized ones.
  ~Lite() {
    for (auto& [sql, s] : statements_)
      sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  void exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s: %s\n", sql, message != nullptr ? message : "");
      std::exit(1);
    }
  }
  // Statements are kept by their SQL text, so the same text gives the same statement again: the
  // SELECT by id of the updates is also that of the warm deletes. The pointer belongs to Lite and
  // ends with it; callers reset a statement but never finalize it.
  sqlite3_stmt* prepare(const char* sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db_));
      std::exit(1);
    }
    statements_.emplace(sql, s);
    return s;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> statements_;
};

// SQLITE_TRANSIENT makes SQLite take its own copy, so a temporary string can be bound, as the
// update does with the new announcer.
void bind_text(sqlite3_stmt* s, int i, const std::string& t) {
  sqlite3_bind_text(s, i, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

// Every column of the row the statement stands on, taken out as a program takes them.
std::uint64_t consume(sqlite3_stmt* s) {
  static unsigned char scratch[4096];
  std::uint64_t sum = 0;
  int n = sqlite3_column_count(s);
  for (int c = 0; c < n; ++c) {
    if (sqlite3_column_type(s, c) == SQLITE_INTEGER) {
      sum += static_cast<std::uint64_t>(sqlite3_column_int64(s, c));
    } else {
      // The text is asked for before its length, since sqlite3_column_text may convert the value
      // and so change the number of bytes.
      const unsigned char* t = sqlite3_column_text(s, c);
      int bytes = std::min(sqlite3_column_bytes(s, c), static_cast<int>(sizeof scratch));
      std::memcpy(scratch, t, static_cast<std::size_t>(bytes));
      sum += scratch[0];
    }
  }
  return sum;
}

// Steps the statement to its end, adding each row to `sum` if there is one, and resets it so that
// it can be bound and run again. No transaction is opened around these calls, so each INSERT,
// UPDATE or DELETE commits by itself.
void run_done(sqlite3_stmt* s, std::uint64_t* sum = nullptr) {
  while (sqlite3_step(s) == SQLITE_ROW) {
    if (sum != nullptr) *sum += consume(s);
  }
  sqlite3_reset(s);
}

void drop_lite_cache(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    drop_cache(path + suffix);
}

// ---- one run ----

// Seconds (and system calls) of each measured piece of work, by name.
struct Measure {
  // Totals for a whole piece of work; the division by operations or by time is left to figure().
  double seconds = 0;
  double count = 0;  // operations
  double calls = 0;  // system calls
};
using Run = std::map<std::string, Measure>;

// Times `op` alone for each of `records`, after `first` (not timed); `calls` gives the system calls made so far.
template <typename Calls, typename First, typename Op>
Measure each_timed(const std::vector<int>& records, Calls calls, First first, Op op) {
  Measure m;
  // `op` takes no record number: it works on what `first` left behind, the record in the buffer on
  // our side or the bound parameters on SQLite's. The counter is read after `first`, so the calls
  // that one makes are not charged to `op`.
  for (int i : records) {
    first(i);
    std::uint64_t before = calls();
    auto t = Clock::now();
    op();
    m.seconds += seconds(Clock::now() - t);
    m.calls += static_cast<double>(calls() - before);
  }
  m.count = static_cast<double>(records.size());
  return m;
}

// The lists hold positions in `copies`, counted from 0. Position i is record i + 1 in our file and
// id i + 1 in SQLite, since both sides add the copies in order. Lookups and changes may name a
// record twice; the two lists of deletes share none.
struct Data {
  std::vector<Copy> copies;
  std::vector<int> lookups, changes, deletes, cold_deletes;
};

const char* kKeyNames[] = {"CLIENTKEY", "NEEDKEY", "PRODKEY", "ANNOUNCEKEY", "SALESPERKEY"};
std::uint64_t g_sink = 0;

// The steps depend on their order. ADD fills the file that the rest works on, the lookups and warm
// walks need all records present, and the cold walks and BUILD come after the first deletes. The
// names given to `out` are those main looks up for the report.
void run_ours(const Data& d, const std::string& dir, Run& out) {
  platform::PosixFileSystem fs;
  platform::SystemClock clock;
  storage::Storage store(fs, clock, dir);
  storage::Files files(store);
  storage::CopFile& COP = files.COP;
  storage::CREATE(COP);
  storage::CLOSE(COP);
  if (storage::SHARE(COP) != 0) {
    std::fprintf(stderr, "SHARE failed: %d\n", store.error_code());
    std::exit(1);
  }
  // The counter of the file interface only grows, so the difference around `work` is what this
  // piece of work cost.
  auto measure = [&](const std::string& name, double n, const std::function<void()>& work) {
    std::uint64_t before = fs.calls();
    auto t0 = Clock::now();
    work();
    out[name] = {seconds(Clock::now() - t0), n, static_cast<double>(fs.calls() - before)};
  };

  measure("ADD", kRecords, [&] {
    for (int i = 0; i < kRecords; ++i) {
      to_buffer(d.copies[static_cast<std::size_t>(i)], COP);
      storage::ADD(COP);
    }
  });

  // The protocol's floor on the same file: lock byte 0, read the header, unlock.
  {
    // Uses the engine's open descriptor but none of its code. The calls still go through `fs`, so
    // they are counted: three in each loop.
    int fd = COP.state.data.handle.fd;
    unsigned char header[storage::kHeaderSize];
    measure("floor", kFloorLoops, [&] {
      for (int i = 0; i < kFloorLoops; ++i) {
        fs.lock(fd, platform::LockType::kWrite, 0, 1, true);
        fs.pread(fd, header, sizeof header, 0);
        fs.lock(fd, platform::LockType::kUnlock, 0, 1, false);
      }
    });
  }
  // The floor of a read of one record with its text: the protocol's three calls, the record's slot and the
  // run of its text's blocks that a read takes in one call, with no work done on any of them. Measured at the
  // records GET by key finds.
  {
    storage::FileState& st = COP.state;
    const std::size_t slot_bytes = storage::kSlotHeaderSize + st.data.data_length();
    // Rounds the text up to whole blocks before turning blocks into bytes. By the same sum, 10
    // bytes at 4 to a block give (10 + 3) / 4 = 3 blocks.
    const std::size_t text_bytes =
        (storage::kCopyMemoSize + storage::kMemoTextSize - 1) / storage::kMemoTextSize * storage::kMemoBlockSize;
    struct Place {
      std::int64_t slot, text;
    };
    // The offsets are worked out before the measurement, so the slot headers read here to find
    // each text's first block are not part of the floor.
    std::vector<Place> places;
    for (int i : d.lookups) {
      auto record = static_cast<std::uint32_t>(i + 1);
      storage::SlotHeader h = st.data.read_slot_header(record);
      places.push_back({st.data.slot_offset(record), st.memo.block_offset(h.link)});
    }
    int fd = st.data.handle.fd, memo_fd = st.memo.handle.fd;
    std::vector<unsigned char> header(storage::kHeaderSize), slot(slot_bytes), text(text_bytes);
    measure("record floor", kLookups, [&] {
      for (const Place& p : places) {
        fs.lock(fd, platform::LockType::kWrite, 0, 1, true);
        fs.pread(fd, header.data(), header.size(), 0);
        fs.pread(fd, slot.data(), slot.size(), p.slot);
        fs.pread(memo_fd, text.data(), text.size(), p.text);
        fs.lock(fd, platform::LockType::kUnlock, 0, 1, false);
      }
    });
  }

  measure("GET by key", kLookups, [&] {
    for (int i : d.lookups) {
      // Only the two parts of the client key are set; GET then fills the whole buffer from the
      // record it finds.
      COP.CLIENT.assign(d.copies[static_cast<std::size_t>(i)].client);
      COP.NEEDEDBY.set(d.copies[static_cast<std::size_t>(i)].needed);
      storage::GET(COP, COP.CLIENTKEY);
      g_sink += consume(COP);
    }
  });

  storage::Key* keys[] = {&COP.CLIENTKEY, &COP.NEEDKEY, &COP.PRODKEY, &COP.ANNOUNCEKEY, &COP.SALESPERKEY};
  auto walk = [&](int k, const std::string& name) {
    int n = 0;
    // How many records a walk meets is known only at its end, so measure() is given 0 and the
    // count is put in afterwards. The loop stops at the first NEXT that leaves an error code,
    // which is how the end of the file shows.
    measure(name, 0, [&] {
      storage::SET(*keys[k]);
      for (storage::NEXT(COP); store.error_code() == 0; storage::NEXT(COP)) {
        g_sink += consume(COP);
        ++n;
      }
    });
    out[name].count = n;
  };
  for (int k = 0; k < 5; ++k)
    walk(k, std::string("NEXT walk ") + kKeyNames[k]);
  // PUT and DELETE alone are timed; the GET before each is not. Like ADD and GET, they find the files as
  // the work before left them; the cold DELETE below finds them dropped.
  auto calls = [&] { return fs.calls(); };
  // Reads by record number and so leaves in COP the record that the PUT or DELETE after it acts
  // on.
  auto read = [&](int i) { storage::GET(COP, static_cast<std::uint32_t>(i + 1)); };
  auto removals = [&](const std::vector<int>& records, const std::string& name) {
    out[name] = each_timed(records, calls, read, [&] { storage::DELETE(COP); });
  };
  auto reopened_cold = [&] {
    // The file is closed before the pages are dropped and opened again after, so that neither the
    // engine's memory nor the page cache holds anything of it. The list has to name the data file,
    // the memo file and all five key files.
    storage::CLOSE(COP);
    for (const char* ext : {"DAT", "MEM", "K01", "K02", "K03", "K04", "K05"})
      drop_cache(dir + "/COPY." + ext);
    storage::SHARE(COP);
  };
  out["PUT changing a key"] = each_timed(
      d.changes, calls,
      [&](int i) {
        read(i);
        // The new announcer comes from another copy: record position 3 takes that of position 21.
        // The suffix makes a value that no copy started with, so the announcer key has to move.
        COP.ANNOUNCER.assign(d.copies[static_cast<std::size_t>((i * 7) % kRecords)].announcer + " II");
      },
      [&] { storage::PUT(COP); });
  removals(d.deletes, "DELETE");

  // Cold: the file opened again (nothing of it in memory) and its pages dropped from the page cache.
  for (int k = 0; k < 5; ++k) {
    // Reopened before each walk, because one walk reads the records that the next would then find
    // in memory.
    reopened_cold();
    walk(k, std::string("cold walk ") + kKeyNames[k]);
  }

  storage::CLOSE(COP);
  // The warm deletes have gone by now and the cold ones have not, so at the full size 90,000
  // records are left to build from.
  measure("BUILD of five keys", kRecords - kDeletes, [&] { storage::BUILD(COP); });
  // Cold DELETE, after BUILD (which so finds as many records as ever): the file opened again and every page
  // dropped, then each record read by number (not timed) and deleted: the key files' nodes come from the disk.
  reopened_cold();
  removals(d.cold_deletes, "cold DELETE");
  storage::CLOSE(COP);
}

void run_lite(const Data& d, const std::string& path, const LiteSetup& setup, Run& out) {
  // The three set-ups of a run use the same path one after another, so the database and the
  // journal files of the one before have to go first. Removing a file that is not there does no
  // harm.
  std::filesystem::remove(path);
  for (const char* suffix : {"-wal", "-shm", "-journal"})
    std::filesystem::remove(path + suffix);
  // Held by pointer so that reopened_cold can close the connection and make a new one. Statements
  // prepared before that are gone with the old one, so `insert` and `by_key` must not be used
  // after the first cold walk.
  auto lite = std::make_unique<Lite>(path, setup);
  // row_walk reads columns by number, so their order here matters. The id is SQLite's own row id;
  // the INSERT leaves it out and it runs from 1 in the order of adding, like our record numbers.
  lite->exec(
      "CREATE TABLE copy (id INTEGER PRIMARY KEY, client TEXT, salesperson TEXT, amcartnum INT, fmcartnum "
      "INT, length INT, product TEXT, coop TEXT, start INT, stop INT, neededby INT, writer TEXT, dateassign "
      "INT, announcer TEXT, datecomple INT, music TEXT, master TEXT, cut TEXT, cassette TEXT, adcopy TEXT)");
  // The indexes are made before the rows are added, so ADD includes keeping five of them up to
  // date, as it does on our side.
  for (const char* index : kIndexes)
    lite->exec(index);
  auto measure = [&](const std::string& name, double n, const std::function<void()>& work) {
    std::uint64_t before = g_lite_calls;
    auto t0 = Clock::now();
    work();
    out[name] = {seconds(Clock::now() - t0), n, static_cast<double>(g_lite_calls - before)};
  };

  sqlite3_stmt* insert = lite->prepare(
      "INSERT INTO copy (client, salesperson, amcartnum, fmcartnum, length, product, coop, start, stop, "
      "neededby, writer, dateassign, announcer, datecomple, music, master, cut, cassette, adcopy) "
      "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  measure("ADD", kRecords, [&] {
    for (const Copy& c : d.copies) {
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
  });

  sqlite3_stmt* by_key = lite->prepare(
      "SELECT * FROM copy WHERE client = ? AND neededby = ? ORDER BY client, neededby, id LIMIT 1");
  measure("GET by key", kLookups, [&] {
    for (int i : d.lookups) {
      bind_text(by_key, 1, d.copies[static_cast<std::size_t>(i)].client);
      sqlite3_bind_int(by_key, 2, d.copies[static_cast<std::size_t>(i)].needed);
      run_done(by_key, &g_sink);
    }
  });

  // The statement stays open over the whole walk and keeps its place in the index, so nothing is
  // looked up again between rows.
  auto statement_walk = [&](int k, const std::string& name) {
    sqlite3_stmt* s = lite->prepare(kWalks[k]);
    int n = 0;
    measure(name, 0, [&] {
      while (sqlite3_step(s) == SQLITE_ROW) {
        g_sink += consume(s);
        ++n;
      }
      sqlite3_reset(s);
    });
    out[name].count = n;
  };
  auto row_walk = [&](int k, const std::string& name) {
    // Prepared before the measurement starts, so that only binding, stepping and reading are
    // timed.
    std::vector<sqlite3_stmt*> steps;
    for (const char* sql : kSteps[static_cast<std::size_t>(k)])
      steps.push_back(lite->prepare(sql));
    int n = 0;
    measure(name, 0, [&] {
      // From before the first row: values below every row's.
      std::string client, product, announcer, salesperson;
      // No needed-by date is below 0 and ids start at 1, so these values and the empty strings
      // stand before the first row. For NEEDKEY the first statement finds nothing at -1 and the
      // second, looking for more than -1, finds the first row.
      sqlite3_int64 needed = -1, id = 0;
      for (;;) {
        sqlite3_stmt* found = nullptr;
        for (sqlite3_stmt* s : steps) {
          // All six values are bound to each statement, whichever of them it uses. A number above
          // the statement's highest parameter only returns an error code and changes nothing, so
          // NEEDKEY's statements take the first three at most.
          bind_text(s, 1, client);
          sqlite3_bind_int64(s, 2, needed);
          sqlite3_bind_int64(s, 3, id);
          bind_text(s, 4, product);
          bind_text(s, 5, announcer);
          bind_text(s, 6, salesperson);
          // The statement that finds a row is left standing on it and reset only after its columns
          // have been read; one that finds none is reset at once. If none of them finds a row, the
          // walk is at its end.
          if (sqlite3_step(s) == SQLITE_ROW) {
            found = s;
            break;
          }
          sqlite3_reset(s);
        }
        if (found == nullptr) break;
        g_sink += consume(found);
        ++n;
        // These are positions in the CREATE TABLE above: 0 id, 1 client, 2 salesperson, 6 product,
        // 10 neededby, 13 announcer. The texts are copied into strings because SQLite's pointers
        // end with the reset below.
        id = sqlite3_column_int64(found, 0);
        client = reinterpret_cast<const char*>(sqlite3_column_text(found, 1));
        salesperson = reinterpret_cast<const char*>(sqlite3_column_text(found, 2));
        product = reinterpret_cast<const char*>(sqlite3_column_text(found, 6));
        needed = sqlite3_column_int64(found, 10);
        announcer = reinterpret_cast<const char*>(sqlite3_column_text(found, 13));
        sqlite3_reset(found);
      }
    });
    out[name].count = n;
  };
  for (int k = 0; k < 5; ++k) {
    statement_walk(k, std::string("statement walk ") + kKeyNames[k]);
    row_walk(k, std::string("row walk ") + kKeyNames[k]);
  }
  // PUT and DELETE as on our side: warm, before the cold walks; the cold DELETE after BUILD.
  // (The statements are made on the connection of the moment: reopening it finalizes them.)
  auto calls = [] { return g_lite_calls; };
  auto reopened_cold = [&] {
    // Closed first: the connection has a page cache of its own, and closing the last one writes
    // the log back into the database. Only then are the pages dropped and a new connection made
    // with the same set-up.
    lite.reset();
    drop_lite_cache(path);
    lite = std::make_unique<Lite>(path, setup);
  };
  auto removals = [&](const std::vector<int>& records, const std::string& name) {
    // Prepared anew in each call, so the statements belong to the connection open at that moment,
    // also after reopened_cold.
    sqlite3_stmt* get = lite->prepare("SELECT * FROM copy WHERE id = ?");
    sqlite3_stmt* remove = lite->prepare("DELETE FROM copy WHERE id = ?");
    // Reads the row, as the GET on our side does, and binds the DELETE as well, so that just
    // running it is timed.
    auto read = [&](int i) {
      sqlite3_bind_int(get, 1, i + 1);
      run_done(get, &g_sink);
      sqlite3_bind_int(remove, 1, i + 1);
    };
    out[name] = each_timed(records, calls, read, [&] { run_done(remove); });
  };
  {
    sqlite3_stmt* get = lite->prepare("SELECT * FROM copy WHERE id = ?");
    sqlite3_stmt* update = lite->prepare("UPDATE copy SET announcer = ? WHERE id = ?");
    auto read = [&](int i) {
      sqlite3_bind_int(get, 1, i + 1);
      run_done(get, &g_sink);
      // The same rule as in run_ours, so both sides write the same new announcer to the same
      // record.
      bind_text(update, 1, d.copies[static_cast<std::size_t>((i * 7) % kRecords)].announcer + " II");
      sqlite3_bind_int(update, 2, i + 1);
    };
    out["PUT changing a key"] = each_timed(d.changes, calls, read, [&] { run_done(update); });
  }
  removals(d.deletes, "DELETE");
  for (int k = 0; k < 5; ++k) {
    // Two kinds of walk are timed for each key, and each gets its own reopening, or the second
    // would find the pages the first one read.
    reopened_cold();
    statement_walk(k, std::string("cold walk ") + kKeyNames[k]);
    reopened_cold();
    row_walk(k, std::string("cold row walk ") + kKeyNames[k]);
  }

  // Dropping the old indexes is not timed; only making them again from the rows left is set
  // against our BUILD.
  for (const char* name : kIndexNames)
    lite->exec((std::string("DROP INDEX ") + name).c_str());
  measure("BUILD of five keys", kRecords - kDeletes, [&] {
    for (const char* index : kIndexes)
      lite->exec(index);
  });
  reopened_cold();
  removals(d.cold_deletes, "cold DELETE");
}

// Takes its own copy, so the caller's order is kept. The list must not be empty; with three values
// the middle one is element 1.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The medians over the runs: operations per second and system calls per operation.
struct Figure {
  // `present` stays false when no run measured the work, as for SQLite's figures when only our
  // side is run.
  double rate = 0;
  double calls = 0;
  bool present = false;
};
Figure figure(const std::vector<Run>& runs, const std::string& name) {
  std::vector<double> rates, calls;
  for (const Run& r : runs) {
    auto it = r.find(name);
    // A run without this name, or with no measurable time, is left out, which also avoids a
    // division by zero.
    if (it == r.end() || it->second.seconds <= 0) continue;
    rates.push_back(it->second.count / it->second.seconds);
    calls.push_back(it->second.count > 0 ? it->second.calls / it->second.count : 0);
  }
  if (rates.empty()) return {};
  // The two medians are taken separately, so the rate and the calls may come from different runs.
  return {median(rates), median(calls), true};
}

std::string machine() {
  std::string cpu = "unknown processor";
  std::ifstream info("/proc/cpuinfo");
  for (std::string line; std::getline(info, line);) {
    if (line.rfind("model name", 0) == 0) {
      // The line has a colon and a blank before the name, so + 2 steps over both. Where
      // /proc/cpuinfo has no such line, the text set above stays.
      cpu = line.substr(line.find(':') + 2);
      break;
    }
  }
  utsname u{};
  uname(&u);
  return cpu + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores, " + u.sysname + " " +
         u.release + ", SQLite " + sqlite3_libversion();
}

}  // namespace

int main() {
  register_shim();
  std::string pattern = (std::filesystem::temp_directory_path() / "quillard-bench-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  std::string dir = mkdtemp(buffer.data());
  // A fixed seed, so each start of the same program works on the same copies and the same choice
  // of records.
  std::mt19937 rng(1991);
  Data d;
  d.copies = make_copies(rng);
  d.lookups.resize(kLookups);
  d.changes.resize(kChanges);
  for (int& i : d.lookups)
    i = static_cast<int>(rng() % kRecords);
  for (int& i : d.changes)
    i = static_cast<int>(rng() % kRecords);
  {
    // The deletes are cut from one shuffled list of all positions, so no record is deleted twice.
    // At the full size the first 10,000 are deleted warm, the next 10,000 cold, and 80,000 remain
    // at the end.
    std::vector<int> all(kRecords);
    for (int i = 0; i < kRecords; ++i)
      all[static_cast<std::size_t>(i)] = i;
    std::shuffle(all.begin(), all.end(), rng);
    d.deletes.assign(all.begin(), all.begin() + kDeletes);
    d.cold_deletes.assign(all.begin() + kDeletes, all.begin() + 2 * kDeletes);
  }

  std::vector<Run> ours(kRuns);
  // Indexed by set-up first and run second, so lite[s] is the list of runs that figure() takes its
  // medians over.
  std::vector<std::vector<Run>> lite(std::size(kSetups), std::vector<Run>(kRuns));
  for (int run = 0; run < kRuns; ++run) {
    std::fprintf(stderr, "run %d of %d: ours", run + 1, kRuns);
    std::string folder = dir + "/run" + std::to_string(run);
    std::filesystem::create_directory(folder);
    run_ours(d, folder, ours[static_cast<std::size_t>(run)]);
    // The variable only has to be set to leave SQLite out; its value is not looked at. Progress
    // goes to stderr, so the report on stdout can be redirected by itself.
    for (std::size_t s = 0; s < std::size(kSetups) && std::getenv("QUILLARD_BENCH_OURS_ONLY") == nullptr; ++s) {
      std::fprintf(stderr, ", SQLite %s", kSetups[s].name);
      run_lite(d, folder + "/copy.sqlite", kSetups[s], lite[s][static_cast<std::size_t>(run)]);
    }
    std::fprintf(stderr, "\n");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  std::printf("Storage against SQLite, %d copy records, medians of %d runs (%s)\n", kRecords, kRuns,
              machine().c_str());
  std::printf("ratio = our operations per second / SQLite's; calls = system calls per operation\n\n");
  std::printf("%-24s %11s %6s | %11s %6s %6s | %8s %8s\n", "operation", "ours op/s", "calls",
              "WAL/NORMAL", "WAL/OFF", "rb/OFF", "calls", "");
  // A ratio of 2.00x means that ours does twice as many operations per second. The last column,
  // SQLite's calls, is that of WAL/NORMAL only.
  auto row = [&](const std::string& label, const std::string& our_name, const std::string& lite_name) {
    Figure o = figure(ours, our_name);
    Figure l[3];
    for (std::size_t s = 0; s < 3; ++s)
      l[s] = figure(lite[s], lite_name);
    std::printf("%-24s %11.0f %6.1f | %10.2fx %5.2fx %5.2fx | %8.1f\n", label.c_str(), o.rate, o.calls,
                o.rate / l[0].rate, o.rate / l[1].rate, o.rate / l[2].rate, l[0].calls);
  };
  std::printf("%-24s %11s %6s | %-22s | %s\n", "", "", "", "  ratio to SQLite", "SQLite WAL/NORMAL");
  row("ADD", "ADD", "ADD");
  row("GET by key", "GET by key", "GET by key");
  row("PUT changing a key", "PUT changing a key", "PUT changing a key");
  row("DELETE", "DELETE", "DELETE");
  row("cold DELETE", "cold DELETE", "cold DELETE");
  row("BUILD / CREATE INDEX x5", "BUILD of five keys", "BUILD of five keys");
  std::printf("\nwalks: NEXT against one SQLite statement per row, and against one statement over the index\n");
  for (const char* k : kKeyNames) {
    // One measurement of NEXT stands in two lines, against a statement per row and against a
    // single statement.
    row(std::string("NEXT ") + k + " (per row)", std::string("NEXT walk ") + k, std::string("row walk ") + k);
    row(std::string("NEXT ") + k + " (one stmt)", std::string("NEXT walk ") + k,
        std::string("statement walk ") + k);
  }
  std::printf("\ncold caches (files reopened, pages dropped with posix_fadvise DONTNEED)\n");
  for (const char* k : kKeyNames) {
    row(std::string("cold ") + k + " (per row)", std::string("cold walk ") + k,
        std::string("cold row walk ") + k);
    // The name "cold walk" is used on both sides: in our runs it is the walk with NEXT, in
    // SQLite's the single statement over the index.
    row(std::string("cold ") + k + " (one stmt)", std::string("cold walk ") + k,
        std::string("cold walk ") + k);
  }
  Figure floor = figure(ours, "floor");
  std::printf("\nprotocol floor (lock byte 0, read the header, unlock): %.0f op/s, %.1f calls\n", floor.rate,
              floor.calls);
  std::printf("each NEXT against the floor (time of one NEXT / time of one floor loop):\n");
  for (const char* k : kKeyNames) {
    Figure n = figure(ours, std::string("NEXT walk ") + k);
    // Dividing the rates the other way round gives the ratio of the times: a floor of 500,000 a
    // second and a NEXT of 250,000 print 2.00x.
    std::printf("  %-12s %5.2fx  (%.1f calls)\n", k, floor.rate / n.rate, n.calls);
  }
  // What a goal of twice SQLite's speed leaves to each read, against the floor of a read of one record with
  // its text (the protocol's three calls and the two reads, no work): the time beyond it is the engine's own.
  Figure reads = figure(ours, "record floor");
  std::printf("\nrecord floor (lock, header, the record's slot, its text's blocks in one read, unlock): %.0f op/s, "
              "%.1f calls\n",
              reads.rate, reads.calls);
  std::printf("time of one operation in microseconds: ours, the record floor, and half of SQLite's (WAL/NORMAL)\n");
  auto against_reads = [&](const std::string& label, const std::string& our_name, const std::string& lite_name) {
    // Rates become microseconds for one operation: 250,000 a second is 4.00. For SQLite half the
    // time is shown, so 100,000 a second gives 5.00, and ours is twice as fast when it is at or
    // below that. Without SQLite figures the column shows 0.00.
    Figure o = figure(ours, our_name);
    Figure l = figure(lite[0], lite_name);
    if (!o.present || !reads.present) return;
    std::printf("  %-24s ours %5.2f  floor %5.2f  half of SQLite's %5.2f\n", label.c_str(), 1e6 / o.rate,
                1e6 / reads.rate, l.present ? 0.5e6 / l.rate : 0.0);
  };
  against_reads("GET by key", "GET by key", "GET by key");
  for (const char* k : kKeyNames)
    against_reads(std::string("NEXT ") + k + " (per row)", std::string("NEXT walk ") + k,
                  std::string("row walk ") + k);
  // Printing something that depends on the sum makes the results of the reads count as used, so
  // the compiler cannot leave the reading out.
  std::printf("(sink %llu)\n", static_cast<unsigned long long>(g_sink % 10));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
