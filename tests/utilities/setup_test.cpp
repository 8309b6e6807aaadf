// The station setup form, headless: a new installation, a change, leaving without writing, and two stations
// at work on the station record at once.

#include <gtest/gtest.h>

#include <string>

#include "platform/keys.h"
#include "shell/shell.h"
#include "shell/shell_fixture.h"
#include "storage/storage.h"
#include "utilities/setup.h"
#include "values/text.h"

namespace quillard::testing {
namespace {

namespace key = platform::key;

// Where the form lies when it opens after the start-up has blanked the screen: window row r, column c is
// screen row r + 1, column c + 14.
constexpr int kMessageRow = 4, kMessageCol = 25;
constexpr int kNameRow = 5, kFieldCol = 32;

void open_and_setup(program::Program& p) {
  shell::G_OPENFILES(p);
  utilities::SETUP(p);
}

std::string trimmed(const std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? "" : std::string(values::clipped(text.substr(first)));
}
std::string message_of(const platform::CellBuffer& pic) {
  return trimmed(text_of(pic, kMessageRow, kMessageCol, 30));
}
std::string name_of(const platform::CellBuffer& pic) {
  return std::string(values::clipped(text_of(pic, kNameRow, kFieldCol, 30)));
}

// Record 1 of STATION.DAT as another station reads it, and the number of records.
struct StationFile {
  explicit StationFile(const std::string& folder) : app(folder) { EXPECT_EQ(storage::SHARE(app.p->STA), 0); }
  std::uint32_t records() { return storage::RECORDS(app.p->STA); }
  storage::StationRecord record1() {
    storage::GET(app.p->STA, 1);
    EXPECT_EQ(app.p->error_code(), 0);
    return static_cast<storage::StationRecord&>(app.p->STA);
  }
  // True when another station can change record 1 at once: nobody holds it.
  bool free_to_change() {
    storage::GET(app.p->STA, 1);
    storage::PUT(app.p->STA);
    return app.p->error_code() == 0;
  }
  App app;
};

TEST(Setup, ANewInstallationAddsRecordOneAsTyped) {
  DataFolder folder;
  App app(folder.path());
  app.console.key(key::kF1)
      .type("wqld radio")
      .key(key::kEnter)
      .type("wqld")
      .key(key::kEnter)
      .type("wq")
      .key(key::kEnter)
      .type("   1 radio plaza")
      .key(key::kEnter)
      .type("  suite 5")
      .key(key::kEnter)
      .type("8605550100")
      .key(key::kEnter);
  Outcome out = app.run(open_and_setup);
  ASSERT_TRUE(out.returned) << out.screen;
  EXPECT_EQ(app.p->request_code, program::kDone);

  const platform::CellBuffer& form = app.picture(0);
  EXPECT_EQ(message_of(form), "Record will be Added");
  EXPECT_EQ(text_of(form, 3, 26, 22), "Quillard Station Setup");
  EXPECT_EQ(form.at(2, 15).ch, 0xC9);
  EXPECT_EQ(form.at(2, 15).attr, 0x5E);
  EXPECT_EQ(text_of(form, 5, 17, 12), "STATION NAME");
  EXPECT_EQ(form.at(5, 17).attr, 0x5F);
  EXPECT_EQ(form.at(5, 30).attr, 0x5E) << "the colon";
  EXPECT_EQ(text_of(form, 6, 36, 3), "-AM");
  EXPECT_EQ(form.at(kNameRow, kFieldCol).attr, 0x71) << "the field being edited";
  EXPECT_EQ(form.at(6, kFieldCol).attr, 0x5B);
  EXPECT_EQ(form.at(3, 66).attr, 0x08) << "the shadow";
  EXPECT_EQ(name_of(form), "");

  StationFile file(folder.path());
  ASSERT_EQ(file.records(), 1u);
  storage::StationRecord r = file.record1();
  EXPECT_EQ(r.STATIONNAME1.clipped(), "WQLD RADIO");
  EXPECT_EQ(r.AMCALLS.view(), "WQLD");
  EXPECT_EQ(r.FMCALLS.view(), "WQ  ");
  EXPECT_EQ(r.ADDRESS.clipped(), "1 RADIO PLAZA") << "left-justified";
  EXPECT_EQ(r.ADDRESS2.clipped(), "  SUITE 5") << "upper case, leading blanks kept";
  EXPECT_EQ(r.PHONE.view(), "(860) 555-0100") << "stored in the display form of its picture";
}

TEST(Setup, LeavingWithoutWritingLeavesTheFileAsItWas) {
  struct Case {
    const char* name;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"Esc with nothing typed", {key::kEsc}},
      {"Ctrl-Esc after typing", {'a', 'b', key::kEnter, 'c', key::kCtrlEsc}},
      {"Esc twice after typing", {'a', 'b', key::kEsc, key::kEsc}},
  };
  for (const Case& c : cases) {
    DataFolder folder;
    App app(folder.path());
    for (int k : c.keys)
      app.console.key(k);
    Outcome out = app.run(open_and_setup);
    ASSERT_TRUE(out.returned) << c.name << "\n" << out.screen;
    EXPECT_EQ(app.p->request_code, program::kAdd) << c.name;
    EXPECT_EQ(app.p->ui.open_screens(), 0u) << c.name;
    StationFile file(folder.path());
    EXPECT_EQ(file.records(), 0u) << c.name;
  }
}

TEST(Setup, AChangeRewritesRecordOne) {
  DataFolder folder;
  make_station_files(folder.path());
  App app(folder.path());
  app.console.key(key::kF1).type("WXYZ").keys(
      {key::kEnter, key::kEnter, key::kEnter, key::kEnter, key::kEnter});
  app.console.key(key::kEnter);
  Outcome out = app.run(open_and_setup);
  ASSERT_TRUE(out.returned) << out.screen;
  EXPECT_EQ(app.p->request_code, program::kDone);
  EXPECT_EQ(message_of(app.picture(0)), "Record will be Changed");
  EXPECT_EQ(name_of(app.picture(0)), "WQLD RADIO");
  StationFile file(folder.path());
  EXPECT_EQ(file.records(), 1u);
  EXPECT_EQ(file.record1().STATIONNAME1.clipped(), "WXYZ RADIO");
  EXPECT_EQ(file.record1().PHONE.view(), "(860) 555-0100");
  EXPECT_TRUE(file.free_to_change()) << "no hold left behind";
}

// Station A opens the form; while its user types, station B writes the record (or removes it). A's write
// finds that out.
class TwoStations : public ::testing::Test {
 protected:
  void SetUp() override { a = std::make_unique<App>(folder.path()); }

  // B runs the setup with `keys` typed, once, when A's user presses F1 the first time.
  void station_b_types_at_a_f1(std::vector<int> keys) {
    a->on_help = [this, keys, done = false]() mutable {
      if (done) return;
      done = true;
      App b(folder.path());
      for (int k : keys)
        b.console.key(k);
      Outcome out = b.run(open_and_setup);
      ASSERT_TRUE(out.returned) << out.screen;
      ASSERT_EQ(b.p->request_code, program::kDone);
    };
  }

  DataFolder folder;
  std::unique_ptr<App> a;
};

std::vector<int> typed(const std::string& text, int then) {
  std::vector<int> keys(text.begin(), text.end());
  keys.push_back(then);
  return keys;
}

TEST_F(TwoStations, AChangeMeanwhileIsShownAndTheSecondCompletionWrites) {
  make_station_files(folder.path());
  bool free_during_conflict = false;
  a->on_help = [&, n = 0]() mutable {
    if (n++ == 0) {  // B changes the name meanwhile
      App b(folder.path());
      b.console.key('B').key(key::kCtrlEnter);
      ASSERT_TRUE(b.run(open_and_setup).returned);
      ASSERT_EQ(b.p->request_code, program::kDone);
    } else {  // while A's user looks at the conflict
      StationFile file(folder.path());
      free_during_conflict = file.free_to_change();
    }
  };
  a->console.key('A')
      .key(key::kF1)         // B writes meanwhile
      .key(key::kCtrlEnter)  // A writes: the record has changed
      .key(key::kF1)         // picture 1
      .key('C')
      .key(key::kCtrlEnter);  // written
  Outcome out = a->run(open_and_setup);
  ASSERT_TRUE(out.returned) << out.screen;

  const platform::CellBuffer& conflict = a->picture(1);
  EXPECT_EQ(message_of(conflict), "CHANGED BY ANOTHER STATION");
  EXPECT_EQ(name_of(conflict), "BQLD RADIO") << "the other station's values, for editing";
  EXPECT_EQ(conflict.at(kNameRow, kFieldCol).attr, 0x71) << "the name is edited again";
  EXPECT_GE(a->console.beeps(), 1);
  EXPECT_TRUE(free_during_conflict) << "the hold is released while the user edits";
  EXPECT_EQ(a->p->request_code, program::kDone);

  StationFile file(folder.path());
  EXPECT_EQ(file.records(), 1u);
  EXPECT_EQ(file.record1().STATIONNAME1.clipped(), "CQLD RADIO");
  EXPECT_EQ(file.record1().AMCALLS.view(), "WQLD");
  EXPECT_TRUE(file.free_to_change());
}

TEST_F(TwoStations, ARecordRemovedMeanwhileIsAddedAgain) {
  make_station_files(folder.path());
  a->on_help = [this] {
    App b(folder.path());
    ASSERT_EQ(storage::SHARE(b.p->STA), 0);
    storage::GET(b.p->STA, 1);
    storage::DELETE(b.p->STA);
    ASSERT_EQ(b.p->error_code(), 0);
  };
  a->console.key('A').key(key::kF1).key(key::kCtrlEnter);
  Outcome out = a->run(open_and_setup);
  ASSERT_TRUE(out.returned) << out.screen;
  EXPECT_EQ(a->p->request_code, program::kDone);
  StationFile file(folder.path());
  EXPECT_EQ(file.records(), 1u);
  EXPECT_EQ(file.record1().STATIONNAME1.clipped(), "AQLD RADIO");
}

TEST_F(TwoStations, TwoFirstSetupsAtOnceKeepOneStationRecord) {
  station_b_types_at_a_f1(typed("b station", key::kCtrlEnter));
  a->console.type("a station")
      .key(key::kF1)         // B adds the record meanwhile
      .key(key::kCtrlEnter)  // A's add finds it
      .key(key::kF1)         // picture 1
      .type("a again  ")
      .key(key::kCtrlEnter);  // A changes it
  Outcome out = a->run(open_and_setup);
  ASSERT_TRUE(out.returned) << out.screen;
  EXPECT_EQ(message_of(a->picture(1)), "CHANGED BY ANOTHER STATION");
  EXPECT_EQ(name_of(a->picture(1)), "B STATION");
  StationFile file(folder.path());
  EXPECT_EQ(file.records(), 1u) << "not a second station record that nobody reads";
  EXPECT_EQ(file.record1().STATIONNAME1.clipped(), "A AGAIN");
}

}  // namespace
}  // namespace quillard::testing

namespace quillard::testing {
namespace {

// Sets or clears the header's lock bit, as another program locking the whole file does.
void set_lock_bit(const std::string& path, bool on) {
  platform::PosixFileSystem fs;
  int fd = fs.open(path, platform::OpenMode::kReadWrite);
  ASSERT_GE(fd, 0);
  unsigned char attributes = 0;
  ASSERT_EQ(fs.pread(fd, &attributes, 1, 2), 1);
  attributes = static_cast<unsigned char>(on ? attributes | 0x01 : attributes & ~0x01);
  ASSERT_EQ(fs.pwrite(fd, &attributes, 1, 2), 1);
  fs.close(fd);
}

TEST(Setup, AWriteTheFileRefusesKeepsTheFormOpenWithWhatWasTyped) {
  // Another program locks STATION.DAT while the setup is typed: the add gives up with "FILE IS ALREADY
  // LOCKED" on the stop screen, and the form stays open with the values typed instead of ending as if they
  // had been written; once the lock is gone Ctrl-Enter writes them.
  DataFolder folder;
  App app(folder.path());
  app.p->storage.set_locked_file_wait(0);
  int helps = 0;
  app.on_help = [&] { set_lock_bit(folder.file("STATION.DAT"), ++helps == 1); };
  app.console
      .key(key::kF1)  // 0: the lock is set
      .type("wqld radio")
      .keys({key::kEnter, key::kEnter, key::kEnter, key::kEnter, key::kEnter, key::kEnter})
      .key(key::kEnter)       // the stop screen: go on
      .key(key::kF1)          // 1: the form as typed; the lock is taken away
      .key(key::kCtrlEnter);  // written
  Outcome out = app.run(open_and_setup);
  ASSERT_TRUE(out.returned) << out.screen;
  EXPECT_EQ(app.p->request_code, program::kDone);
  ASSERT_EQ(app.pictures.size(), 2u);
  EXPECT_EQ(name_of(app.picture(1)), "WQLD RADIO");
  StationFile file(folder.path());
  ASSERT_EQ(file.records(), 1u);
  EXPECT_EQ(file.record1().STATIONNAME1.clipped(), "WQLD RADIO");
}

}  // namespace
}  // namespace quillard::testing
