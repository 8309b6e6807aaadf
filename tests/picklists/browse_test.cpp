/*
 * Drives the pick-list browses with scripted keys and checks what they show, what they store and
 * which request code they hand back. A test puts names in the files, queues its keys, then calls
 * run(), which plays the queue against the browse. Snapshot points in the queue, and F1, call
 * hooks that copy the screen into lists or forms while the browse still waits for a key, and the
 * checks read those copies afterwards. A script has to end with a key that leaves the browse; if
 * the keys run out first, the outcome has script_ended set instead of returned. Names, hooks and
 * look therefore have to be in place before run().
 */
#include <string>
#include <vector>

#include "fixture.h"
#include "picklists/picklists.h"

namespace quillard::testing {
namespace {

using Names = std::vector<std::string>;
// The marks as list_view reads them from the mark column: the up mark in the first list row, the
// down mark in the last. A space in the same cell means no mark.
constexpr char kUp = '\x18';
constexpr char kDown = '\x19';

// Both ends are included, so numbered(2, 12) gives the 11 names WRITER 102 to WRITER 112, a full
// copywriter page. The numbering matches numbered_writers, and adding 100 keeps three digits, so
// that text order and number order agree.
Names numbered(int from, int to) {
  Names out;
  for (int i = from; i <= to; ++i)
    out.push_back("WRITER " + std::to_string(100 + i));
  return out;
}

TEST_F(PickListTest, FewerThanAPageOfNamesShowsThemAllFromRowOneWithoutMarks) {
  // Added out of order on purpose: the list has to come out by name, not by record number.
  writers({"CARTER", "ADAMS", "BAKER"});
  // Three Downs for three names: two bring the bar to row 3 and the third has nowhere to go.
  keys().snapshot().key(key::kUp).snapshot().key(key::kDown).key(key::kDown).key(key::kDown).snapshot();
  keys().key(key::kEsc);
  ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
  // ASSERT rather than EXPECT, because the lines below index into lists and must not run when a
  // snapshot is missing.
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0].names, (Names{"ADAMS", "BAKER", "CARTER"}));
  EXPECT_EQ(lists[0].bar, 1);
  EXPECT_EQ(lists[0].up, ' ');
  EXPECT_EQ(lists[0].down, ' ');
  // Up on the first name finds nothing before it; Down past the last name finds nothing after it.
  EXPECT_EQ(lists[1].names, lists[0].names);
  EXPECT_EQ(lists[1].bar, 1);
  EXPECT_EQ(lists[2].names, lists[0].names);
  EXPECT_EQ(lists[2].bar, 3);
  EXPECT_EQ(lists[2].down, ' ');
}

TEST_F(PickListTest, APageOfNamesHasNoMarks) {
  // Exactly the 11 rows of kWriterLook, the largest count that needs no marks.
  numbered_writers(11);
  // End puts the bar on row 11, so the Down after it tries to pass the bottom row. With no twelfth
  // name the page must stay where it is.
  keys().snapshot().key(key::kEnd).key(key::kDown).snapshot().key(key::kEsc);
  ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].names, numbered(1, 11));
  EXPECT_EQ(lists[0].up, ' ');
  EXPECT_EQ(lists[0].down, ' ');
  EXPECT_EQ(lists[1].names, numbered(1, 11));
  EXPECT_EQ(lists[1].bar, 11);
}

TEST_F(PickListTest, OneNameMoreThanAPageShowsTheDownMarkAndScrollsByOneRow) {
  numbered_writers(12);
  // The bar is on row 11 after End, so the first Down has to scroll and the second finds the end
  // of the file.
  keys().snapshot().key(key::kEnd).key(key::kDown).snapshot().key(key::kDown).snapshot();
  // Home brings the bar to row 1 of the scrolled page, where Up can only go on by scrolling back.
  keys().key(key::kHome).key(key::kUp).snapshot().key(key::kEsc);
  ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
  ASSERT_EQ(lists.size(), 4u);
  EXPECT_EQ(lists[0].names, numbered(1, 11));
  EXPECT_EQ(lists[0].up, ' ');
  EXPECT_EQ(lists[0].down, kDown);
  // Down on row P scrolls by one: the up mark appears and the down mark goes.
  EXPECT_EQ(lists[1].names, numbered(2, 12));
  EXPECT_EQ(lists[1].bar, 11);
  EXPECT_EQ(lists[1].up, kUp);
  EXPECT_EQ(lists[1].down, ' ');
  // At the end, Down reads nothing new.
  EXPECT_EQ(lists[2].names, numbered(2, 12));
  // Up on row 1 scrolls back by one.
  EXPECT_EQ(lists[3].names, numbered(1, 11));
  EXPECT_EQ(lists[3].bar, 1);
  EXPECT_EQ(lists[3].up, ' ');
  EXPECT_EQ(lists[3].down, kDown);
}

// Names around the prefix "sm" in every case of letters, and enough after them for a full page.
class LocatorTest : public PickListTest {
 protected:
  // Seventeen names in all. In an order that ignores case, 15 of them stand from "smart" on and 16
  // from "SLATER" on, so a search for either fills the 11 rows and leaves the name found on row 1.
  // With fewer names after it, the page would be filled from before and the name found would stand
  // lower.
  LocatorTest() {
    writers({"ADAMS", "SLATER", "Smith", "smart", "SMYTHE", "Sneed", "TAYLOR"});
    for (int i = 1; i <= 10; ++i)
      writer("ZIMMER " + std::to_string(i + 10));
  }
};

TEST_F(LocatorTest, TypedLettersFindTheFirstNameAtOrAfterThemInAnyCase) {
  struct Case {
    const char* typed;
    // True queues the letters with one type() call, false with one key() call per letter; the
    // result has to be the same.
    bool one_burst;
  };
  for (Case c : {Case{"sm", true}, Case{"SM", true}, Case{"sM", false}}) {
    SCOPED_TRACE(c.typed);
    // The fixture lives through all three passes, so the snapshot of the pass before has to go or
    // the size check below fails.
    lists.clear();
    if (c.one_burst) {
      keys().type(c.typed);
    } else {
      // The cast keeps a char above 127 from becoming a negative key code where char is signed.
      for (const char* ch = c.typed; *ch != '\0'; ++ch)
        keys().key(static_cast<unsigned char>(*ch));
    }
    keys().snapshot().key(key::kEsc);
    ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_FALSE(lists[0].names.empty());
    // This order shows that case is ignored: compared byte by byte, "SMYTHE" would come first and
    // "smart" last.
    EXPECT_EQ(lists[0].names[0], "smart");
    EXPECT_EQ(lists[0].names[1], "Smith");
    EXPECT_EQ(lists[0].names[2], "SMYTHE");
    EXPECT_EQ(lists[0].bar, 1);
    // The locator shows the letters as they were typed, not in the case of the name found.
    EXPECT_EQ(lists[0].locator, c.typed);
    EXPECT_TRUE(lists[0].cursor.visible);
    EXPECT_EQ(lists[0].cursor.row, kWriterLook.locator_row);
    // The cursor stands just after the typed letters: column 8 plus two letters is column 10.
    EXPECT_EQ(lists[0].cursor.col, kWriterLook.locator_col + 2);
  }
}

TEST_F(LocatorTest, APrefixBeyondTheLastNameShowsTheLastPageWithTheBarOnTheLastName) {
  // "zz" sorts after "ZIMMER 20", so there is no name at or after it.
  keys().type("zz").snapshot().key(key::kEsc);
  ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
  ASSERT_EQ(lists.size(), 1u);
  // The last 11 of the 17 names: TAYLOR, then ZIMMER 11 to ZIMMER 20.
  ASSERT_EQ(lists[0].names.size(), 11u);
  EXPECT_EQ(lists[0].names.back(), "ZIMMER 20");
  EXPECT_EQ(lists[0].bar, 11);
  EXPECT_EQ(lists[0].down, ' ');
  EXPECT_EQ(lists[0].up, kUp);
}

TEST_F(LocatorTest, BackspaceShortensThePrefixAndFindsAgain) {
  // Two Backspaces cut "smy" to "s". SLATER stands before SMYTHE, so the shorter prefix has to be
  // looked up from the start of its range and not onward from the current page.
  keys().type("smy").snapshot().key(key::kBackspace).key(key::kBackspace).snapshot().key(key::kEsc);
  ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].names[0], "SMYTHE");
  EXPECT_EQ(lists[1].names[0], "SLATER");  // "s": the first name from S on
  EXPECT_EQ(lists[1].locator, "s");
  EXPECT_EQ(lists[1].cursor.col, kWriterLook.locator_col + 1);
}

TEST_F(PickListTest, TheLocatorTakesTwentyCharactersAndPgDnClearsItBeforePaging) {
  numbered_writers(30);
  // Backspace with nothing typed does nothing.
  keys().key(key::kBackspace).snapshot();
  // In the tenth character "1" is below the "2" of WRITER 102, and what follows is above the
  // blanks after WRITER 101, so the text falls between those two names.
  keys().type("writer 1012345678901").snapshot();  // 20 characters
  keys().key('X').snapshot();                      // a 21st
  keys().key(key::kPgDn).snapshot().key(key::kEsc);
  ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
  ASSERT_EQ(lists.size(), 4u);
  EXPECT_EQ(lists[0].names, numbered(1, 11));
  EXPECT_EQ(lists[0].locator, "");
  // With nothing typed the cursor is on the first column of the locator.
  EXPECT_EQ(lists[0].cursor.col, kWriterLook.locator_col);
  EXPECT_EQ(lists[1].locator, "writer 1012345678901");
  EXPECT_EQ(lists[1].names, numbered(2, 12));  // the first name after "WRITER 101" and its blanks
  EXPECT_EQ(lists[2].locator, lists[1].locator);
  // The 21st character is dropped whole: it changes neither the locator nor the page.
  EXPECT_EQ(lists[2].names, lists[1].names);
  EXPECT_EQ(lists[2].cursor.col, kWriterLook.locator_col + 20);
  EXPECT_EQ(lists[3].locator, "");
  // PgDn goes on from the page the locator had found, 102 to 112, and not from the top of the
  // file.
  EXPECT_EQ(lists[3].names, numbered(13, 23));
  EXPECT_EQ(lists[3].cursor.col, kWriterLook.locator_col);
}

TEST_F(PickListTest, PagingMovesByAPageAndNearTheEndByWhatIsLeft) {
  // Fifteen names on 11 rows leave only four to page by, so PgDn goes from 101-111 to 105-115 and
  // PgUp comes back by the same four.
  numbered_writers(15);
  keys().key(key::kDown).key(key::kDown).key(key::kPgDn).snapshot();  // bar on row 3
  keys().key(key::kPgDn).snapshot();                                  // nothing further
  keys().key(key::kPgUp).snapshot();                                  // back by what there is
  keys().key(key::kCtrlPgDn).snapshot().key(key::kCtrlPgUp).snapshot().key(key::kEsc);
  ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
  ASSERT_EQ(lists.size(), 5u);
  EXPECT_EQ(lists[0].names, numbered(5, 15));
  // The bar keeps its row while the names move under it; only Ctrl-PgDn and Ctrl-PgUp below send
  // it to the last and the first row.
  EXPECT_EQ(lists[0].bar, 3);
  EXPECT_EQ(lists[0].up, kUp);
  EXPECT_EQ(lists[0].down, ' ');
  EXPECT_EQ(lists[1].names, numbered(5, 15));
  EXPECT_EQ(lists[1].bar, 3);
  EXPECT_EQ(lists[2].names, numbered(1, 11));
  EXPECT_EQ(lists[2].bar, 3);
  EXPECT_EQ(lists[3].names, numbered(5, 15));
  EXPECT_EQ(lists[3].bar, 11);
  EXPECT_EQ(lists[4].names, numbered(1, 11));
  EXPECT_EQ(lists[4].bar, 1);
}

TEST_F(PickListTest, EscAndCtrlEscReturnTheRequestCodeAsGiven) {
  writers({"ADAMS", "BAKER"});
  struct Case {
    std::int16_t request;
    int key;
  };
  for (Case c : {Case{program::kDone, key::kEsc}, Case{program::kDone, key::kCtrlEsc},
                 Case{program::kLookup, key::kEsc}, Case{program::kLookup, key::kCtrlEsc}}) {
    // Set again in each pass, since the browse reads the code on entry and the passes share one
    // program.
    p.request_code = c.request;
    // Reading by key leaves BAKER in the buffer as the current record, as a caller asking for a
    // lookup would have it.
    p.WRI.WRITER.assign("BAKER");
    storage::GET(p.WRI, p.WRI.WRITEKEY);
    keys().key(key::kDown).key(c.key);
    ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
    EXPECT_EQ(p.request_code, c.request);
    EXPECT_FALSE(p.ui.has_screen());
  }
}

TEST_F(PickListTest, EscFromTheListStepsBackThroughTheLocatorControl) {
  // "b" finds BAKER on row 2, which is why the script needs two Shift-Tabs: one to reach row 1 and
  // one to leave it.
  writers({"ADAMS", "BAKER"});
  // Shift-Tab on row 1 goes back to the locator control, which turns the locator on again.
  keys().type("b").key(key::kShiftTab).key(key::kShiftTab).snapshot().key(key::kEsc);
  ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
  ASSERT_EQ(lists.size(), 1u);
  // The old text stays on the screen although the typed length has gone back to 0; the cursor
  // column on the next line is what shows the length.
  EXPECT_EQ(lists[0].locator, "b");
  EXPECT_EQ(lists[0].cursor.col, kWriterLook.locator_col);  // the length is 0 again
  EXPECT_EQ(station.console.beeps(), 0);
}

TEST_F(PickListTest, IdenticalNamesAreListedInRecordNumberOrder) {
  writers({"SMITH", "ADAMS", "smith", "Smith", "BAKER"});
  keys().snapshot().key(key::kEsc);
  ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
  ASSERT_EQ(lists.size(), 1u);
  // Without regard to case the three spellings are equal, so their record numbers 1, 3 and 4
  // decide. A byte comparison would put "Smith" before "smith".
  EXPECT_EQ(lists[0].names, (Names{"ADAMS", "BAKER", "SMITH", "smith", "Smith"}));
}

TEST_F(PickListTest, LookupPutsTheBarOnTheWantedNameAndEnterReturnsTheChosenRecord) {
  writers({"ADAMS", "BAKER"});
  // The record number is kept to check below that the choice is also the current record, not just
  // a name in the buffer.
  std::uint32_t carter = writer("CARTER");
  writers({"DAVIS"});
  p.WRI.WRITER.assign("BAKER");
  storage::GET(p.WRI, p.WRI.WRITEKEY);
  p.request_code = program::kLookup;
  // The bar starts on BAKER, row 2; Down takes it to CARTER and Enter chooses, because the request
  // is a lookup.
  keys().snapshot().key(key::kDown).key(key::kEnter);
  ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
  // kDone tells the caller that a record was chosen; leaving with Esc would have kept kLookup.
  EXPECT_EQ(p.request_code, program::kDone);
  EXPECT_EQ(p.WRI.WRITER.clipped(), "CARTER");
  EXPECT_EQ(storage::POINTER(p.WRI), carter);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].names, (Names{"ADAMS", "BAKER", "CARTER", "DAVIS"}));
  EXPECT_EQ(lists[0].bar, 2);
}

TEST_F(PickListTest, LookupOfANameNotInTheListStartsAtTheNextName) {
  numbered_writers(20);
  p.WRI.WRITER.assign("writer 1105");  // between WRITER 110 and WRITER 111
  storage::GET(p.WRI, p.WRI.WRITEKEY);
  // The read has to fail here, yet the name asked for stays in the buffer, and the browse takes
  // its starting point from it.
  ASSERT_EQ(p.error_code(), platform::kRecordNotFound);
  p.request_code = program::kLookup;
  keys().snapshot().key(key::kEnter);
  ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
  EXPECT_EQ(p.request_code, program::kDone);
  EXPECT_EQ(p.WRI.WRITER.clipped(), "WRITER 111");
  ASSERT_EQ(lists.size(), 1u);
  // Only ten names are left from WRITER 111 on, so the page is filled from before with WRITER 110
  // and the name found lands on row 2.
  EXPECT_EQ(lists[0].names, numbered(10, 20));  // the last page, with the bar on the name found
  EXPECT_EQ(lists[0].bar, 2);
}

TEST_F(PickListTest, CtrlEnterInLookupModeEditsTheNameInsteadOfChoosingIt) {
  writers({"ADAMS", "BAKER"});
  p.request_code = program::kLookup;
  p.WRI.WRITER.assign("ADAMS");
  storage::GET(p.WRI, p.WRI.WRITEKEY);
  // The first Esc leaves the form and the second the list. The first snapshot goes to forms,
  // because two screens are open at that moment.
  keys().key(key::kCtrlEnter).snapshot().key(key::kEsc).snapshot().key(key::kEsc);
  ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(values::clip(forms[0].message), values::clip(values::centre("Record will be Changed", 30)));
  EXPECT_EQ(forms[0].name, "ADAMS");
  ASSERT_EQ(lists.size(), 1u);  // back in the list after the form was left
  EXPECT_EQ(lists[0].bar, 1);
  // Editing is not choosing: the caller still sees its lookup as unanswered.
  EXPECT_EQ(p.request_code, program::kLookup);
}

TEST_F(PickListTest, InsAddsANameThroughTheFormAndPutsTheBarOnIt) {
  numbered_writers(20);
  // The leading blanks and small letters are typed on purpose; the form stores the name
  // left-justified and in upper case.
  keys().key(key::kIns).snapshot().type("  writer 1155").key(key::kEnter).snapshot().key(key::kEsc);
  ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].message, values::centre("Record will be Added", 30));
  // The entry is empty although the bar stood on a name when Ins was pressed.
  EXPECT_EQ(forms[0].name, "");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].names[0], "WRITER 111");  // the last page, around the new name
  EXPECT_EQ(lists[0].names.back(), "WRITER 120");
  // The last 11 of now 21 names are WRITER 111 to 115, the new one, and 116 to 120, which puts the
  // new one at index 5, row 6.
  EXPECT_EQ(lists[0].names[5], "WRITER 1155");
  EXPECT_EQ(lists[0].bar, 6);
  // names_in goes by record number, so the name just added comes last here although it is sixth on
  // the page.
  EXPECT_EQ(names_in(p.WRI, p.WRI.WRITER).back(), "WRITER 1155");
  EXPECT_EQ(p.request_code, program::kDone);  // the cycle put back the code the browse was given
}

TEST_F(PickListTest, EnterChangesTheNameThroughTheFormAndTheListFollowsIt) {
  writers({"ADAMS", "BAKER", "CARTER"});
  // Ctrl-Home empties the entry first, so that the typed name replaces BAKER instead of being
  // mixed with it.
  keys().key(key::kDown).key(key::kEnter).key(key::kCtrlHome).type("zeller").key(key::kEnter).snapshot();
  keys().key(key::kEsc);
  ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].names, (Names{"ADAMS", "CARTER", "ZELLER"}));
  EXPECT_EQ(lists[0].bar, 3);
  // The change is written to the same record: ZELLER is still second in the file while the sorted
  // list shows it third.
  EXPECT_EQ(names_in(p.WRI, p.WRI.WRITER), (Names{"ADAMS", "ZELLER", "CARTER"}));
}

TEST_F(PickListTest, LeavingTheFormWithoutWritingKeepsTheListAsItWas) {
  writers({"ADAMS", "BAKER", "CARTER"});
  keys().key(key::kDown).key(key::kEnter).key(key::kEsc).snapshot();  // Esc in the form, not the list
  // Ctrl-Esc in the form ends only the form; the list is still there for the snapshot and needs
  // its own Esc.
  keys().key(key::kIns).key(key::kCtrlEsc).snapshot().key(key::kEsc);
  ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].names, (Names{"ADAMS", "BAKER", "CARTER"}));
  EXPECT_EQ(lists[0].bar, 2);
  EXPECT_EQ(lists[1].bar, 2);
  EXPECT_EQ(names_in(p.WRI, p.WRI.WRITER).size(), 3u);
}

TEST_F(PickListTest, DelRemovesTheNameAndShowsTheSamePage) {
  numbered_writers(14);
  // The bar is on row 3, WRITER 103. The first snapshot falls while the delete form waits for its
  // Enter, so it goes to forms.
  keys().key(key::kDown).key(key::kDown).key(key::kDel).snapshot().key(key::kEnter).snapshot();
  keys().key(key::kCtrlPgDn).key(key::kDel).key(key::kEnter).snapshot().key(key::kEsc);
  ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].message, values::centre("Press Enter to Delete", 30));
  EXPECT_EQ(forms[0].name, "WRITER 103");
  ASSERT_EQ(lists.size(), 2u);
  Names page = numbered(1, 12);
  // Twelve names less the third leave 11: WRITER 101, 102 and 104 to 112. The name from below
  // moves up to fill the page, and the bar on row 3 is now on WRITER 104.
  page.erase(page.begin() + 2);
  EXPECT_EQ(lists[0].names, page);
  EXPECT_EQ(lists[0].bar, 3);
  // The last name deleted from the last page: the page is the last full page again.
  Names last = numbered(3, 13);
  last.erase(last.begin());  // WRITER 103 went before
  // Twelve names remain, and the last 11 of them are WRITER 102 and 104 to 113.
  last.insert(last.begin(), "WRITER 102");
  EXPECT_EQ(lists[1].names, last);
  EXPECT_EQ(lists[1].down, ' ');
  EXPECT_EQ(names_in(p.WRI, p.WRI.WRITER).size(), 12u);
}

TEST_F(PickListTest, DeletingTheLastNameOpensTheAddFormAndLeavingItEndsTheBrowse) {
  writer("ADAMS");
  // With the list empty the add form comes up by itself, and its snapshot goes to forms. One Esc
  // is enough to leave both the form and the browse.
  keys().key(key::kDel).key(key::kEnter).snapshot().key(key::kEsc);
  Outcome out = run(picklists::WRITERLOOK);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].message, values::centre("Record will be Added", 30));
  EXPECT_EQ(storage::RECORDS(p.WRI), 0u);
  EXPECT_FALSE(p.ui.has_screen());
  EXPECT_EQ(p.request_code, program::kDone);
}

TEST_F(PickListTest, AnEmptyListOpensTheAddFormAtOnceAndListsWhatWasAdded) {
  p.request_code = program::kLookup;
  // A name in the buffer with no record behind it; it must not find its way into what is added.
  p.WRI.WRITER.assign("NOBODY");
  // No Ins is needed, as the letters go straight into the form. The first Enter writes the name
  // and the second, in the list, chooses it for the lookup.
  keys().type("adams").key(key::kEnter).snapshot().key(key::kEnter);
  ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].names, (Names{"ADAMS"}));
  EXPECT_EQ(lists[0].bar, 1);
  EXPECT_EQ(p.request_code, program::kDone);
  EXPECT_EQ(p.WRI.WRITER.clipped(), "ADAMS");
}

TEST_F(PickListTest, AnEmptyListLeftEmptyReturnsTheRequestCodeGiven) {
  p.request_code = program::kLookup;
  keys().key(key::kEsc);
  ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
  // With nothing added or chosen the code stays kLookup, so the caller can tell this from a
  // choice.
  EXPECT_EQ(p.request_code, program::kLookup);
  EXPECT_FALSE(p.ui.has_screen());
}

TEST_F(PickListTest, TheMarksFollowNamesAddedByAnotherStation) {
  numbered_writers(11);
  // A second station over the same folder, so both work on the same files.
  Station other(folder.path());
  open_pick_files(*other.p);
  // This replaces the fixture's hook, so it has to store the view itself. It does so before adding
  // the name, which keeps the first view free of the change, and the size test makes the add
  // happen once.
  station.console.set_snapshot_hook([&] {
    lists.push_back(list_view(look));
    if (lists.size() == 1) add_name(other.p->WRI, other.p->WRI.WRITER, "WRITER 999");
  });
  // No key lies between the first two snapshots, so no new cycle begins and the second must look
  // like the first.
  keys().snapshot().snapshot().key(key::kEnd).key(key::kDown).snapshot().key(key::kEsc);
  ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0].down, ' ');
  EXPECT_EQ(lists[1].down, ' ');  // the count is looked at again only at the top of a cycle
  EXPECT_EQ(lists[2].names.back(), "WRITER 999");
  EXPECT_EQ(lists[2].up, kUp);
}

TEST_F(PickListTest, ANameDeletedAtAnotherStationAtTheEdgeOfThePageDoesNotHideItsNeighbour) {
  // Added in order to an empty file, so WRITER 100+n is record n; the record numbers below rely on
  // this.
  numbered_writers(30);
  Station other(folder.path());
  open_pick_files(*other.p);
  auto delete_at_other = [&](std::uint32_t record) {
    storage::GET(other.p->WRI, record);
    storage::DELETE(other.p->WRI);
    // ASSERT in a lambda leaves only the lambda: a failure is reported, but the browse goes on.
    ASSERT_EQ(other.p->error_code(), 0);
  };
  station.console.set_snapshot_hook([&] {
    lists.push_back(list_view(look));
    if (lists.size() == 1) delete_at_other(11);  // WRITER 111, the last row of the page
    if (lists.size() == 2) delete_at_other(12);  // WRITER 112, now the first row
  });
  // Each deletion takes place after its snapshot, so the browse meets it on the next key: PgDn
  // starts from the missing WRITER 111, and Up from the missing WRITER 112.
  keys().snapshot().key(key::kPgDn).snapshot().key(key::kUp).snapshot().key(key::kEsc);
  ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[1].names, numbered(12, 22));  // from the name after the one that went
  ASSERT_FALSE(lists[2].names.empty());
  // Both 111 and 112 are gone by now, so the nearest name above is WRITER 110.
  EXPECT_EQ(lists[2].names[0], "WRITER 110");  // the name before the one that went
}

TEST_F(PickListTest, TheCopywriterWindowLooksAsDeclared) {
  writer("ADAMS");
  // F1 calls the help hook while the browse waits for a key, which is when its window is on the
  // screen to be read; after run() it is closed.
  keys().key(key::kF1).key(key::kEsc);
  std::vector<std::string> rows;
  std::vector<std::uint8_t> attrs;
  p.ui.set_help_hook([&](std::string_view name) {
    EXPECT_EQ(name, "UPDANNOU");
    const platform::HeadlessConsole& c = station.console;
    rows = {c.text(2, 3, 29),  c.text(3, 3, 29),  c.text(5, 5, 6),   c.text(20, 5, 24),
            c.text(21, 7, 20), c.text(22, 7, 24), c.text(23, 3, 29), c.text(7, 3, 29)};
    // The values stand in the same order as the expected list at the end. In row 8, columns 7, 8
    // and 28 must have the bar's colour and column 29 the window's 0x4B, which fixes the right end
    // of the bar.
    attrs = {c.attr(2, 3),  c.attr(3, 4),   c.attr(3, 8),  c.attr(6, 8),  c.attr(8, 4),
             c.attr(8, 8),  c.attr(8, 7),   c.attr(8, 28), c.attr(8, 29), c.attr(20, 5),
             c.attr(3, 32), c.attr(24, 33), c.attr(24, 5), c.attr(2, 32), c.attr(24, 3)};
  });
  ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
  // Also proves that the hook ran: without it rows would be empty and the indexing below out of
  // range.
  ASSERT_EQ(rows.size(), 8u);
  const std::string line(27, '\xCD');
  EXPECT_EQ(rows[0], "\xC9" + line + "\xBB");
  // A hex escape takes in as many hex digits as follow it; the blank after \xBA ends it before the
  // "C" of the title.
  EXPECT_EQ(rows[1], "\xBA    CopyWriter Picklist    \xBA");
  EXPECT_EQ(rows[2], "Lookup");
  EXPECT_EQ(rows[3], "Enter = Edit Highlighted");
  EXPECT_EQ(rows[4], "INS = Add New Record");
  EXPECT_EQ(rows[5], "DEL = Delete Highlighted");
  EXPECT_EQ(rows[6], "\xC8" + line + "\xBC");
  EXPECT_EQ(rows[7], "\xCC" + line + "\xB9");  // the cross line above the list
  // The corners beside the shadow (row 2, column 32 and row 24, column 3) keep what lay there: the blank
  // light grey screen.
  EXPECT_EQ(attrs, (std::vector<std::uint8_t>{0x4E, 0x74, 0x74, 0x4F, 0x4F, 0x3C, 0x3C, 0x3C, 0x4B, 0x74,
                                              0x08, 0x08, 0x08, 0x07, 0x07}));
}

TEST_F(PickListTest, LeavingTheListLeavesNoCursorBehind) {
  writer("ADAMS");
  std::vector<platform::CursorState> cursors;
  station.console.set_snapshot_hook([&] { cursors.push_back(station.console.cursor()); });
  keys().snapshot().key(key::kCtrlEsc);
  // Hidden before the browse starts, so a cursor still visible afterwards can only come from the
  // browse.
  p.display.hide_cursor();  // as the pull-down leaves it
  ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
  ASSERT_EQ(cursors.size(), 1u);
  EXPECT_TRUE(cursors[0].visible) << "on the locator while the bar is worked";
  EXPECT_EQ(cursors[0].row, 6);
  EXPECT_EQ(cursors[0].col, 8);
  EXPECT_FALSE(station.console.cursor().visible) << "left at the locator after Ctrl-Esc";
}

TEST_F(PickListTest, TheAccountExecutiveListHasItsOwnWindowAndPage) {
  for (int i = 1; i <= 12; ++i)
    add_name(p.PER, p.PER.SALESPERSON, "SALES " + std::to_string(100 + i));
  // Has to match the browse under test: list_view takes its rows, columns and window colour from
  // here, and this list has nine rows where the copywriter list has 11.
  look = kAccountLook;
  std::vector<std::string> rows;
  std::vector<std::uint8_t> attrs;
  p.ui.set_help_hook([&](std::string_view name) {
    lists.push_back(list_view(look));
    const platform::HeadlessConsole& c = station.console;
    rows = {std::string(name), c.text(3, 6, 26),  c.text(18, 5, 24),
            c.text(19, 7, 26), c.text(20, 7, 24), c.text(21, 3, 31)};
    attrs = {c.attr(3, 4), c.attr(18, 5), c.attr(6, 6), c.attr(8, 4), c.attr(21, 35), c.attr(22, 5)};
  });
  keys().key(key::kF1).key(key::kEsc);
  ASSERT_TRUE(run(picklists::ACCOUNT).returned);
  ASSERT_EQ(lists.size(), 1u);
  // Nine of the 12 names fit, which is also why the down mark is expected below.
  EXPECT_EQ(lists[0].names.size(), 9u);
  EXPECT_EQ(lists[0].names[0], "SALES 101");
  EXPECT_EQ(lists[0].bar, 1);
  EXPECT_EQ(lists[0].down, kDown);
  EXPECT_EQ(rows[0], "ACCEXBRO");
  EXPECT_EQ(rows[1], "Account Executive Picklist");
  EXPECT_EQ(rows[2], "Enter = Edit Highlighted");
  EXPECT_EQ(rows[3], "INS = Add New Sales Person");
  EXPECT_EQ(rows[4], "DEL = Delete Highlighted");
  EXPECT_EQ(rows[5], "\xC8" + std::string(29, '\xCD') + "\xBC");
  EXPECT_EQ(attrs, (std::vector<std::uint8_t>{0x75, 0x5B, 0x5E, 0x5F, 0x08, 0x08}));
}

TEST_F(PickListTest, TheOtherListsBrowseTheirOwnFiles) {
  add_name(p.ANN, p.ANN.NAME, "ANNIE");
  add_name(p.PRO, p.PRO.PRODUCT, "Pepsi");
  add_name(p.PER, p.PER.SALESPERSON, "PERCY");
  // No case below browses this file; WILMA would turn up if one of the lists read the copywriters
  // by mistake.
  writer("WILMA");
  struct Case {
    void (*browse)(program::Program&);
    BrowseLook look;
    const char* name;
    const char* title;
  };
  for (Case c : {Case{picklists::ANNOUNCELIST, kWriterLook, "ANNIE", "Announcer Picklist"},
                 Case{picklists::PRODLIST, kWriterLook, "Pepsi", "Product Picklist"},
                 Case{picklists::ACCOUNT, kAccountLook, "PERCY", "Account Executive Picklist"}}) {
    SCOPED_TRACE(c.title);
    lists.clear();
    look = c.look;
    std::string title;
    // Set anew in each pass, because the hook writes to the title of that pass.
    station.console.set_snapshot_hook([&] {
      lists.push_back(list_view(look));
      // Reads a wide stretch of the title row, as the titles differ in length; the check below
      // only looks for the title within it.
      title = values::clip(station.console.text(3, 4, 28));
    });
    keys().snapshot().key(key::kEsc);
    ASSERT_TRUE(run(c.browse).returned);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].names, (Names{c.name}));
    EXPECT_NE(title.find(c.title), std::string::npos) << title;
  }
}

TEST_F(PickListTest, BlankAccountExecutivesAreStoredButNotListed) {
  add_name(p.PER, p.PER.SALESPERSON, "PERCY");
  look = kAccountLook;
  // Ins, an empty name accepted with Enter; then the list.
  keys().key(key::kIns).key(key::kEnter).snapshot().key(key::kEsc);
  ASSERT_TRUE(run(picklists::ACCOUNT).returned);
  // A blank name comes back as "" because its record can be read, while names_in leaves out slots
  // whose read fails.
  EXPECT_EQ(names_in(p.PER, p.PER.SALESPERSON), (Names{"PERCY", ""}));
  ASSERT_EQ(lists.size(), 1u);
  // list_view drops blank rows only at the end, so a blank name sorted ahead of PERCY would show
  // up here.
  EXPECT_EQ(lists[0].names, (Names{"PERCY"}));
}

TEST_F(PickListTest, CtrlBreakWhilePagingStopsBeforeThePageIsShown) {
  numbered_writers(30);
  // PgDn with Ctrl-C typed right after it: the break is found while the page is being filled, and the stop
  // screen waits over the old page.
  keys().bytes("\x1b[6~\x03");
  Outcome out = run(picklists::WRITERLOOK);
  // The keys run out while the stop screen waits for one, so this run ends with script_ended and
  // does not return.
  ASSERT_TRUE(out.script_ended);
  EXPECT_NE(out.screen.find("Ctrl-Break"), std::string::npos) << out.screen;
  EXPECT_NE(out.screen.find("WRITER 101"), std::string::npos) << out.screen;
  // WRITER 112 would head the next page; its absence shows that none of the half-filled page was
  // drawn.
  EXPECT_EQ(out.screen.find("WRITER 112"), std::string::npos) << out.screen;
  // Enter on the stop screen: the page is finished.
  keys().bytes("\x1b[6~\x03").key(key::kEnter).snapshot().key(key::kEsc);
  ASSERT_TRUE(run(picklists::WRITERLOOK).returned);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].names, numbered(12, 22));
}

}  // namespace
}  // namespace quillard::testing
