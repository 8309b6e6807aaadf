// The ad-copy text editor: its ruler, saving and leaving, Enter on the last line, word wrap, a full text,
// the delete confirmation, and a text changed meanwhile at another station.

#include <functional>
#include <string>
#include <vector>

#include "copy/copy.h"
#include "fixture.h"

namespace quillard::testing {
namespace {

// The text area has 20 lines of 60 characters: rows 4 to 23, columns 16 to 75.
constexpr int kTextRow = 4;
constexpr int kTextCol = 16;

// Line n (1-based) of the text area in a picture, without trailing blanks.
std::string line_of(const Shot& s, int n) {
  return s.clipped(kTextRow + n - 1, kTextCol, 60);
}
// Line n of a memo, without trailing blanks.
std::string memo_line(const values::String<1200>& memo, int n) {
  return values::clip(memo.view().substr(static_cast<std::size_t>(60 * (n - 1)), 60));
}

// The tests store a copy, use prepare() to set the request and the record, queue the keys and then
// run the editor. The request code afterwards tells the outcome: kDone when something was written
// or deleted, otherwise the code that was passed in.
class MemoEditTest : public CopyTest {
 protected:
  std::uint32_t acme(const std::string& memo = "BUY ACME COLA") {
    return copy({.client = "ACME", .product = "COLA", .needed = day(10, 25, 1991), .memo = memo});
  }
  // Reads the record again into p.COP and so overwrites the memo there. Checks on the memo in
  // memory or on the file position have to come before this call.
  std::string stored_memo(std::uint32_t record) {
    storage::GET(p.COP, record);
    EXPECT_EQ(p.error_code(), 0);
    return std::string(p.COP.MEMO.clipped());
  }
};

TEST_F(MemoEditTest, TheRulerGivesTheSecondsReachedAtTheEndOfEachLine) {
  std::uint32_t r = acme();
  prepare(program::kChange, r);
  keys().snapshot().key(key::kCtrlEsc);
  ASSERT_TRUE(run(copy::MEMO_EDIT).returned);
  ASSERT_EQ(shots.size(), 1u);
  const Shot& s = shots[0];
  EXPECT_EQ(s.text(2, 36, 11), " Edit Copy ");
  EXPECT_EQ(s.cells.at(2, 35).ch, 0xCD);
  EXPECT_EQ(s.cells.at(2, 47).ch, 0xCD);
  EXPECT_EQ(s.cells.at(3, 1).ch, 0xCC) << "the cross line in row 3";
  EXPECT_EQ(s.text(4, 3, 9), "3 Seconds");
  for (int line = 2; line <= 20; ++line) {
    std::string seconds = std::to_string(3 * line);
    EXPECT_EQ(s.clipped(kTextRow + line - 1, 3, 3), seconds) << line;
  }
  EXPECT_EQ(s.text(23, 3, 2), "60");
  // The ruler's line in column 11, with the marks of 15, 30 and 60 seconds.
  for (int row = 5; row <= 23; ++row) {
    bool marked = row == 8 || row == 13 || row == 23;
    EXPECT_EQ(s.cells.at(row, 11).ch, marked ? 0xB4 : 0xB3) << row;
    EXPECT_EQ(s.text(row, 8, 3), marked ? std::string("\x11\xC4\xC4") : std::string("   ")) << row;
  }
  // "3 Seconds" fills columns 3 to 11, so its last letter stands where the ruler's line would be.
  EXPECT_EQ(s.cells.at(4, 11).ch, 's') << "the line starts below \"3 Seconds\"";
  EXPECT_EQ(s.text(24, 4, 33), "Ctrl-ESC = Abort Changes and Exit");
  EXPECT_EQ(s.text(24, 44, 34), "Ctrl-Enter = Save Changes and Exit");
  EXPECT_EQ(s.attr(24, 4), 0x1A);
  EXPECT_EQ(s.attr(4, 3), 0x1E);
  EXPECT_EQ(s.attr(2, 1), 0x1F);
  EXPECT_EQ(s.attr(1, 40), 0x0B);
  EXPECT_EQ(line_of(s, 1), "BUY ACME COLA");
  EXPECT_EQ(s.attr(kTextRow + 19, kTextCol + 59), 0x1F) << "white on blue, also while it is edited";
}

TEST_F(MemoEditTest, CtrlEscAndEscLeaveTheTextAsItWas) {
  struct Case {
    const char* title;
    std::vector<int> keys;  // after "NEW " is typed at the start of the text
    int shots;
  };
  const Case cases[] = {
      {"Ctrl-Esc after typing", {key::kCtrlEsc}, 0},
      {"Esc restores the text first, a second Esc leaves", {key::kEsc, kSnapshot, key::kEsc}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    shots.clear();
    std::uint32_t r = acme();
    prepare(program::kChange, r);
    // With insert on, "NEW " pushes the old text to the right instead of typing over it. The
    // second Ins switches insert off again before the keys of the case.
    keys().key(key::kIns).type("NEW ").key(key::kIns);
    for (int k : c.keys)
      keys().key(k);
    Outcome out = run(copy::MEMO_EDIT);
    ASSERT_TRUE(out.returned) << out.screen;
    EXPECT_EQ(p.request_code, program::kChange);
    // Comes before stored_memo, which would refill the memo from the file and hide a change left
    // in memory.
    EXPECT_EQ(p.COP.MEMO.clipped(), "BUY ACME COLA") << "the memo in memory";
    EXPECT_EQ(storage::POINTER(p.COP), r);
    ASSERT_EQ(shots.size(), static_cast<std::size_t>(c.shots));
    for (const Shot& s : shots)
      EXPECT_EQ(line_of(s, 1), "BUY ACME COLA");
    EXPECT_EQ(stored_memo(r), "BUY ACME COLA");
  }
  // Esc with nothing typed leaves at once.
  std::uint32_t r = acme();
  // Here one Esc is enough, as there is no change to restore first.
  prepare(program::kChange, r);
  keys().key(key::kEsc);
  ASSERT_TRUE(run(copy::MEMO_EDIT).returned);
  EXPECT_EQ(p.request_code, program::kChange);
}

TEST_F(MemoEditTest, CtrlEnterAnywhereSavesTheWholeText) {
  std::uint32_t r = acme("");
  prepare(program::kChange, r);
  keys().type("HELLO").key(key::kDown).key(key::kDown).type("WORLD").key(key::kUp).key(key::kCtrlEnter);
  Outcome out = run(copy::MEMO_EDIT);
  ASSERT_TRUE(out.returned) << out.screen;
  EXPECT_EQ(p.request_code, program::kDone);
  EXPECT_EQ(memo_line(p.COP.MEMO, 1), "HELLO");
  EXPECT_EQ(memo_line(p.COP.MEMO, 2), "");
  EXPECT_EQ(memo_line(p.COP.MEMO, 3), "     WORLD");
  // Reading the record back shows that the text reached the file and not just the buffer.
  storage::GET(p.COP, r);
  EXPECT_EQ(memo_line(p.COP.MEMO, 3), "     WORLD");
  EXPECT_EQ(p.COP.CLIENT.clipped(), "ACME") << "the rest of the copy as it was";
}

TEST_F(MemoEditTest, EnterOnTheLastLineGoesToItsStartAndASecondEnterSaves) {
  std::uint32_t r = acme("");
  prepare(program::kChange, r);
  keys().type("AB").key(key::kCtrlPgDn).type("Z").key(key::kEnter).snapshot();  // 1: still editing
  keys().type("Y").key(key::kLeft).key(key::kEnter);
  Outcome out = run(copy::MEMO_EDIT);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_TRUE(is_editor(shots[0]));
  EXPECT_EQ(p.request_code, program::kDone);
  EXPECT_EQ(memo_line(p.COP.MEMO, 1), "AB");
  EXPECT_EQ(memo_line(p.COP.MEMO, 20), "Y Z");
  EXPECT_EQ(stored_memo(r).substr(0, 2), "AB");
}

TEST_F(MemoEditTest, AWordCutByTheLineEndMovesToTheNextLine) {
  std::uint32_t r = acme("");
  prepare(program::kChange, r);
  keys().type("THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG AND KEEPS ON RUNNING FAST").snapshot();
  keys().key(key::kCtrlEnter);
  Outcome out = run(copy::MEMO_EDIT);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(line_of(shots[0], 1), "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG AND KEEPS ON");
  EXPECT_EQ(line_of(shots[0], 2), "RUNNING FAST");
  EXPECT_EQ(memo_line(p.COP.MEMO, 2), "RUNNING FAST");
  storage::GET(p.COP, r);
  EXPECT_EQ(memo_line(p.COP.MEMO, 1), "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG AND KEEPS ON");
}

TEST_F(MemoEditTest, AFullTextFillsTwentyLinesAndInsertingIntoItIsRefused) {
  std::uint32_t r = acme("");
  prepare(program::kChange, r);
  const std::string full(1200, 'A');
  keys().type(full);  // the last character: the cursor stays on the last cell, with a beep
  // The cursor is on the first cell with insert on. A full text has no blank at its end to give
  // up, so B would push out a character; it is refused and the text stays as it was.
  keys().key(key::kIns).key(key::kCtrlPgUp).key(key::kHome).type("B").key(key::kIns);  // refused
  keys().snapshot().key(key::kCtrlEnter);
  // Queued keys are not played before run(), so the count taken here is from before the first
  // beep.
  int before = beeps();
  Outcome out = run(copy::MEMO_EDIT);
  ASSERT_TRUE(out.returned) << out.screen;
  EXPECT_GE(beeps() - before, 1);
  ASSERT_EQ(shots.size(), 1u);
  for (int line = 1; line <= 20; ++line)
    EXPECT_EQ(line_of(shots[0], line), std::string(60, 'A')) << line;
  EXPECT_EQ(stored_memo(r), full);
}

TEST_F(MemoEditTest, TheLastCellOfTheTextTakesACharacterWithABeep) {
  std::uint32_t r = acme("");
  prepare(program::kChange, r);
  // Character 1200 is row 23, column 75. There is no next cell, so the cursor stays and Y replaces
  // Z. Both characters are taken, with one beep for each.
  keys().type(std::string(1199, 'A') + "Z").snapshot();  // 1: the last cell taken, one beep
  keys().type("Y").snapshot();                           // 2: typed over it, another beep
  keys().key(key::kCtrlEnter);
  int before = beeps();
  Outcome out = run(copy::MEMO_EDIT);
  ASSERT_TRUE(out.returned) << out.screen;
  EXPECT_EQ(beeps() - before, 2);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].text(23, 75, 1), "Z");
  EXPECT_EQ(shots[1].text(23, 75, 1), "Y");
  EXPECT_EQ(stored_memo(r), std::string(1199, 'A') + "Y");
}

TEST_F(MemoEditTest, TheDeleteConfirmationShowsTheTextAndOnlyEnterDeletes) {
  struct Case {
    const char* title;
    std::vector<int> keys;
    bool deleted;
    int beeps;
  };
  // In a delete request the text can't be edited. A character gives a beep and Up does not, and
  // after either the confirmation still waits for Enter or Esc.
  const Case cases[] = {
      {"Enter", {key::kEnter}, true, 0},
      {"Esc", {key::kEsc}, false, 0},
      {"Ctrl-Esc", {key::kCtrlEsc}, false, 0},
      {"a character beeps, Enter deletes", {'x', kSnapshot, key::kEnter}, true, 1},
      {"Up waits again", {key::kUp, kSnapshot, key::kEsc}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    shots.clear();
    std::uint32_t r = acme();
    prepare(program::kDelete, r);
    keys().snapshot();
    for (int k : c.keys)
      keys().key(k);
    int before = beeps();
    Outcome out = run(copy::MEMO_EDIT);
    ASSERT_TRUE(out.returned) << out.screen;
    EXPECT_EQ(p.request_code, c.deleted ? program::kDone : program::kDelete);
    EXPECT_EQ(beeps() - before, c.beeps);
    for (const Shot& s : shots) {
      EXPECT_EQ(line_of(s, 1), "BUY ACME COLA");
      // Column 76 is the first one right of the text area.
      EXPECT_EQ(s.text(4, 76, 1), " ") << "no message is shown";
    }
    storage::GET(p.COP, r);
    EXPECT_EQ(p.error_code(), c.deleted ? platform::kRecordNotFound : 0);
    // The GET above has made this the current record. Deleting it here leaves the file empty for
    // the next case.
    if (!c.deleted) storage::DELETE(p.COP);
  }
}

// Adds a second station on the same folder, so both work on the same copy file. The hooks in
// at_shot let it act at a chosen picture, while the editor of the first station is open.
class MemoTwoStationTest : public MemoEditTest {
 protected:
  MemoTwoStationTest() { open_files(*other.p); }
  // The record is held before it is read, so the hold covers the change up to the PUT. A failed
  // ASSERT leaves this helper alone; the test that called it goes on.
  void other_writes_text(std::uint32_t record, const char* text) {
    storage::CopFile& cop = other.p->COP;
    storage::HOLD(cop);
    storage::GET(cop, record);
    ASSERT_EQ(other.p->error_code(), 0);
    cop.MEMO.assign(text);
    storage::PUT(cop);
    ASSERT_EQ(other.p->error_code(), 0);
  }
  Station other{folder.path()};
};

TEST_F(MemoTwoStationTest, ATextChangedMeanwhileIsShownAndSavingAgainWritesOverIt) {
  std::uint32_t r = acme();
  at_shot[1] = [&] { other_writes_text(r, "THEIR TEXT"); };
  prepare(program::kChange, r);
  // The other station writes at the first picture, after the editor has read the old text.
  // Ctrl-End then clears the text from the cursor to the end, so that MY TEXT stands alone.
  keys().snapshot().key(key::kCtrlEnd).type("MY TEXT");
  // Completes the text with Enter at the start of the last line instead of Ctrl-Enter. The write
  // finds the record changed, gives one beep and shows the stored text in place of MY TEXT.
  keys().key(key::kCtrlPgDn).key(key::kHome).key(key::kEnter);  // the text completed: the write
  keys().snapshot();                                            // 2: their text, nothing written
  // The text now shown counts as the one read, so this save finds no difference and goes through.
  keys().key(key::kCtrlEnd).type("MINE AFTER ALL").key(key::kCtrlEnter);
  int before = beeps();
  Outcome out = run(copy::MEMO_EDIT);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(line_of(shots[1], 1), "THEIR TEXT");
  EXPECT_EQ(beeps() - before, 1);
  EXPECT_EQ(p.message_text.clipped(), "Record will be Changed");
  EXPECT_EQ(p.request_code, program::kDone);
  EXPECT_EQ(stored_memo(r), "MINE AFTER ALL");
}

TEST_F(MemoTwoStationTest, CtrlEnterStopsAtTheConflictSoThatTheirTextIsSeenFirst) {
  std::uint32_t r = acme();
  at_shot[1] = [&] { other_writes_text(r, "THEIR TEXT"); };
  std::string message;
  // The message is copied at the second picture, while the conflict is on the screen, because a
  // later save can replace it.
  at_shot[2] = [&] { message = p.message_text.clipped(); };
  prepare(program::kChange, r);
  keys().snapshot().key(key::kCtrlEnd).type("MY TEXT").key(key::kCtrlEnter);
  keys().snapshot();  // 2: their text shown; the editor waits
  // Nothing is typed in between, so this saves the text on the screen, THEIR TEXT. MY TEXT was
  // dropped at the conflict.
  keys().key(key::kCtrlEnter);
  Outcome out = run(copy::MEMO_EDIT);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_TRUE(is_editor(shots[1]));
  EXPECT_EQ(line_of(shots[1], 1), "THEIR TEXT");
  EXPECT_EQ(message, "CHANGED BY ANOTHER STATION");
  EXPECT_EQ(p.request_code, program::kDone);
  EXPECT_EQ(stored_memo(r), "THEIR TEXT") << "saved once seen";
}

// The record is gone when the save comes. The text is not lost: the copy is added again from the
// buffer, with its client ACME and the new memo, and the file ends with one record.
TEST_F(MemoTwoStationTest, ATextSavedForACopyDeletedMeanwhileMakesANewCopy) {
  std::uint32_t r = acme();
  at_shot[1] = [&] {
    storage::GET(other.p->COP, r);
    storage::DELETE(other.p->COP);
  };
  prepare(program::kChange, r);
  keys().snapshot().key(key::kCtrlEnd).type("KEPT").key(key::kCtrlEnter);
  Outcome out = run(copy::MEMO_EDIT);
  ASSERT_TRUE(out.returned) << out.screen;
  EXPECT_EQ(p.request_code, program::kDone);
  std::vector<Stored> stored = copies_in(p);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].client, "ACME");
  EXPECT_EQ(stored[0].memo, "KEPT");
}

}  // namespace
}  // namespace quillard::testing
