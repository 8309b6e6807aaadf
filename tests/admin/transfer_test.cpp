/*
 * Runs the import, export and check commands in-process on temporary data folders and compares
 * exit codes, output, error text and the files left behind. Rows go in as CSV text, and an export
 * is the usual way to see what was stored. Where a file must hold something that import would
 * refuse, or needs deleted slots or a second user, a Station works on it through the storage
 * layer, or its bytes are changed on disk. The tests of waiting, at the end, swap the folder's
 * clock for one that reports each sleep.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "admin/csv.h"
#include "admin/helpers.h"
#include "storage/check.h"

namespace quillard::admin {
namespace {

using storage::testing::Station;
using testing::AdminFolder;
using testing::lines_of;
using testing::Outcome;

// The order in which export writes the columns of COPY.DAT. Tests below address cells by index in
// this list: 1 is the client, 3 and 4 the cart numbers, 5 the length, 8 the start date and 19 the
// memo.
const std::vector<std::string> kCopyHeader = {
    "COP:ALL",      "COP:CLIENT",  "COP:SALESPERSON", "COP:AMCARTNUM", "COP:FMCARTNUM",
    "COP:LENGTH",   "COP:PRODUCT", "COP:COOP",        "COP:START",     "COP:STOP",
    "COP:NEEDEDBY", "COP:WRITER",  "COP:DATEASSIGN",  "COP:ANNOUNCER", "COP:DATECOMPLE",
    "COP:MUSIC",    "COP:MASTER",  "COP:CUT",         "COP:CASSETTE",  "MEMO"};

// Builds the expected text with the program's own csv_row, so quoting and line ends match export
// by construction. The tests with literal input are the ones that pin down the CSV form itself.
std::string csv(const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  for (const auto& r : rows)
    text += csv_row(r);
  return text;
}

// Rows as export writes them: an imported of them and an export give back the same text.
std::string canonical_copies() {
  std::string long_memo;
  while (long_memo.size() < 1200)
    long_memo += "Sixty characters of copy, read in three seconds, every one. ";
  // The sentence is 60 characters long, so the loop already stops at 1200; the resize keeps the
  // length right if the wording changes.
  long_memo.resize(1200);
  // The sentence ends in a blank, which export would drop as padding, and the exported memo would
  // then be one character shorter than the imported one.
  long_memo.back() = '!';
  // The three rows cover a usual record, a blank one whose number columns read 0, and one at the
  // limits: a negative number, the largest 3 and 5 digit values, the first and last dates, leading
  // blanks and a full memo.
  return csv({
      kCopyHeader,
      {"",           "Caf\xC3\xA9 du Monde",
       "Hunt",       "130",
       "0",          "30",
       "Coffee",     "Y",
       "10/21/1991", "11/30/1991",
       "10/25/1991", "Pat",
       "10/21/1991", "Lee",
       "",           "Jingle \"A\", take 2",
       "M-12",       "3",
       "N",          "Wake up, Lexington! Call 555-1212."},
      {"", "", "", "0", "0", "0", "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
      {"",
       "  Leading blanks",
       "Se\xC3\xB1or Ortiz",
       "-7",
       "999",
       "99999",
       "Tires",
       "N",
       "01/01/1801",
       "12/31/2099",
       "02/29/2000",
       "",
       "",
       "",
       "01/02/1991",
       "",
       "",
       "",
       "Y",
       long_memo},
  });
}

TEST(AdminTransfer, AnExportOfWhatAnImportWroteGivesBackTheSameRows) {
  AdminFolder folder;
  std::string input = canonical_copies();
  // The file is named COPY.DAT here and copy in the export below: the extension may be left out
  // and the case does not matter.
  Outcome imported = folder.run({"import", "COPY.DAT"}, input);
  EXPECT_EQ(imported.code, kExitDone) << imported.err;
  EXPECT_EQ(imported.out, "quillard import: 3 records added to COPY.DAT, 0 rows refused\n");
  EXPECT_EQ(imported.err, "");
  Outcome exported = folder.run({"export", "copy"});
  EXPECT_EQ(exported.code, kExitDone) << exported.err;
  // The comparison is of the whole text, so a changed quote, line end or row order fails too.
  EXPECT_EQ(exported.out, input);

  // Every file, the station record's phone as stored and a pick-list record with a blank name included.
  struct Case {
    std::string file;
    std::string rows;
  } cases[] = {
      {"ANNOUNCE", csv({{"ANN:NAME"}, {"Lee"}, {""}, {"Ren\xC3\xA9"}})},
      {"SALESPER", csv({{"PER:SALESPERSON"}, {"Hunt, J."}})},
      {"STATION",
       csv({{"STA:STATIONNAME1", "STA:AMCALLS", "STA:FMCALLS", "STA:ADDRESS", "STA:ADDRESS2", "STA:PHONE"},
            {"Bluegrass Broadcasting", "WLAP", "WMXL", "P.O. Box 11788", "Lexington, KY 40577",
             "(606) 555-1212"}})},
      {"WRITER", csv({{"WRI:WRITER"}, {"Pat"}, {"Chris"}})},
      {"PRODUCT", csv({{"PRO:PRODUCT"}, {"Coffee"}, {"\"Best\" Tires"}})},
  };
  for (const Case& c : cases) {
    Outcome in = folder.run({"import", c.file}, c.rows);
    EXPECT_EQ(in.code, kExitDone) << c.file << in.err;
    Outcome out = folder.run({"export", c.file});
    EXPECT_EQ(out.code, kExitDone) << c.file << out.err;
    EXPECT_EQ(out.out, c.rows) << c.file;
  }
  // Check passes only now that all six data files exist, COPY.DAT from the first import and five
  // from the loop.
  EXPECT_EQ(folder.run({"check"}).code, kExitDone);
}

TEST(AdminTransfer, ColumnsInAnyOrderMissingOnesBlankAndLooseForms) {
  AdminFolder folder;
  // The header has another case and blanks around a name, the lines end in a bare line feed, and
  // the empty line is skipped without becoming a record. The last row has four columns, the final
  // two empty, which is why it matches the header.
  std::string input =
      "memo, cop:client ,COP:START,COP:LENGTH\n"
      "text,Acme,1/2/1991, 30 \n"
      "\n"
      "\"two, \"\"quoted\"\" words\",\"Smith, Jones\",,\n";
  Outcome imported = folder.run({"import", "COPY"}, input);
  ASSERT_EQ(imported.code, kExitDone) << imported.err;
  Outcome exported = folder.run({"export", "COPY"});
  std::vector<std::string> blank(20, "");
  std::vector<std::string> first = blank, second = blank;
  first[1] = "Acme", first[8] = "01/02/1991", first[5] = "30", first[19] = "text";
  second[1] = "Smith, Jones", second[5] = "0", second[19] = "two, \"quoted\" words";
  // Number columns export as 0 even when the input has no such column. The second row's length is
  // 0 for a related reason: its cell was there but empty.
  for (auto* row : {&first, &second})
    (*row)[3] = (*row)[4] = "0";
  EXPECT_EQ(exported.out, csv({kCopyHeader, first, second}));
}

// Every byte a station can hold in a text (32-126 and 128-255) survives an export and an import.
TEST(AdminTransfer, EveryByteOfTextAndMemoSurvivesAnExportAndImport) {
  AdminFolder a, b;
  {
    // The station lives in its own block and closes the file, so that it is gone before the export
    // opens the same folder.
    Station st(a.dir.path());
    ASSERT_EQ(storage::CREATE(st.COP), 0);
    st.COP.clear();
    // Steps of 7 from 33 up to 236 mix plain and high characters. They pass from 124 to 131 and so
    // miss 127, which import would refuse.
    for (std::size_t i = 0; i < 30; ++i)
      st.COP.CLIENT.chars[i] = static_cast<char>(i * 7 + 33);
    for (std::size_t i = 0; i < 50; ++i)
      st.COP.MUSIC.chars[i] = static_cast<char>(200 + i);
    // The length is given so that all six bytes go in, with the quote and comma that CSV must
    // escape and a blank at the end.
    st.COP.MASTER.assign(std::string("\xFF\x80\",~ ", 6));
    st.COP.AMCARTNUM.set(-999);
    st.COP.LENGTH.set(12345);
    st.COP.NEEDEDBY.set(72746);
    // The bytes a station can type, and 255, in turn.
    std::string typeable;
    // The counter is an int because a char could not reach 256 and the loop would not end. 223
    // characters are collected, so the 1199 bytes filled below hold each of them at least five
    // times.
    for (int c = 32; c < 256; ++c)
      if (c != 127) typeable += static_cast<char>(c);
    for (std::size_t i = 0; i < 1199; ++i)
      st.COP.MEMO.chars[i] = typeable[i % typeable.size()];
    // A last character that is not blank keeps the memo at its full 1200, whatever the cycle above
    // happens to end on.
    st.COP.MEMO.chars[1199] = 'x';
    storage::ADD(st.COP);
    ASSERT_EQ(st.storage.error_code(), 0);
    storage::CLOSE(st.COP);
  }
  Outcome exported = a.run({"export", "COPY"});
  ASSERT_EQ(exported.code, kExitDone) << exported.err;
  Outcome imported = b.run({"import", "COPY"}, exported.out);
  ASSERT_EQ(imported.code, kExitDone) << imported.err;
  // Equal text alone would not show a loss that both exports share, so the stored records are
  // compared below as well.
  EXPECT_EQ(b.run({"export", "COPY"}).out, exported.out);

  Station sa(a.dir.path()), sb(b.dir.path());
  ASSERT_EQ(storage::SHARE(sa.COP), 0);
  ASSERT_EQ(storage::SHARE(sb.COP), 0);
  storage::GET(sa.COP, 1);
  storage::GET(sb.COP, 1);
  ASSERT_EQ(sb.storage.error_code(), 0);
  // The cast narrows each file buffer to its record, which is compared byte by byte. The memo is
  // compared on its own.
  EXPECT_EQ(std::memcmp(static_cast<storage::CopyRecord*>(&sa.COP),
                        static_cast<storage::CopyRecord*>(&sb.COP), sizeof(storage::CopyRecord)),
            0);
  EXPECT_EQ(sa.COP.MEMO.view(), sb.COP.MEMO.view());
}

// The names go to slots 1 to 4, with slot 2 deleted and taken again and slot 4 deleted at the end.
// Key order would put the AAA name first; slot order puts it between ADAMS and CLARK. Export must
// also pass over the deleted last slot.
TEST(AdminTransfer, ExportWalksTheSlotsInRecordNumberOrder) {
  AdminFolder folder;
  {
    Station st(folder.dir.path());
    ASSERT_EQ(storage::CREATE(st.ANN), 0);
    for (const char* name : {"ADAMS", "BAKER", "CLARK"}) {
      st.ANN.NAME.assign(name);
      storage::ADD(st.ANN);
    }
    storage::GET(st.ANN, 2);
    storage::DELETE(st.ANN);
    // 22 characters for a field of 20: assign cuts the text, and the export below shows it without
    // its last two letters.
    st.ANN.NAME.assign("AAA FIRST IN KEY ORDER");
    storage::ADD(st.ANN);  // takes the deleted slot 2
    // The expected order depends on the reuse of slot 2, so the test stops here if the record went
    // elsewhere.
    ASSERT_EQ(storage::POINTER(st.ANN), 2u);
    st.ANN.NAME.assign("ZED");
    storage::ADD(st.ANN);
    storage::GET(st.ANN, 4);
    storage::DELETE(st.ANN);
    storage::CLOSE(st.ANN);
  }
  Outcome exported = folder.run({"export", "ANNOUNCE"});
  EXPECT_EQ(exported.code, kExitDone) << exported.err;
  EXPECT_EQ(exported.out, csv({{"ANN:NAME"}, {"ADAMS"}, {"AAA FIRST IN KEY ORD"}, {"CLARK"}}));
}

TEST(AdminTransfer, RefusedRowsAreNamedByLineAndNothingOfThemIsWritten) {
  AdminFolder folder;
  std::string input =
      "COP:CLIENT,COP:START,COP:AMCARTNUM,MEMO\r\n"
      "Good one,1/1/1991,1,first\r\n"
      "Bad date,13/45/1991,1,x\r\n"
      "Two problems,2/30/1991,1000,y\r\n"
      "too few,1/1/1991\r\n"
      "\"multi\r\nline\",1/1/1991,5,\"memo, too\"\r\n"
      "A client name longer than thirty,1/1/1991,1,z\r\n"
      "Bad memo,,,\"caf\xE9\"\r\n"
      "Say \"hi\",1/1/1991,1,x\r\n"
      "\"unterminated,1/1/1991,1,z\r\n";
  Outcome imported = folder.run({"import", "COPY"}, input);
  // Refused rows do not hold back the good one, which is written, but the exit code still says
  // that not everything was done.
  EXPECT_EQ(imported.code, kExitNotDone);
  EXPECT_EQ(imported.out, "quillard import: 1 record added to COPY.DAT, 8 rows refused\n");
  EXPECT_EQ(
      lines_of(imported.err),
      (std::vector<std::string>{
          "quillard import: line 3: COP:START: \"13/45/1991\" is not a date (mm/dd/yyyy)",
          "quillard import: line 4: COP:START: \"2/30/1991\" is not a date (mm/dd/yyyy); COP:AMCARTNUM: "
          "\"1000\" does not fit in 3 digits",
          "quillard import: line 5: 2 columns, the header row has 4",
          "quillard import: line 6: COP:CLIENT: the control character 13 at character 6, which no station can "
          "type",
          "quillard import: line 8: COP:CLIENT: a text of 32 characters is longer than the field (30)",
          "quillard import: line 9: MEMO: not UTF-8 text",
          "quillard import: line 10: field 1 has a quote but is not in quotes",
          "quillard import: line 11: the quoted field 1 has no closing quote",
      }));
  Outcome exported = folder.run({"export", "COPY"});
  std::vector<std::string> rows = lines_of(exported.out);
  ASSERT_EQ(rows.size(), 2u);
  // Columns missing from the input come out blank, or 0 for numbers, and the date gets its
  // two-digit month and day.
  EXPECT_EQ(rows[1], ",Good one,,1,0,0,,,01/01/1991,,,,,,,,,,,first");
  EXPECT_EQ(folder.run({"check"}).code, kExitNotDone) << "the other five files were never made";
}

// A file that holds control codes all the same (another program wrote them, or the file is damaged): export
// writes them as they are and names them; an import of that export refuses those rows, by line and field.
TEST(AdminTransfer, ControlCodesInAFileAreExportedNamedAndRefusedByImport) {
  AdminFolder a, b;
  {
    Station st(a.dir.path());
    ASSERT_EQ(storage::CREATE(st.COP), 0);
    st.COP.clear();
    st.COP.CLIENT.assign("Fine");
    // The one good record, which shows that import still takes a good row from such a file.
    storage::ADD(st.COP);
    st.COP.CLIENT.assign("Line\nfeed");
    storage::ADD(st.COP);
    st.COP.clear();
    st.COP.CLIENT.assign("Escape");
    st.COP.MEMO.assign("\x1B(s3B bold");
    storage::ADD(st.COP);
    // Without this the escape in the memo of record 3 would stay in the buffer, and record 4 would
    // be reported for two things instead of one.
    st.COP.clear();
    st.COP.ALL.assign("X");
    storage::ADD(st.COP);
    ASSERT_EQ(st.storage.error_code(), 0);
    storage::CLOSE(st.COP);
  }
  Outcome exported = a.run({"export", "COPY"});
  // Everything is exported, yet the exit code is not that of a clean run, so a script can tell
  // that remarks were made.
  EXPECT_EQ(exported.code, kExitNotDone);
  EXPECT_EQ(lines_of(exported.err),
            (std::vector<std::string>{
                "quillard export: record 2: COP:CLIENT holds the control character 10 at character 5, which no "
                "station can type",
                "quillard export: record 3: MEMO holds the control character 27 at character 1, which no station "
                "can type",
                "quillard export: record 4: COP:ALL is not blank, but no copy of the program sets it",
            }));
  EXPECT_NE(exported.out.find("\"Line\nfeed\""), std::string::npos) << "written as it is";
  Outcome imported = b.run({"import", "COPY"}, exported.out);
  EXPECT_EQ(imported.code, kExitNotDone);
  EXPECT_EQ(imported.out, "quillard import: 1 record added to COPY.DAT, 3 rows refused\n");
  EXPECT_EQ(lines_of(imported.err),
            (std::vector<std::string>{
                "quillard import: line 3: COP:CLIENT: the control character 10 at character 5, which no station "
                "can type",
                "quillard import: line 5: MEMO: the control character 27 at character 1, which no station can "
                "type",
                "quillard import: line 6: COP:ALL: \"X\" is not blank; the field is blank in every record",
            }));
}

TEST(AdminTransfer, AHeaderRowThatIsNotTheFilesIsRefusedBeforeAnythingIsWritten) {
  // Column names need their prefix, are compared without regard to case when looking for a repeat,
  // and may be MEMO only for a file that has one. Blank lines do not count as a header.
  struct Case {
    std::string input;
    std::string error;
  } cases[] = {
      {"", "quillard import: the input has no header row"},
      {"\r\n\r\n", "quillard import: the input has no header row"},
      {"ANN:NAME,ANN:PHONE\r\nLee,555\r\n",
       "quillard import: line 1: the header row names a column \"ANN:PHONE\" that ANNOUNCE.DAT does not "
       "have; its "
       "columns are ANN:NAME"},
      {"NAME\r\nLee\r\n",
       "quillard import: line 1: the header row names a column \"NAME\" that ANNOUNCE.DAT does not have; its "
       "columns are ANN:NAME"},
      {"ANN:NAME,ann:name\r\nLee,Lee\r\n",
       "quillard import: line 1: the header row names the column ANN:NAME twice"},
      {"MEMO\r\ntext\r\n",
       "quillard import: line 1: the header row names a column \"MEMO\" that ANNOUNCE.DAT does not have; its "
       "columns are ANN:NAME"},
  };
  for (const Case& c : cases) {
    AdminFolder folder;
    Outcome imported = folder.run({"import", "ANNOUNCE"}, c.input);
    EXPECT_EQ(imported.code, kExitNotDone) << c.input;
    EXPECT_EQ(lines_of(imported.err), std::vector<std::string>{c.error}) << c.input;
    // Import creates a missing data file, so an empty folder shows that the header was checked
    // before that step.
    EXPECT_TRUE(std::filesystem::is_empty(folder.dir.path())) << c.input;
  }
}

// Unlike import, export does not create a missing file.
TEST(AdminTransfer, ExportOfAMissingFileIsAProblemAndCreatesNothing) {
  AdminFolder folder;
  Outcome exported = folder.run({"export", "WRITER"});
  EXPECT_EQ(exported.code, kExitNotDone);
  EXPECT_EQ(exported.out, "");
  EXPECT_EQ(exported.err, "quillard export: WRITER.DAT: there is no such file in this folder\n");
  EXPECT_TRUE(std::filesystem::is_empty(folder.dir.path()));
}

TEST(AdminTransfer, AMissingKeyFileIsRebuiltAsAtProgramStart) {
  AdminFolder folder;
  ASSERT_EQ(folder.run({"import", "COPY"}, canonical_copies()).code, kExitDone);
  std::filesystem::remove(folder.path("COPY.K03"));
  Outcome exported = folder.run({"export", "COPY"});
  EXPECT_EQ(exported.code, kExitDone) << exported.err;
  // The export gives the rows back unchanged, so the rebuild has left the data as it was.
  EXPECT_EQ(exported.out, canonical_copies());
  EXPECT_TRUE(std::filesystem::exists(folder.path("COPY.K03")));
  std::filesystem::remove(folder.path("COPY.K01"));
  EXPECT_EQ(folder.run({"import", "COPY"}, canonical_copies()).code, kExitDone);
  // COPY.DAT is not in the list, so its rebuilt keys agree with the data even after three more
  // records were added. The five problems are the files that this folder has never had.
  EXPECT_EQ(lines_of(folder.run({"check"}).out),
            (std::vector<std::string>{"ANNOUNCE.DAT: missing", "SALESPER.DAT: missing",
                                      "STATION.DAT: missing", "WRITER.DAT: missing", "PRODUCT.DAT: missing",
                                      "quillard check: 5 problems in 5 of 6 data files"}));
}

TEST(AdminTransfer, ImportWhileAnotherStationHasTheFileOpen) {
  AdminFolder folder;
  Station other(folder.dir.path());
  ASSERT_EQ(storage::CREATE(other.WRI), 0);
  storage::CLOSE(other.WRI);
  // The file is created, closed and opened again for sharing, and then stays open while the
  // command adds to it.
  ASSERT_EQ(storage::SHARE(other.WRI), 0);
  other.WRI.WRITER.assign("Station two");
  storage::ADD(other.WRI);
  Outcome imported = folder.run({"import", "WRITER"}, "WRI:WRITER\r\nPat\r\nChris\r\n");
  EXPECT_EQ(imported.code, kExitDone) << imported.err;
  // The station sees the two imported records next to its own without opening the file again.
  EXPECT_EQ(storage::RECORDS(other.WRI), 3u);
  // Setting the key without a value starts the walk at its beginning, and NEXT ends it by setting
  // an error code. The names therefore come in key order, with Station two last although it was
  // added first.
  storage::SET(other.WRI.WRITEKEY);
  std::vector<std::string> names;
  for (storage::NEXT(other.WRI); other.storage.error_code() == 0; storage::NEXT(other.WRI)) {
    names.emplace_back(other.WRI.WRITER.clipped());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Chris", "Pat", "Station two"}));
  EXPECT_EQ(storage::check_file(other.WRI), std::vector<std::string>{});
}

TEST(AdminTransfer, AFileThatStopsTheStorageLayerEndsTheCommandAsAHalt) {
  AdminFolder folder;
  // This import makes a sound file with one key node, which is then damaged on disk.
  ASSERT_EQ(folder.run({"import", "ANNOUNCE"}, "ANN:NAME\r\nLee\r\n").code, kExitDone);
  std::vector<unsigned char> key = storage::testing::read_bytes(folder.path("ANNOUNCE.K01"));
  key[0] = 99;  // the root, beyond the one node
  storage::testing::write_bytes(folder.path("ANNOUNCE.K01"), key);
  Outcome imported = folder.run({"import", "ANNOUNCE"}, "ANN:NAME\r\nRay\r\n");
  EXPECT_EQ(imported.code, kExitHalt);
  EXPECT_EQ(imported.err, "quillard import: ANNOUNCE.K01: INVALID KEY FILE (38)\n");
  Outcome exported = folder.run({"export", "ANNOUNCE"});
  EXPECT_EQ(exported.code, kExitHalt);
  EXPECT_EQ(exported.err, "quillard export: ANNOUNCE.K01: INVALID KEY FILE (38)\n");
  // The export needs no key, but it opens the file as a station does.
  EXPECT_EQ(exported.out, "");
}

}  // namespace
}  // namespace quillard::admin

namespace quillard::admin {
namespace {

// A fake clock that runs `on_sleep` with the time slept so far, before each sleep moves it on.
class WatchedSleeps final : public platform::Clock {
 public:
  std::function<void(std::int64_t slept_ms)> on_sleep;
  platform::DateTime now() override { return fake.now(); }
  std::int64_t monotonic_ms() override { return fake.monotonic_ms(); }
  // The callback gets the total before this sleep is added, so the first call passes 0. It runs
  // before the fake clock moves on, so a change it makes to a file is in place when the waiting
  // code wakes and looks again.
  void sleep_ms(std::int64_t ms) override {
    if (on_sleep) on_sleep(slept_);
    slept_ += ms;
    fake.sleep_ms(ms);
  }
  platform::FakeClock fake;

 private:
  std::int64_t slept_ = 0;
};

// Does the same as AdminFolder::run, but with a clock chosen by the caller in place of the
// folder's own.
Outcome run_with(AdminFolder& folder, platform::Clock& clock, const std::vector<std::string>& args,
                 const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out, err;
  AdminContext context{folder.fs, clock, folder.dir.path(), in, out, err};
  int code = run_admin(args, context);
  return {code, out.str(), err.str()};
}

// The search goes on one character after each find, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// Another program has locked COPY.DAT (the locked bit of its header) for three seconds, or holds its header
// lock for a second and a half: the command says once, after two seconds, what it waits for, and then
// finishes.
TEST(AdminTransfer, AWaitOfTwoSecondsIsNamedOnceOnStandardError) {
  for (bool flag : {true, false}) {
    SCOPED_TRACE(flag ? "the locked bit" : "the header lock");
    AdminFolder folder;
    ASSERT_EQ(folder.run({"import", "COPY.DAT"}, "COP:CLIENT\r\nFIRST\r\n").code, kExitDone);
    const std::string path = folder.path("COPY.DAT");
    WatchedSleeps clock;
    std::optional<storage::testing::LockHolder> holder;
    if (flag) {
      std::vector<unsigned char> b = storage::testing::read_bytes(path);
      b[2] |= 0x01;
      storage::testing::write_bytes(path, b);
      // Nothing else clears the bit, so the import can finish only through this callback. With
      // 3000 ms slept, the wait is well past the two seconds after which it is named.
      clock.on_sleep = [&](std::int64_t slept) {
        if (slept < 3000) return;
        // The file is read afresh so that only the locked bit changes and bytes written since the
        // bit was set are kept.
        std::vector<unsigned char> now = storage::testing::read_bytes(path);
        now[2] &= static_cast<unsigned char>(~0x01);
        storage::testing::write_bytes(path, now);
      };
    } else {
      holder.emplace(path, 1500);
      // Without the lock in place the import would not wait, and the missing message would point
      // to the wrong cause.
      ASSERT_TRUE(holder->held());
    }
    Outcome import = run_with(folder, clock, {"import", "COPY.DAT"}, "COP:CLIENT\r\nSECOND\r\nTHIRD\r\n");
    EXPECT_EQ(import.code, kExitDone) << import.err;
    const std::string said =
        flag ? "quillard import: waiting for COPY.DAT, whose header says another program has locked it; "
               "Ctrl-C stops the wait\n"
             : "quillard import: waiting for COPY.DAT, whose header lock another station or program holds; "
               "Ctrl-C stops the wait\n";
    EXPECT_EQ(count_of(import.err, said), 1u) << import.err;
    // The count shows that the import went on after the wait and wrote both rows.
    EXPECT_NE(import.out.find("2 records added"), std::string::npos) << import.out;
  }
}

TEST(AdminTransfer, CheckNamesAWaitForTheHeaderLockToo) {
  AdminFolder folder;
  ASSERT_EQ(folder.run({"import", "COPY.DAT"}, "COP:CLIENT\r\nFIRST\r\n").code, kExitDone);
  // Check reports missing files as problems, so the other five are made first. A header row
  // without data rows is enough to create one and counts as done.
  for (const char* name : {"ANN:NAME", "PER:SALESPERSON", "STA:PHONE", "WRI:WRITER", "PRO:PRODUCT"}) {
    std::string file = std::string(name).substr(0, 3);
    ASSERT_EQ(folder
                  .run({"import", file == "ANN"   ? "ANNOUNCE"
                                  : file == "PER" ? "SALESPER"
                                  : file == "STA" ? "STATION"
                                  : file == "WRI" ? "WRITER"
                                                  : "PRODUCT"},
                       std::string(name) + "\r\n")
                  .code,
              kExitDone);
  }
  // Taken only after the imports, since the one for WRITER.DAT would otherwise have to wait for
  // it.
  storage::testing::LockHolder holder(folder.path("WRITER.DAT"), 1500);
  ASSERT_TRUE(holder.held());
  WatchedSleeps clock;
  Outcome check = run_with(folder, clock, {"check"}, "");
  EXPECT_EQ(check.code, kExitDone) << check.out;
  // The whole error text is compared, so the wait must be named exactly once and nothing else may
  // be said.
  EXPECT_EQ(
      check.err,
      "quillard check: waiting for WRITER.DAT, whose header lock another station or program holds; Ctrl-C "
      "stops the wait\n");
}

}  // namespace
}  // namespace quillard::admin
