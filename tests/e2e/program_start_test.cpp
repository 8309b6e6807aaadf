// The program from its start, headless: the files opened (created, rebuilt, or refused with the stop screen),
// the station setup asked for on a new installation, the main screen, and the end with q.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/error_codes.h"
#include "platform/keys.h"
#include "shell/shell.h"
#include "shell/shell_fixture.h"
#include "storage/helpers.h"
#include "storage/sharing.h"
#include "storage/storage.h"
#include "values/text.h"

namespace quillard::testing {
namespace {

namespace key = platform::key;
using platform::OpenMode;

const std::vector<std::string> kDataFiles{"COPY.DAT",    "ANNOUNCE.DAT", "SALESPER.DAT",
                                          "STATION.DAT", "WRITER.DAT",   "PRODUCT.DAT"};
const std::vector<std::string> kAllFiles{"ANNOUNCE.DAT", "ANNOUNCE.K01", "COPY.DAT",    "COPY.K01",
                                         "COPY.K02",     "COPY.K03",     "COPY.K04",    "COPY.K05",
                                         "COPY.MEM",     "PRODUCT.DAT",  "PRODUCT.K01", "SALESPER.DAT",
                                         "SALESPER.K01", "STATION.DAT",  "WRITER.DAT",  "WRITER.K01"};

bool is_data_file(const std::string& name) {
  return name.size() > 4 && name.substr(name.size() - 4) == ".DAT";
}

std::string centred(const std::string& text) {
  return values::centre(text, 80);
}

TEST(ProgramStart, AFirstStartCreatesTheSixFilesInOrderAsksForTheSetupAndShowsTheStation) {
  DataFolder folder;
  App app(folder.path());
  std::vector<std::pair<std::string, std::string>> created;  // each data file created, with row 12 then
  app.fs.on_open = [&](const std::string& name, OpenMode mode) {
    if (mode == OpenMode::kCreate && is_data_file(name))
      created.emplace_back(name, row_of(app.console.cells(), 12));
  };
  app.console
      .key(key::kF1)  // the setup form, before anything is typed
      .type("wqld radio")
      .key(key::kEnter)
      .type("wqld")
      .key(key::kEnter)
      .type("wqlf")
      .key(key::kEnter)
      .type("1 radio plaza")
      .key(key::kEnter)
      .type("hartford, ct")
      .key(key::kEnter)
      .type("8605550100")
      .key(key::kEnter)
      .key(key::kF1)  // the main screen
      .key('q');
  Outcome out = app.run(shell::QUILLARD);
  ASSERT_TRUE(out.returned) << out.screen;

  ASSERT_EQ(created.size(), kDataFiles.size());
  const char* labels[] = {"COPY", "ANNOUNCE", "SALESPER", "STATION", "WRITER", "PRODUCT"};
  for (std::size_t i = 0; i < created.size(); ++i) {
    EXPECT_EQ(created[i].first, kDataFiles[i]);
    EXPECT_EQ(created[i].second, centred(std::string("SHARING FILE: ") + labels[i]));
  }
  for (const std::string& name : kAllFiles)
    EXPECT_TRUE(folder.has(name)) << name;

  // The setup form came first, over the main screen, with blank fields and "Record will be Added".
  ASSERT_EQ(app.pictures.size(), 2u);
  const platform::CellBuffer& setup = app.picture(0);
  EXPECT_EQ(text_of(setup, 3, 26, 22), "Quillard Station Setup");
  EXPECT_EQ(text_of(setup, 4, 25, 30), values::centre("Record will be Added", 30));
  EXPECT_EQ(text_of(setup, 5, 32, 30), std::string(30, ' '));
  EXPECT_EQ(text_of(setup, 3, 4, 4), "Copy") << "the main screen lies under the form";

  // Then the main screen with the station box.
  const platform::CellBuffer& main = app.picture(1);
  EXPECT_EQ(text_of(main, 8, 4, 30), "WQLD RADIO" + std::string(20, ' '));
  EXPECT_EQ(text_of(main, 9, 4, 13), "1 RADIO PLAZA");
  EXPECT_EQ(text_of(main, 10, 4, 12), "HARTFORD, CT");
  EXPECT_EQ(text_of(main, 11, 4, 14), "(860) 555-0100");
  EXPECT_EQ(main.at(8, 4).attr, 0x4F);

  // The record as written.
  App reader(folder.path());
  ASSERT_EQ(storage::SHARE(reader.p->STA), 0);
  EXPECT_EQ(storage::RECORDS(reader.p->STA), 1u);
  storage::GET(reader.p->STA, 1);
  EXPECT_EQ(reader.p->STA.AMCALLS.view(), "WQLD");
  EXPECT_EQ(reader.p->STA.FMCALLS.view(), "WQLF");
  EXPECT_EQ(reader.p->STA.PHONE.view(), "(860) 555-0100");
}

TEST(ProgramStart, LeavingTheFirstSetupWritesNothingAndTheNextStartAsksAgain) {
  DataFolder folder;
  for (int start = 0; start < 2; ++start) {
    App app(folder.path());
    app.console.key(key::kF1).type("wqld").key(key::kEsc).key(key::kEsc).key(key::kF1).key('q');
    Outcome out = app.run(shell::QUILLARD);
    ASSERT_TRUE(out.returned) << out.screen;
    ASSERT_EQ(app.pictures.size(), 2u);
    EXPECT_EQ(text_of(app.picture(0), 3, 26, 22), "Quillard Station Setup") << "start " << start;
    EXPECT_EQ(text_of(app.picture(1), 3, 11, 10), "Pick Lists") << "the form is gone";
    EXPECT_EQ(text_of(app.picture(1), 8, 4, 4), "    ") << "nothing shown that was not written";
  }
  App reader(folder.path());
  ASSERT_EQ(storage::SHARE(reader.p->STA), 0);
  EXPECT_EQ(storage::RECORDS(reader.p->STA), 0u);
}

TEST(ProgramStart, AMissingKeyFileIsRebuiltWithItsMessageOnRow13) {
  DataFolder folder;
  make_station_files(folder.path());
  std::filesystem::remove(folder.file("WRITER.K01"));

  App app(folder.path());
  std::string row12, row13;
  std::uint8_t row13_colour = 0;
  app.fs.on_open = [&](const std::string& name, OpenMode) {
    if (name == "PRODUCT.DAT" && row13.empty()) {
      row12 = row_of(app.console.cells(), 12);
      row13 = row_of(app.console.cells(), 13);
      row13_colour = app.console.cells().at(13, 40).attr;
    }
  };
  app.console.key(key::kF1).key('q');
  Outcome out = app.run(shell::QUILLARD);
  ASSERT_TRUE(out.returned) << out.screen;
  EXPECT_EQ(row13, centred("REBUILDING KEY FILES FOR WRITER"));
  EXPECT_EQ(row13_colour, 0x70) << "black on light grey";
  EXPECT_EQ(row12, centred("SHARING FILE: PRODUCT")) << "start-up goes on with the next file";
  EXPECT_EQ(text_of(app.picture(0), 8, 4, 10), "WQLD RADIO") << "then the main screen, no setup";

  ASSERT_TRUE(folder.has("WRITER.K01"));
  App reader(folder.path());
  ASSERT_EQ(storage::SHARE(reader.p->WRI), 0);
  std::vector<std::string> writers;
  storage::SET(reader.p->WRI.WRITEKEY);
  for (storage::NEXT(reader.p->WRI); reader.p->error_code() == 0; storage::NEXT(reader.p->WRI))
    writers.emplace_back(reader.p->WRI.WRITER.clipped());
  EXPECT_EQ(writers, (std::vector<std::string>{"ADAMS", "BAKER", "CARTER"}));
}

// What start-up shows reaches the terminal before the work it announces: the cells last sent (shown()) hold
// "SHARING FILE: <label>" when each data file is opened, and "REBUILDING KEY FILES FOR <label>" when its keys
// are rebuilt, not only the cells drawn.
TEST(ProgramStart, TheOpeningAndRebuildingMessagesAreSentBeforeTheWork) {
  DataFolder folder;
  make_station_files(folder.path());
  std::filesystem::remove(folder.file("WRITER.K01"));
  App app(folder.path());
  struct Open {
    std::string name;
    std::string row12;
    std::string row13;
  };
  std::vector<Open> opens;
  app.fs.on_open = [&](const std::string& name, OpenMode) {
    if (is_data_file(name))
      opens.push_back({name, row_of(app.console.shown(), 12), row_of(app.console.shown(), 13)});
  };
  app.console.key('q');
  ASSERT_TRUE(app.run(shell::QUILLARD).returned);
  const char* labels[] = {"COPY", "ANNOUNCE", "SALESPER", "STATION", "WRITER", "PRODUCT"};
  for (std::size_t i = 0; i < kDataFiles.size(); ++i) {
    SCOPED_TRACE(kDataFiles[i]);
    auto first =
        std::find_if(opens.begin(), opens.end(), [&](const Open& o) { return o.name == kDataFiles[i]; });
    ASSERT_NE(first, opens.end());
    EXPECT_EQ(first->row12, centred(std::string("SHARING FILE: ") + labels[i]));
  }
  const bool rebuild_shown = std::any_of(opens.begin(), opens.end(), [&](const Open& o) {
    return o.name == "WRITER.DAT" && o.row13 == centred("REBUILDING KEY FILES FOR WRITER");
  });
  EXPECT_TRUE(rebuild_shown) << "the rebuild message was not sent before the rebuild";
}

// A data file that exists but cannot be opened stops the program with its label and the error text; Enter
// shows the stop screen again, Esc ends the program with exit code 0.
struct Refusal {
  const char* name;
  // Makes the file refuse; what it returns is kept until the program has ended.
  std::function<std::shared_ptr<void>(DataFolder&, App&)> prepare;
  const char* message;
  const char* next_file;  // a file after it, never opened
  const char* logged;     // the system's reason, in the failure log of the data folder; empty: no line
};

class ProgramStartRefused : public ::testing::TestWithParam<int> {};

const std::vector<Refusal>& refusals() {
  static const std::vector<Refusal> cases{
      {"access denied",
       [](DataFolder&, App& app) -> std::shared_ptr<void> {
         app.fs.refuse["COPY.DAT"] = EACCES;
         return nullptr;
       },
       "'COPY: ACCESS DENIED'", "ANNOUNCE.DAT", "COPY.DAT: permission denied"},
      // A missing file that cannot be created: the reason the creation failed, not only that it is missing.
      {"cannot be created",
       [](DataFolder&, App& app) -> std::shared_ptr<void> {
         app.fs.refuse_create["COPY.DAT"] = EACCES;
         return nullptr;
       },
       "'COPY: ACCESS DENIED'", "ANNOUNCE.DAT", "COPY.DAT: permission denied"},
      // Another station has the file for itself alone (a restore moving files in): only reading is allowed.
      {"open at another station alone",
       [](DataFolder& folder, App&) -> std::shared_ptr<void> {
         make_station_files(folder.path());
         auto fs = std::make_shared<platform::PosixFileSystem>();
         auto other = std::make_shared<storage::StationOpen>(*fs);
         EXPECT_EQ(other->open_exclusive(folder.file("SALESPER.DAT")), storage::StationOpen::Result::kOpen);
         return std::make_shared<
             std::pair<std::shared_ptr<platform::PosixFileSystem>, std::shared_ptr<storage::StationOpen>>>(
             fs, other);
       },
       "'SALESPER: FILE OPENED READ-ONLY'", "STATION.DAT", ""},
  };
  return cases;
}

TEST_P(ProgramStartRefused, StopsWithTheLabelAndTheErrorEnterRepeatsEscEnds) {
  const Refusal& r = refusals()[static_cast<std::size_t>(GetParam())];
  for (bool esc : {false, true}) {
    DataFolder folder;
    App app(folder.path());
    std::shared_ptr<void> kept = r.prepare(folder, app);
    bool next_opened = false;
    app.fs.on_open = [&](const std::string& name, OpenMode) { next_opened |= name == r.next_file; };
    app.console.key(key::kEnter).key(key::kEnter);
    if (esc) app.console.key(key::kEsc);
    Outcome out = app.run(shell::QUILLARD);
    if (esc) {
      ASSERT_TRUE(out.exit_code.has_value()) << r.name;
      EXPECT_EQ(*out.exit_code, 0) << r.name;
    } else {
      // After two Enters the stop screen waits again.
      ASSERT_TRUE(out.script_ended) << r.name << " exit " << out.exit_code.value_or(-1) << " code "
                                    << app.p->error_code();
      EXPECT_NE(out.screen.find(r.message), std::string::npos) << r.name << "\n" << out.screen;
      EXPECT_NE(out.screen.find("Press Esc to quit program, Enter to continue"), std::string::npos);
    }
    EXPECT_FALSE(next_opened) << r.name;
    // The screen keeps its fixed text; the system's reason goes to QUILLARD.LOG, once.
    std::ifstream log(folder.file("QUILLARD.LOG"));
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    if (std::string(r.logged).empty()) {
      EXPECT_EQ(text, "") << r.name;
    } else {
      EXPECT_EQ(text.find(std::string(r.logged) + "\n"), text.rfind(std::string(r.logged) + "\n")) << text;
      EXPECT_NE(text.find(" " + std::string(r.logged) + "\n"), std::string::npos) << r.name << ": " << text;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramStartRefused, ::testing::Range(0, 3));

// A data file that exists is never made anew: a memo file missing beside it, or left empty by a create that a
// full disk stopped, stops the start with the file's label and the reason, and the copies stay.
TEST(ProgramStart, AMissingOrEmptyMemoFileStopsTheStartAndTheCopiesStay) {
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "an empty COPY.MEM" : "no COPY.MEM");
    DataFolder folder;
    make_station_files(folder.path());
    {
      App maker(folder.path());
      ASSERT_EQ(storage::SHARE(maker.p->COP), 0);
      for (const char* client : {"ACME", "BETA", "GAMMA"}) {
        maker.p->COP.clear();
        maker.p->COP.CLIENT.assign(client);
        maker.p->COP.MEMO.assign("THE COPY OF " + std::string(client));
        storage::ADD(maker.p->COP);
        ASSERT_EQ(maker.p->error_code(), 0);
      }
      storage::CLOSE(maker.p->COP);
    }
    if (empty) {
      std::filesystem::resize_file(folder.file("COPY.MEM"), 0);
    } else {
      std::filesystem::remove(folder.file("COPY.MEM"));
    }
    const std::vector<unsigned char> before = storage::testing::read_bytes(folder.file("COPY.DAT"));
    App app(folder.path());
    bool next_opened = false;
    app.fs.on_open = [&](const std::string& name, OpenMode) { next_opened |= name == "ANNOUNCE.DAT"; };
    app.console.key(key::kEnter);
    Outcome out = app.run(shell::QUILLARD);
    ASSERT_TRUE(out.script_ended) << out.screen;
    EXPECT_NE(out.screen.find(empty ? "'COPY: INVALID MEMO FILE'" : "'COPY: FILE NOT FOUND'"),
              std::string::npos)
        << out.screen;
    EXPECT_FALSE(next_opened);
    EXPECT_EQ(storage::testing::read_bytes(folder.file("COPY.DAT")), before) << "COPY.DAT is left as it was";
  }
}

// Another program has locked COPY.DAT: after two seconds of waiting the start says so on row 13, in the
// colours of the rebuild message, and goes on once the file is free.
TEST(ProgramStart, AWaitForALockedFileIsNamedOnRow13) {
  DataFolder folder;
  make_station_files(folder.path());
  const std::string path = folder.file("COPY.DAT");
  std::vector<unsigned char> b = storage::testing::read_bytes(path);
  b[2] |= 0x01;
  storage::testing::write_bytes(path, b);
  App app(folder.path());
  std::int64_t slept = 0;
  std::string row13;
  std::uint8_t colour = 0;
  app.clock.on_sleep = [&](std::int64_t ms) {
    slept += ms;
    if (slept < 3000 || !row13.empty()) return;
    row13 = row_of(app.console.cells(), 13);
    colour = app.console.cells().at(13, 40).attr;
    std::vector<unsigned char> now = storage::testing::read_bytes(path);
    now[2] &= static_cast<unsigned char>(~0x01);
    storage::testing::write_bytes(path, now);
  };
  Outcome out = app.run([](program::Program& p) { shell::G_OPENFILES(p); });
  ASSERT_TRUE(out.returned) << out.screen;
  EXPECT_EQ(row13, centred("WAITING FOR COPY: LOCKED BY ANOTHER PROGRAM; CTRL-C STOPS"));
  EXPECT_EQ(colour, 0x70) << "black on light grey";
  for (storage::File* f : app.p->files.all)
    EXPECT_EQ(f->state.open, storage::OpenState::kShared) << f->decl().name;
}

// Another program holds the header lock of COPY.DAT: the start says so on row 13, and Ctrl-C during the wait
// reaches the stop screen.
TEST(ProgramStart, CtrlCDuringAWaitForTheHeaderLockReachesTheStopScreen) {
  DataFolder folder;
  make_station_files(folder.path());
  storage::testing::LockHolder holder(folder.file("COPY.DAT"), 3000);
  ASSERT_TRUE(holder.held());
  App app(folder.path());
  std::int64_t slept = 0;
  std::string row13;
  app.clock.on_sleep = [&](std::int64_t ms) {
    slept += ms;
    if (slept < 2500 || !row13.empty()) return;
    row13 = row_of(app.console.cells(), 13);
    app.console.press_break_now();
  };
  Outcome out = app.run(shell::QUILLARD);
  ASSERT_TRUE(out.script_ended) << "the stop screen waits for its key";
  EXPECT_EQ(row13, centred("WAITING FOR COPY: ANOTHER PROGRAM HOLDS ITS LOCK; CTRL-C STOPS"));
  EXPECT_NE(out.screen.find("Ctrl-Break"), std::string::npos) << out.screen;
}

TEST(ProgramStart, TheStatusLineKeepsTheTimeWhileAScreenWaits) {
  DataFolder folder;
  make_station_files(folder.path());
  App app(folder.path(), {1991, 10, 21, 9, 30, 40, 0});
  app.console.key(key::kF1).pause(30'000).key(key::kF1).key('q');
  Outcome out = app.run(shell::QUILLARD);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(app.pictures.size(), 2u);
  EXPECT_EQ(text_of(app.picture(0), 1, 1, 21), "October 21, 1991     ");
  EXPECT_EQ(text_of(app.picture(0), 1, 74, 7), " 9:30AM");
  EXPECT_EQ(text_of(app.picture(1), 1, 74, 7), " 9:31AM") << "the minute changed while the menu waited";
  EXPECT_EQ(app.picture(1).at(1, 74).attr, 0x0B);
  EXPECT_EQ(app.picture(1).at(1, 76).attr, 0x8B) << "the colon blinks";
}

}  // namespace
}  // namespace quillard::testing
