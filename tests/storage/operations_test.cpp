// The file operations in one station and between two stations of one process (two opens of the files):
// positions and flags of SET, NEXT, PREVIOUS and SKIP, GET, holds and their refusals.

#include "helpers.h"
#include "storage/check.h"

namespace quillard::storage {
namespace {

using namespace testing;

class Operations : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CREATE(a.ANN), 0);
    ASSERT_EQ(CLOSE(a.ANN), 0);
    ASSERT_EQ(SHARE(a.ANN), 0);
    for (const char* n : {"BAKER", "DAVIS", "FOX", "HILL"})
      add(n);  // records 1-4
  }
  void add(const std::string& name) {
    a.ANN.NAME.assign(name);
    ADD(a.ANN);
    ASSERT_EQ(a.storage.error_code(), 0);
  }
  std::string name() { return std::string(a.ANN.NAME.clipped()); }
  int err() { return a.storage.error_code(); }

  TempDir dir;
  Station a{dir.path()};
};

TEST_F(Operations, SetByValueBetweenAndOnEntries) {
  struct Case {
    const char* start;
    const char* next;
    const char* previous;
  } cases[] = {
      {"C", "DAVIS", "BAKER"}, {"DAVIS", "DAVIS", "DAVIS"}, {"A", "BAKER", ""}, {"davis", "DAVIS", "DAVIS"}};
  for (const Case& c : cases) {
    a.ANN.NAME.assign(c.start);
    SET(a.ANN.NAMEKEY, a.ANN.NAMEKEY);
    NEXT(a.ANN);
    EXPECT_EQ(name(), c.next) << c.start;
    a.ANN.NAME.assign(c.start);
    SET(a.ANN.NAMEKEY, a.ANN.NAMEKEY);
    PREVIOUS(a.ANN);
    if (*c.previous) {
      EXPECT_EQ(name(), c.previous) << c.start;
    } else {
      EXPECT_EQ(err(), platform::kRecordNotAvailable) << c.start;
      EXPECT_TRUE(AT_BOF(a.ANN));
    }
  }
  // Beyond every entry: EOF at once; NEXT finds nothing, PREVIOUS the last record.
  a.ANN.NAME.assign("ZZZ");
  SET(a.ANN.NAMEKEY, a.ANN.NAMEKEY);
  EXPECT_TRUE(AT_EOF(a.ANN));
  NEXT(a.ANN);
  EXPECT_EQ(err(), platform::kRecordNotAvailable);
  PREVIOUS(a.ANN);
  EXPECT_EQ(name(), "HILL");
}

TEST_F(Operations, SetByValueAndRecordNumberLandsOnThatEntry) {
  add("DAVIS");  // record 5
  add("DAVIS");  // record 6
  a.ANN.NAME.assign("DAVIS");
  SET(a.ANN.NAMEKEY, a.ANN.NAMEKEY, 5);
  NEXT(a.ANN);
  EXPECT_EQ(POINTER(a.ANN), 5u);
  NEXT(a.ANN);
  EXPECT_EQ(POINTER(a.ANN), 6u);
  a.ANN.NAME.assign("DAVIS");
  SET(a.ANN.NAMEKEY, a.ANN.NAMEKEY, 3);  // no such entry: positioned on the next greater one
  NEXT(a.ANN);
  EXPECT_EQ(POINTER(a.ANN), 5u);
}

TEST_F(Operations, EndOfFileAfterTheLastRecordAndBack) {
  SET(a.ANN.NAMEKEY);
  std::vector<std::string> seen;
  while (!AT_EOF(a.ANN)) {
    NEXT(a.ANN);
    ASSERT_EQ(err(), 0);
    seen.push_back(name());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"BAKER", "DAVIS", "FOX", "HILL"}));
  a.ANN.NAME.assign("SCRIBBLE");
  NEXT(a.ANN);
  EXPECT_EQ(err(), platform::kRecordNotAvailable);
  EXPECT_TRUE(AT_EOF(a.ANN));
  EXPECT_EQ(name(), "HILL");  // the record as it is in the file; nothing new loaded
  EXPECT_EQ(POINTER(a.ANN), 0u);
  PREVIOUS(a.ANN);
  EXPECT_EQ(name(), "HILL");
  PREVIOUS(a.ANN);
  EXPECT_EQ(name(), "FOX");
  // And the same from the other end.
  SET(a.ANN.NAMEKEY);
  PREVIOUS(a.ANN);
  EXPECT_EQ(name(), "HILL");
  PREVIOUS(a.ANN);
  PREVIOUS(a.ANN);
  PREVIOUS(a.ANN);
  EXPECT_EQ(name(), "BAKER");
  EXPECT_TRUE(AT_BOF(a.ANN));
  PREVIOUS(a.ANN);
  EXPECT_EQ(err(), platform::kRecordNotAvailable);
  NEXT(a.ANN);
  EXPECT_EQ(name(), "BAKER");
}

TEST_F(Operations, SkipMovesWithoutReading) {
  struct Case {
    std::vector<int> skips;
    const char* next;  // what NEXT returns afterwards, "" for none
    bool eof;
  } cases[] = {
      {{1}, "DAVIS", false}, {{2}, "FOX", false}, {{-1}, "HILL", false},  // -1: the entry before the last
      {{3}, "HILL", false},  {{4}, "", true},     {{9}, "", true},       {{2, -1}, "DAVIS", false},
  };
  for (const Case& c : cases) {
    SET(a.ANN.NAMEKEY);
    for (int n : c.skips)
      SKIP(a.ANN, n);
    bool eof_after_skip = AT_EOF(a.ANN);
    EXPECT_EQ(eof_after_skip, c.eof) << c.skips.front();
    NEXT(a.ANN);
    if (*c.next) {
      EXPECT_EQ(err(), 0);
      EXPECT_EQ(name(), c.next) << c.skips.front();
    } else {
      EXPECT_TRUE(eof_after_skip) << c.skips.front();
      EXPECT_EQ(err(), platform::kRecordNotAvailable);
    }
  }
  SET(a.ANN.NAMEKEY);
  SKIP(a.ANN, -9);
  EXPECT_TRUE(AT_BOF(a.ANN));
  PREVIOUS(a.ANN);
  EXPECT_EQ(err(), platform::kRecordNotAvailable);
}

TEST_F(Operations, RefusalsWithoutASuitableRecord) {
  PUT(a.ANN);  // no current record since the adds? ADD made one current
  EXPECT_EQ(err(), 0);
  GET(a.ANN, 0);
  EXPECT_EQ(err(), platform::kRecordNotFound);
  EXPECT_EQ(POINTER(a.ANN), 0u);
  PUT(a.ANN);
  EXPECT_EQ(err(), platform::kRecordNotAvailable);
  DELETE(a.ANN);
  EXPECT_EQ(err(), platform::kRecordNotAvailable);
  RELEASE(a.ANN);
  EXPECT_EQ(err(), platform::kRecordNotAvailable);
  GET(a.ANN, 99);
  EXPECT_EQ(err(), platform::kRecordNotFound);
  GET(a.ANN, 2);
  DELETE(a.ANN);
  GET(a.ANN, 2);
  EXPECT_EQ(err(), platform::kRecordNotFound);
  a.ANN.NAME.assign("NOBODY");
  GET(a.ANN, a.ANN.NAMEKEY);
  EXPECT_EQ(err(), platform::kRecordNotFound);
  a.ANN.NAME.assign("fox");
  GET(a.ANN, a.ANN.NAMEKEY);
  EXPECT_EQ(err(), 0);
  EXPECT_EQ(POINTER(a.ANN), 3u);
  WriFile closed(a.storage);
  NEXT(closed);
  EXPECT_EQ(err(), platform::kRecordNotAvailable);
  EXPECT_TRUE(AT_EOF(closed));
  EXPECT_EQ(POINTER(closed), 0u);
}

TEST_F(Operations, HoldsBetweenTwoStationsOfOneProcess) {
  Station b(dir.path());
  ASSERT_EQ(SHARE(b.ANN), 0);
  HOLD(a.ANN);
  GET(a.ANN, 3);
  ASSERT_EQ(err(), 0);
  // Without a hold request the other station reads it all the same.
  GET(b.ANN, 3);
  EXPECT_EQ(b.storage.error_code(), 0);
  // PUT and DELETE refuse it and change nothing.
  std::vector<unsigned char> before = read_bytes(dir.file("ANNOUNCE.DAT"));
  b.ANN.NAME.assign("THIEF");
  PUT(b.ANN);
  EXPECT_EQ(b.storage.error_code(), platform::kRecordNotAvailable);
  DELETE(b.ANN);
  EXPECT_EQ(b.storage.error_code(), platform::kRecordNotAvailable);
  EXPECT_EQ(read_bytes(dir.file("ANNOUNCE.DAT")), before);
  // A hold with a waiting time gives up with 43 and no record.
  std::int64_t t0 = b.clock.monotonic_ms();
  HOLD(b.ANN, 5);
  GET(b.ANN, 3);
  EXPECT_EQ(b.storage.error_code(), platform::kRecordAlreadyHeld);
  EXPECT_EQ(POINTER(b.ANN), 0u);
  EXPECT_GE(b.clock.monotonic_ms() - t0, 5000);
  // Released by the holder, it is there for the other station.
  RELEASE(a.ANN);
  HOLD(b.ANN, 5);
  GET(b.ANN, 3);
  EXPECT_EQ(b.storage.error_code(), 0);
  EXPECT_TRUE(b.ANN.state.holding);
  // The next read of the holder releases the hold; PUT writes without the mark.
  b.ANN.NAME.assign("FOXX");
  PUT(b.ANN);
  EXPECT_EQ(b.storage.error_code(), 0);
  EXPECT_EQ(read_bytes(dir.file("ANNOUNCE.DAT"))[137 + 2 * 25], 0x05);
  // A stale hold is cleared after the stale-hold time and taken over.
  HOLD(a.ANN);
  GET(a.ANN, 4);
  b.storage.set_stale_hold_time(60);
  HOLD(b.ANN);
  GET(b.ANN, 4);
  EXPECT_EQ(b.storage.error_code(), 0);
  EXPECT_TRUE(b.ANN.state.holding);
  EXPECT_GE(b.clock.monotonic_ms() - t0, 65000);
  CLOSE(b.ANN);
  EXPECT_EQ(read_bytes(dir.file("ANNOUNCE.DAT"))[137 + 3 * 25], 0x01);  // CLOSE released it
}

TEST_F(Operations, HoldOutlivesAnAddAndIsReleasedFromTheRightRecord) {
  HOLD(a.ANN);
  GET(a.ANN, 2);
  add("NEWCOMER");  // record 5 becomes current; record 2 stays held
  std::vector<unsigned char> f = read_bytes(dir.file("ANNOUNCE.DAT"));
  EXPECT_EQ(f[137 + 1 * 25], 0x41);
  EXPECT_EQ(f[137 + 4 * 25], 0x01);
  a.ANN.NAME.assign("NEWCOMER II");
  PUT(a.ANN);  // the new record is not held by anyone
  EXPECT_EQ(err(), 0);
  RELEASE(a.ANN);
  f = read_bytes(dir.file("ANNOUNCE.DAT"));
  EXPECT_EQ(f[137 + 1 * 25], 0x01);
  EXPECT_EQ(f[137 + 4 * 25], 0x05);
  EXPECT_FALSE(a.ANN.state.holding);
}

TEST_F(Operations, WalkFindsItsPlaceAfterAnotherStationChangesTheFile) {
  Station b(dir.path());
  ASSERT_EQ(SHARE(b.ANN), 0);
  SET(a.ANN.NAMEKEY);
  NEXT(a.ANN);
  NEXT(a.ANN);
  ASSERT_EQ(name(), "DAVIS");
  // The other station adds around the place and deletes the next record.
  for (const char* n : {"ADAMS", "CLARK", "DAVIS", "EVANS", "GRANT", "IVES"}) {
    b.ANN.NAME.assign(n);
    ADD(b.ANN);
  }
  GET(b.ANN, 3);  // FOX
  DELETE(b.ANN);
  std::vector<std::string> rest;
  for (NEXT(a.ANN); err() == 0; NEXT(a.ANN))
    rest.push_back(name());
  EXPECT_EQ(rest, (std::vector<std::string>{"DAVIS", "EVANS", "GRANT", "HILL", "IVES"}));
  // The record the walk stood on is deleted: the place is before the entry that follows it.
  a.ANN.NAME.assign("GRANT");
  SET(a.ANN.NAMEKEY, a.ANN.NAMEKEY);
  NEXT(a.ANN);
  ASSERT_EQ(name(), "GRANT");
  b.ANN.NAME.assign("GRANT");
  GET(b.ANN, b.ANN.NAMEKEY);
  DELETE(b.ANN);
  NEXT(a.ANN);
  EXPECT_EQ(name(), "HILL");
  PREVIOUS(a.ANN);
  EXPECT_EQ(name(), "EVANS");
  EXPECT_EQ(check_file(a.ANN), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillard::storage
