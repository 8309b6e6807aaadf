// The copy form: adding, changing and deleting a copy, the pick-list lookups, Ctrl-Enter, F2, the text
// editor after the write, and two stations working on the same copy.

#include <functional>
#include <string>
#include <vector>

#include "copy/copy.h"
#include "fixture.h"

namespace quillard::testing {
namespace {

const std::string kAdded = values::centre("Record will be Added", 30);
const std::string kChanged = values::centre("Record will be Changed", 30);
const std::string kDeleting = values::centre("Press Enter to Delete", 30);
const std::string kConflict = values::centre("CHANGED BY ANOTHER STATION", 30);

constexpr std::uint8_t kEdited = 0x71;  // an entry field while it is edited

// What the form shows.
std::string message_of(const Shot& s) {
  return s.text(3, 44, 30);
}
std::string client_of(const Shot& s) {
  return s.clipped(6, 16, 30);
}
std::string product_of(const Shot& s) {
  return s.clipped(6, 58, 20);
}
std::string writer_of(const Shot& s) {
  return s.clipped(14, 16, 20);
}
bool editing(const Shot& s, int row, int col) {
  return s.attr(row, col) == kEdited;
}
bool is_pick_list(const Shot& s, const char* title) {
  return s.text(3, 10, static_cast<int>(std::string_view(title).size())) == title ||
         s.text(3, 8, static_cast<int>(std::string_view(title).size())) == title ||
         s.text(3, 9, static_cast<int>(std::string_view(title).size())) == title;
}
// The name under the bar of a pick list (the copywriter, announcer and product lists).
std::string pick_list_bar(const Shot& s) {
  for (int r = 8; r <= 18; ++r)
    if (s.attr(r, 7) != 0x4B) return s.clipped(r, 8, 20);
  return "";
}

class FormTest : public CopyTest {
 protected:
  FormTest() { pick_lists(); }

  // The keys that complete a new copy field by field from the client field: the product chosen from its
  // list, the names found in theirs; the last Enter writes the copy and opens the text editor.
  void type_new_copy(const char* client = "ACME", int last_key = key::kEnter) {
    keys().type(client).key(key::kEnter);  // the client: the product list opens
    keys().key(key::kEnter);               // COLA
    keys().type("012").key(key::kEnter);   // FM cart 12
    keys().type("034").key(key::kEnter);   // AM cart 34
    keys().key(key::kEnter);               // length
    keys().key(key::kEnter);               // co-op: N
    keys().key(key::kEnter).key(key::kEnter);
    keys().type("102591").key(key::kEnter);  // needed by
    keys().type("baker").key(key::kEnter);   // a writer of the list
    keys().key(key::kEnter);
    keys().type("MARK").key(key::kEnter);  // an announcer of the list
    keys().key(key::kEnter);
    keys().type("JINGLE").key(key::kEnter);  // music
    keys().key(key::kEnter).key(key::kEnter);
    keys().key(key::kEnter);           // cassette: N
    keys().type("SUE").key(last_key);  // a salesperson of the list: the write
  }

  std::uint32_t acme() {
    return copy({.client = "ACME",
                 .product = "COLA",
                 .needed = day(10, 25, 1991),
                 .salesperson = "SUE",
                 .announcer = "MARK",
                 .writer = "BAKER",
                 .coop = "N",
                 .memo = "BUY ACME COLA"});
  }
};

TEST_F(FormTest, AnAddOpensTheProductListAndAfterTheLastFieldTheTextEditor) {
  prepare(program::kAdd, 0);
  keys().key(key::kF1);                                // 1: the blank form
  keys().type("acme").key(key::kEnter).key(key::kF1);  // 2: the product list at once
  keys().key(key::kEnter);                             // COLA
  keys().key(key::kF1);                                // 3: in the FM cart
  keys().type("012").key(key::kEnter).type("034").key(key::kEnter);
  keys().key(key::kEnter).key(key::kEnter).key(key::kEnter).key(key::kEnter);
  keys().type("102591").key(key::kEnter);
  keys().type("baker").key(key::kEnter).key(key::kEnter).type("MARK").key(key::kEnter).key(key::kEnter);
  keys().type("JINGLE").key(key::kEnter).key(key::kEnter).key(key::kEnter).key(key::kEnter);
  keys().type("SUE").key(key::kEnter);  // the write
  keys().key(key::kF1);                 // 4: the text editor
  keys().type("BUY ACME COLA").key(key::kCtrlEnter);
  Outcome out = run(copy::COPY_UPDATE);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_TRUE(is_form(shots[0]));
  EXPECT_EQ(message_of(shots[0]), kAdded);
  EXPECT_EQ(client_of(shots[0]), "");
  EXPECT_TRUE(editing(shots[0], 6, 16));
  EXPECT_EQ(shots[0].help, "CLIENT  ");
  EXPECT_TRUE(is_pick_list(shots[1], "Product Picklist")) << shots[1].text(3, 1, 80);
  EXPECT_EQ(pick_list_bar(shots[1]), "COLA");
  EXPECT_EQ(product_of(shots[2]), "COLA");
  EXPECT_EQ(client_of(shots[2]), "ACME");
  EXPECT_TRUE(editing(shots[2], 8, 25));
  EXPECT_EQ(shots[2].help, "FMCART  ");
  EXPECT_TRUE(is_editor(shots[3]));

  EXPECT_EQ(p.request_code, program::kDone);
  std::vector<Stored> stored = copies_in(p);
  ASSERT_EQ(stored.size(), 1u);
  const Stored& s = stored[0];
  EXPECT_EQ(s.client, "ACME");
  EXPECT_EQ(s.product, "COLA");
  EXPECT_EQ(s.needed, day(10, 25, 1991));
  EXPECT_EQ(s.writer, "BAKER");
  EXPECT_EQ(s.announcer, "MARK");
  EXPECT_EQ(s.salesperson, "SUE");
  EXPECT_EQ(s.coop, "N");
  EXPECT_EQ(s.memo, "BUY ACME COLA");
  storage::GET(p.COP, s.record);
  EXPECT_EQ(p.COP.FMCARTNUM.get(), 12);
  EXPECT_EQ(p.COP.AMCARTNUM.get(), 34);
  EXPECT_EQ(p.COP.MUSIC.clipped(), "JINGLE");
  EXPECT_EQ(p.COP.CASSETTE.clipped(), "N");
  EXPECT_EQ(p.last_client.clipped(), "ACME");
  EXPECT_EQ(p.last_needed_date.get(), day(10, 25, 1991));
  EXPECT_FALSE(p.ui.has_screen());
}

TEST_F(FormTest, TheFormShowsItsLabelsTheCallLettersAndItsKeyBar) {
  std::uint32_t r = acme();
  prepare(program::kChange, r);
  keys().snapshot().key(key::kEsc);
  ASSERT_TRUE(run(copy::COPY_UPDATE).returned);
  ASSERT_EQ(shots.size(), 1u);
  const Shot& s = shots[0];
  struct Text {
    int row, col;
    const char* text;
  };
  const Text texts[] = {
      {3, 8, "Copy Screen"},
      {3, 32, "Message"},
      {3, 40, "-\x10"},
      {6, 8, "CLIENT:"},
      {6, 16, "ACME"},
      {6, 49, "PRODUCT:"},
      {6, 58, "COLA"},
      {8, 9, "WQFM-FM CART #:"},
      {8, 32, "WQAM-AM CART #:"},
      {10, 8, "LENGTH:"},
      {10, 27, "CO-OP:"},
      {10, 37, "N Y"},
      {12, 4, "START DATE:"},
      {12, 28, "STOP DATE:"},
      {12, 51, "NEEDED BY:"},
      {12, 62, "10/25/91"},
      {14, 8, "WRITER:"},
      {14, 16, "BAKER"},
      {14, 39, "DATE ASSIGNED:"},
      {16, 5, "ANNOUNCER:"},
      {16, 16, "MARK"},
      {16, 38, "DATE COMPLETED:"},
      {18, 9, "MUSIC:"},
      {20, 8, "MASTER:"},
      {20, 32, "CUT:"},
      {20, 47, "CASSETTE:"},
      {22, 3, "SALESPERSON:"},
      {22, 16, "SUE"},
      {24, 4, "F1 = Help"},
      {24, 18, "F2 = Edit Ad Copy"},
      {24, 46, "Q u i l l a r d"},
  };
  for (const Text& t : texts)
    EXPECT_EQ(s.text(t.row, t.col, static_cast<int>(std::string_view(t.text).size())), t.text)
        << t.row << "," << t.col;
  EXPECT_EQ(message_of(s), kChanged);
  // The frame and its dividers, white on blue; the labels yellow on blue; the choice items light green.
  EXPECT_EQ(s.cells.at(2, 24).ch, 0xCB);
  EXPECT_EQ(s.cells.at(3, 24).ch, 0xBA);
  EXPECT_EQ(s.cells.at(4, 24).ch, 0xCA);
  EXPECT_EQ(s.cells.at(4, 1).ch, 0xCC);
  EXPECT_EQ(s.cells.at(23, 1).ch, 0xCC);
  for (int col : {15, 37}) {
    EXPECT_EQ(s.cells.at(23, col).ch, 0xCB);
    EXPECT_EQ(s.cells.at(24, col).ch, 0xBA);
    EXPECT_EQ(s.cells.at(25, col).ch, 0xCA);
  }
  EXPECT_EQ(s.attr(2, 1), 0x1F);
  EXPECT_EQ(s.attr(6, 8), 0x1E);
  EXPECT_EQ(s.attr(8, 9), 0x1E);
  EXPECT_EQ(s.attr(6, 58), 0x1F);
  EXPECT_EQ(s.attr(10, 37), 0x1A);
  EXPECT_EQ(s.attr(1, 40), 0x0B);
  EXPECT_EQ(s.attr(14, 16), 0x1F);
}

TEST_F(FormTest, LeavingTheEditorAfterAnAddKeepsTheFormOpenAsAChangeOfTheSameCopy) {
  prepare(program::kAdd, 0);
  type_new_copy();
  keys().type("NEVER SAVED").key(key::kCtrlEsc);  // the editor left without saving
  keys().snapshot();                              // 1: back in the form, in the salesperson field
  keys().key(key::kEnter);                        // the salesperson again: the copy is rewritten
  keys().snapshot();                              // 2: the editor again
  keys().type("SAVED").key(key::kCtrlEnter);
  Outcome out = run(copy::COPY_UPDATE);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_TRUE(is_form(shots[0]));
  EXPECT_TRUE(editing(shots[0], 22, 16));
  EXPECT_TRUE(is_editor(shots[1]));
  EXPECT_EQ(p.request_code, program::kDone);
  std::vector<Stored> stored = copies_in(p);
  ASSERT_EQ(stored.size(), 1u) << "one copy, written twice";
  EXPECT_EQ(stored[0].memo, "SAVED");
}

TEST_F(FormTest, LeavingTheFormAfterItsWriteReportsTheCopyWritten) {
  // The copy is added and the editor left without saving; Esc then leaves the form: the copy stays written,
  // and the list is told so (request code 0, the copy in the record buffer and current).
  prepare(program::kAdd, 0);
  type_new_copy();
  keys().key(key::kCtrlEsc).key(key::kCtrlEsc);
  ASSERT_TRUE(run(copy::COPY_UPDATE).returned);
  EXPECT_EQ(p.request_code, program::kDone);
  std::vector<Stored> stored = copies_in(p);
  ASSERT_EQ(stored.size(), 1u);
  // copies_in moved the current record; the form left it on the copy and its fields in the buffer.
  prepare(program::kAdd, 0);
  type_new_copy("BETA");
  keys().key(key::kCtrlEsc);
  keys().key(key::kCtrlHome).type("CHANGED BUT NOT WRITTEN").key(key::kEsc).key(key::kEsc).key(key::kCtrlEsc);
  ASSERT_TRUE(run(copy::COPY_UPDATE).returned);
  EXPECT_EQ(p.request_code, program::kDone);
  EXPECT_EQ(p.COP.CLIENT.clipped(), "BETA");
  EXPECT_EQ(storage::POINTER(p.COP), 2u);
}

TEST_F(FormTest, AChangeIsRewrittenAndSavingTheTextEndsTheForm) {
  std::uint32_t r = acme();
  acme();
  prepare(program::kChange, r);
  keys().snapshot();  // 1: the copy, "Record will be Changed"
  keys().key(key::kCtrlHome).type("ACME RADIO").key(key::kCtrlEnter);
  keys().snapshot();       // 2: the product list, during the pass
  keys().key(key::kDown);  // SODA
  keys().key(key::kEnter);
  keys().snapshot();  // 3: the editor on the copy written
  keys().key(key::kCtrlEnter);
  Outcome out = run(copy::COPY_UPDATE);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(message_of(shots[0]), kChanged);
  EXPECT_EQ(client_of(shots[0]), "ACME");
  EXPECT_EQ(pick_list_bar(shots[1]), "COLA");
  EXPECT_TRUE(is_editor(shots[2]));
  EXPECT_EQ(shots[2].clipped(4, 16, 60), "BUY ACME COLA");
  EXPECT_EQ(p.request_code, program::kDone);
  std::vector<Stored> stored = copies_in(p);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].client, "ACME RADIO");
  EXPECT_EQ(stored[0].product, "SODA");
  EXPECT_EQ(stored[0].memo, "BUY ACME COLA");
  EXPECT_EQ(stored[1].client, "ACME");
}

TEST_F(FormTest, TheDeleteConfirmationTakesOnlyEnter) {
  struct Case {
    const char* title;
    std::vector<int> keys;
    bool deleted;
    std::int16_t request;
    int beeps;
  };
  const Case cases[] = {
      {"Enter", {key::kEnter}, true, program::kDone, 0},
      {"Esc", {key::kEsc}, false, program::kDelete, 0},
      {"Ctrl-Esc", {key::kCtrlEsc}, false, program::kDelete, 0},
      {"Up waits again, without a beep", {key::kUp, kSnapshot, key::kEnter}, true, program::kDone, 0},
      {"Ctrl-Enter beeps and waits", {key::kCtrlEnter, kSnapshot, key::kEsc}, false, program::kDelete, 1},
      {"a character beeps and waits", {'x', kSnapshot, key::kEnter}, true, program::kDone, 1},
      {"Down beeps and waits", {key::kDown, kSnapshot, key::kEnter}, true, program::kDone, 1},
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
    Outcome out = run(copy::COPY_UPDATE);
    ASSERT_TRUE(out.returned) << out.screen;
    EXPECT_EQ(p.request_code, c.request);
    EXPECT_EQ(beeps() - before, c.beeps);
    storage::GET(p.COP, r);
    EXPECT_EQ(p.error_code(), c.deleted ? platform::kRecordNotFound : 0);
    ASSERT_FALSE(shots.empty());
    for (const Shot& s : shots) {
      EXPECT_EQ(message_of(s), kDeleting);
      EXPECT_EQ(client_of(s), "ACME");
      EXPECT_FALSE(editing(s, 6, 16)) << "the copy is shown, not edited";
    }
    if (!c.deleted) {
      storage::GET(p.COP, r);
      storage::DELETE(p.COP);
    }
  }
}

TEST_F(FormTest, ANameInItsPickListIsTakenAndAnyOtherOpensTheList) {
  std::uint32_t r = acme();
  prepare(program::kChange, r);
  // To the writer field: the client, the product list (COLA), FM, AM, length, co-op, start, stop, needed by.
  keys().key(key::kEnter).key(key::kEnter);
  for (int i = 0; i < 7; ++i)
    keys().key(key::kEnter);
  keys().key(key::kCtrlHome).type("ADAMS").key(key::kEnter).snapshot();     // 1: taken, in date assigned
  keys().key(key::kUp).key(key::kCtrlHome).type("BAK").key(key::kEnter);    // not in the list
  keys().snapshot();                                                        // 2: the writer list
  keys().key(key::kEsc).snapshot();                                         // 3: back in the writer field
  keys().key(key::kEnter).snapshot();                                       // 4: the list again
  keys().key(key::kEnter).snapshot();                                       // 5: BAKER chosen
  keys().key(key::kUp).key(key::kCtrlHome).key(key::kEnter).snapshot();     // 6: blank: the list
  keys().key(key::kEnter);                                                  // ADAMS
  keys().key(key::kCtrlEsc);
  Outcome out = run(copy::COPY_UPDATE);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(shots.size(), 6u);
  EXPECT_TRUE(is_form(shots[0]));
  EXPECT_EQ(writer_of(shots[0]), "ADAMS");
  EXPECT_TRUE(editing(shots[0], 14, 54));
  EXPECT_EQ(shots[0].screens, 1u) << "no list was opened";
  EXPECT_TRUE(is_pick_list(shots[1], "CopyWriter Picklist"));
  EXPECT_EQ(pick_list_bar(shots[1]), "BAKER") << "the first name at or after BAK";
  EXPECT_TRUE(is_form(shots[2]));
  EXPECT_TRUE(editing(shots[2], 14, 16)) << "the cursor stays in the writer field";
  EXPECT_EQ(writer_of(shots[2]), "BAK");
  EXPECT_TRUE(is_pick_list(shots[3], "CopyWriter Picklist"));
  EXPECT_EQ(writer_of(shots[4]), "BAKER");
  EXPECT_TRUE(editing(shots[4], 14, 54));
  EXPECT_TRUE(is_pick_list(shots[5], "CopyWriter Picklist"));
  EXPECT_EQ(pick_list_bar(shots[5]), "ADAMS");
  // Ctrl-Esc: nothing written.
  EXPECT_EQ(copies_in(p)[0].writer, "BAKER");
}

TEST_F(FormTest, TheAnnouncerAndSalespersonAreCheckedAgainstTheirLists) {
  struct Case {
    const char* title;
    int row;            // of the field
    int enters;         // Enters from the client field to reach it
    const char* typed;  // not in the list
    const char* list;
    const char* chosen;  // the first name at or after it
  };
  const Case cases[] = {
      {"announcer", 16, 11, "B", "Announcer Picklist", "MARK"},
      {"salesperson", 22, 17, "SM", "Account Executive Picklist", "SUE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    shots.clear();
    std::uint32_t r = acme();
    prepare(program::kChange, r);
    for (int i = 0; i < c.enters; ++i)
      keys().key(key::kEnter);
    keys().key(key::kCtrlHome).type(c.typed).key(key::kEnter).snapshot();     // 1: the list
    keys().key(key::kEsc).snapshot();                                         // 2: the field again
    keys().key(key::kEnter).key(key::kEnter).key(key::kCtrlEsc);              // the list; chosen
    // A salesperson chosen goes on to the write and the editor, which is left too.
    const bool written = c.row == 22;
    if (written) keys().key(key::kCtrlEsc);
    Outcome out = run(copy::COPY_UPDATE);
    ASSERT_TRUE(out.returned) << out.screen;
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_TRUE(shots[0].shows(c.list)) << c.list;
    EXPECT_TRUE(is_form(shots[1]));
    EXPECT_TRUE(editing(shots[1], c.row, 16));
    EXPECT_EQ(shots[1].clipped(c.row, 16, 20), c.typed);
    EXPECT_EQ(p.request_code, written ? program::kDone : program::kChange);
    EXPECT_EQ(std::string(c.row == 16 ? p.COP.ANNOUNCER.clipped() : p.COP.SALESPERSON.clipped()), c.chosen);
  }
}

TEST_F(FormTest, EscInTheFmCartOpensTheProductListAgainAndLeavingItGoesToTheClient) {
  std::uint32_t r = acme();
  prepare(program::kChange, r);
  keys().key(key::kEnter).key(key::kEnter);  // the client; COLA from the list
  keys().key(key::kEsc).snapshot();          // 1: the product list again
  keys().key(key::kEsc).snapshot();          // 2: the client field
  keys().key(key::kCtrlEsc);
  Outcome out = run(copy::COPY_UPDATE);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_TRUE(is_pick_list(shots[0], "Product Picklist"));
  EXPECT_TRUE(is_form(shots[1]));
  EXPECT_TRUE(editing(shots[1], 6, 16));
  EXPECT_EQ(p.request_code, program::kChange);
}

TEST_F(FormTest, TheLastClientAndNeededDateAreSetEvenWhenTheFormIsLeft) {
  prepare(program::kAdd, 0);
  keys().type("ZENITH").key(key::kEnter).key(key::kEsc);  // the client; the product list left
  keys().key(key::kCtrlEsc);
  ASSERT_TRUE(run(copy::COPY_UPDATE).returned);
  EXPECT_EQ(p.last_client.clipped(), "ZENITH");
  EXPECT_EQ(p.request_code, program::kAdd);
  EXPECT_TRUE(copies_in(p).empty());

  std::uint32_t r = acme();
  prepare(program::kChange, r);
  keys().key(key::kEnter).key(key::kEnter);
  for (int i = 0; i < 6; ++i)
    keys().key(key::kEnter);
  keys().type("110191").key(key::kEnter).key(key::kCtrlEsc);
  ASSERT_TRUE(run(copy::COPY_UPDATE).returned);
  EXPECT_EQ(p.last_client.clipped(), "ACME");
  EXPECT_EQ(p.last_needed_date.get(), day(11, 1, 1991));
  EXPECT_EQ(copies_in(p)[0].needed, day(10, 25, 1991));
}

TEST_F(FormTest, ABlankClientOrNeededDateIsNotAccepted) {
  prepare(program::kAdd, 0);
  int flashes = p.ui.flashes();
  keys().key(key::kEnter).snapshot();  // 1: still in the client
  keys().key(key::kCtrlEsc);
  ASSERT_TRUE(run(copy::COPY_UPDATE).returned);
  EXPECT_EQ(p.ui.flashes() - flashes, 1);
  EXPECT_TRUE(editing(shots[0], 6, 16));
  // The needed-by date: Enter on no date beeps and stays.
  shots.clear();
  std::uint32_t r = copy({.client = "ACME", .product = "COLA", .writer = "BAKER"});
  prepare(program::kChange, r);
  keys().key(key::kEnter).key(key::kEnter);
  for (int i = 0; i < 6; ++i)
    keys().key(key::kEnter);
  int before = beeps();
  keys().key(key::kEnter).snapshot().key(key::kCtrlEsc);
  ASSERT_TRUE(run(copy::COPY_UPDATE).returned);
  EXPECT_GE(beeps() - before, 1);
  EXPECT_TRUE(editing(shots[0], 12, 62));
}

TEST_F(FormTest, CtrlEnterPassesEveryFieldAndStopsWhereAFieldNeedsTheUser) {
  prepare(program::kAdd, 0);
  keys().type("ACME").key(key::kCtrlEnter);
  keys().snapshot().key(key::kEsc);  // 1: the product list during the pass; left without choosing
  keys().snapshot();                 // 2: the pass has stopped in the client field
  keys().key(key::kCtrlEnter);
  keys().snapshot().key(key::kEnter);  // 3: the product list again: COLA
  keys().snapshot();                   // 4: the needed-by date is blank: the pass stops there
  keys().type("102591").key(key::kCtrlEnter);
  keys().snapshot().key(key::kEsc);  // 5: the writer is blank: its list; left
  keys().snapshot();                 // 6: the pass has stopped in the writer field
  keys().type("BAKER").key(key::kCtrlEnter);
  keys().snapshot().key(key::kEnter);      // 7: the announcer list: ANNE
  keys().snapshot().key(key::kEnter);      // 8: the salesperson list: SAL; the write
  keys().snapshot().key(key::kCtrlEnter);  // 9: the editor; saved
  Outcome out = run(copy::COPY_UPDATE);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(shots.size(), 9u);
  EXPECT_TRUE(is_pick_list(shots[0], "Product Picklist"));
  EXPECT_TRUE(is_form(shots[1]));
  EXPECT_TRUE(editing(shots[1], 6, 16));
  EXPECT_TRUE(is_pick_list(shots[2], "Product Picklist"));
  EXPECT_TRUE(editing(shots[3], 12, 62));
  EXPECT_EQ(product_of(shots[3]), "COLA");
  EXPECT_TRUE(is_pick_list(shots[4], "CopyWriter Picklist"));
  EXPECT_TRUE(editing(shots[5], 14, 16));
  EXPECT_TRUE(shots[6].shows("Announcer Picklist"));
  EXPECT_TRUE(shots[7].shows("Account Executive Picklist"));
  EXPECT_TRUE(is_editor(shots[8]));
  EXPECT_EQ(p.request_code, program::kDone);
  std::vector<Stored> stored = copies_in(p);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].client, "ACME");
  EXPECT_EQ(stored[0].product, "COLA");
  EXPECT_EQ(stored[0].needed, day(10, 25, 1991));
  EXPECT_EQ(stored[0].writer, "BAKER");
  EXPECT_EQ(stored[0].announcer, "ANNE");
  EXPECT_EQ(stored[0].salesperson, "SAL");
  EXPECT_EQ(stored[0].coop, "N");
}

TEST_F(FormTest, APassThatWroteTheCopyStopsWhenTheEditorIsLeft) {
  // Ctrl-Enter in the salesperson field: the pass writes the copy and the editor opens; leaving the editor
  // without saving stops the pass in the salesperson field instead of writing the copy again and again.
  prepare(program::kAdd, 0);
  type_new_copy("ACME", key::kCtrlEnter);
  keys().key(key::kCtrlEsc);
  keys().snapshot();
  keys().key(key::kCtrlEsc);
  Outcome out = run(copy::COPY_UPDATE);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_TRUE(is_form(shots[0]));
  EXPECT_TRUE(editing(shots[0], 22, 16));
  EXPECT_EQ(copies_in(p).size(), 1u);
}

// F2 runs the text editor with the form's request. What it saves is the whole copy; the form then goes on
// as a change of that copy, so that completing it neither adds the copy twice nor takes the editor's write
// for another station's.
TEST_F(FormTest, F2SavesTheCopyAndTheFormGoesOnAsAChangeOfIt) {
  prepare(program::kAdd, 0);
  keys().type("ACME").key(key::kEnter).key(key::kEnter);  // the client; COLA
  keys().key(key::kF2).snapshot();                        // 1: the editor, from the FM cart
  keys().type("FIRST TEXT").key(key::kCtrlEnter);         // saved: the copy is added
  keys().snapshot();                                      // 2: the form, in the FM cart again
  keys().key(key::kCtrlEnter);
  keys().snapshot();  // 3: the pass stops at the blank needed-by date
  keys().type("102591").key(key::kEnter);
  keys().key(key::kCtrlEnter);  // the writer list opens (blank): ADAMS ...
  keys().key(key::kEnter).key(key::kEnter).key(key::kEnter);
  keys().snapshot();  // 4: the editor after the form's write
  keys().key(key::kCtrlEnter);
  Outcome out = run(copy::COPY_UPDATE);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_TRUE(is_editor(shots[0]));
  EXPECT_TRUE(is_form(shots[1]));
  EXPECT_TRUE(editing(shots[1], 8, 25));
  EXPECT_EQ(message_of(shots[1]), kChanged);
  EXPECT_NE(message_of(shots[2]), kConflict);
  EXPECT_TRUE(is_editor(shots[3]));
  EXPECT_EQ(shots[3].clipped(4, 16, 60), "FIRST TEXT");
  EXPECT_EQ(p.request_code, program::kDone);
  std::vector<Stored> stored = copies_in(p);
  ASSERT_EQ(stored.size(), 1u) << "the copy the editor added is the one the form rewrote";
  EXPECT_EQ(stored[0].needed, day(10, 25, 1991));
  EXPECT_EQ(stored[0].memo, "FIRST TEXT");
}

TEST_F(FormTest, F2AfterChangingFieldsOfTheFormIsNoConflict) {
  std::uint32_t r = acme();
  prepare(program::kChange, r);
  keys().key(key::kCtrlHome).type("ACME RADIO").key(key::kEnter).key(key::kEnter);  // client; COLA
  keys().key(key::kF2);
  keys().key(key::kCtrlEnd).type("NOW").key(key::kCtrlEnter);  // the editor: saved at once
  keys().snapshot().key(key::kCtrlEsc);
  int before = beeps();
  Outcome out = run(copy::COPY_UPDATE);
  ASSERT_TRUE(out.returned) << out.screen;
  EXPECT_EQ(beeps(), before) << "no conflict";
  EXPECT_EQ(p.request_code, program::kDone);
  std::vector<Stored> stored = copies_in(p);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].client, "ACME RADIO");
  EXPECT_EQ(stored[0].memo, "NOW");
}

TEST_F(FormTest, F2FromTheDeleteConfirmationShowsTheTextAndEnterThereDeletes) {
  std::uint32_t r = acme();
  prepare(program::kDelete, r);
  keys().key(key::kF2).snapshot();      // 1: the editor, the text shown
  keys().type("x");                     // refused: the editor waits at its own confirmation
  keys().key(key::kEsc).snapshot();     // 2: back at the form's confirmation
  keys().key(key::kF2).key(key::kEnter);
  int before = beeps();
  Outcome out = run(copy::COPY_UPDATE);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_TRUE(is_editor(shots[0]));
  EXPECT_EQ(shots[0].clipped(4, 16, 60), "BUY ACME COLA");
  EXPECT_EQ(message_of(shots[1]), kDeleting);
  EXPECT_EQ(beeps() - before, 1);
  EXPECT_EQ(p.request_code, program::kDone);
  EXPECT_TRUE(copies_in(p).empty());
}

TEST_F(FormTest, AWriteTheFileRefusesShowsTheStopScreenAndKeepsWhatWasTyped) {
  // Another program has locked COPY.DAT (the lock bit of its header): the add gives up at once with "FILE IS
  // ALREADY LOCKED"; the form stays open with the copy as typed, in the salesperson field, and writes it once
  // the lock is gone.
  p.storage.set_locked_file_wait(0);
  auto lock_bit = [&](bool on) {
    int fd = station.fs.open(folder.file("COPY.DAT"), platform::OpenMode::kReadWrite);
    ASSERT_GE(fd, 0);
    unsigned char attributes = 0;
    ASSERT_EQ(station.fs.pread(fd, &attributes, 1, 2), 1);
    attributes = static_cast<unsigned char>(on ? attributes | 0x01 : attributes & ~0x01);
    ASSERT_EQ(station.fs.pwrite(fd, &attributes, 1, 2), 1);
    station.fs.close(fd);
  };
  auto type_copy = [&] {
    keys().type("ACME").key(key::kEnter).key(key::kEnter);
    for (int i = 0; i < 6; ++i)
      keys().key(key::kEnter);
    keys().type("102591").key(key::kEnter).type("BAKER").key(key::kEnter).key(key::kEnter);
    keys().type("MARK").key(key::kEnter);
    for (int i = 0; i < 6; ++i)
      keys().key(key::kEnter);
    keys().type("SUE").snapshot().key(key::kEnter);  // the lock is set at this picture; the write
  };
  at_shot[1] = [&] { lock_bit(true); };
  prepare(program::kAdd, 0);
  type_copy();
  Outcome out = run(copy::COPY_UPDATE);
  ASSERT_TRUE(out.script_ended);
  EXPECT_NE(out.screen.find("FILE IS ALREADY LOCKED"), std::string::npos) << out.screen;
  EXPECT_TRUE(copies_in(p).empty());

  lock_bit(false);
  shots.clear();
  at_shot[2] = [&] { lock_bit(false); };
  prepare(program::kAdd, 0);
  type_copy();
  keys().key(key::kEnter);                    // the stop screen: go on
  keys().snapshot();                          // 2: the form as typed; the lock is taken away
  keys().key(key::kEnter);                    // the salesperson again: written
  keys().snapshot().key(key::kCtrlEnter);     // 3: the editor; saved
  out = run(copy::COPY_UPDATE);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_TRUE(is_form(shots[1]));
  EXPECT_EQ(client_of(shots[1]), "ACME");
  EXPECT_EQ(shots[1].clipped(22, 16, 20), "SUE");
  EXPECT_TRUE(editing(shots[1], 22, 16));
  EXPECT_TRUE(is_editor(shots[2]));
  EXPECT_EQ(p.request_code, program::kDone);
  std::vector<Stored> stored = copies_in(p);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].salesperson, "SUE");
}

// Two stations at once: while this station's form is open, the other station works on the same copy when
// a picture is taken here.
class TwoStationTest : public FormTest {
 protected:
  TwoStationTest() { open_files(*other.p); }

  // The other station rewrites the copy, holding it as its forms do.
  void other_changes(std::uint32_t record, const std::function<void(storage::CopFile&)>& change) {
    storage::CopFile& cop = other.p->COP;
    storage::HOLD(cop);
    storage::GET(cop, record);
    ASSERT_EQ(other.p->error_code(), 0);
    change(cop);
    storage::PUT(cop);
    ASSERT_EQ(other.p->error_code(), 0);
  }
  void other_deletes(std::uint32_t record) {
    storage::GET(other.p->COP, record);
    storage::DELETE(other.p->COP);
    ASSERT_EQ(other.p->error_code(), 0);
  }

  // From the client field to the write: Enter in the client, the product chosen in its list, Enter in
  // fields 4 to 19.
  void enters_to_the_write() {
    keys().key(key::kEnter).key(key::kEnter);
    for (int i = 4; i <= 19; ++i)
      keys().key(key::kEnter);
  }

  Station other{folder.path()};
};

TEST_F(TwoStationTest, AChangeMadeMeanwhileIsShownAndTheSecondCompletionWrites) {
  struct Case {
    const char* title;
    std::function<void(storage::CopFile&)> change;
    const char* client_after;  // what the form shows after the conflict
    const char* memo_after;
  };
  const Case cases[] = {
      {"the record", [](storage::CopFile& c) { c.CLIENT.assign("ACME TV"); }, "ACME TV", "BUY ACME COLA"},
      {"only the text", [](storage::CopFile& c) { c.MEMO.assign("THEIR TEXT"); }, "ACME", "THEIR TEXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    shots.clear();
    std::uint32_t r = acme();
    at_shot[1] = [&] { other_changes(r, c.change); };
    prepare(program::kChange, r);
    keys().snapshot();                      // 1: the other station changes the copy now
    keys().type("X").key(key::kBackspace);  // something typed in the client, taken back
    enters_to_the_write();
    keys().snapshot();  // 2: "CHANGED BY ANOTHER STATION"
    enters_to_the_write();
    keys().snapshot().key(key::kCtrlEnter);  // 3: the editor, on their text; saved
    int before = beeps();
    Outcome out = run(copy::COPY_UPDATE);
    ASSERT_TRUE(out.returned) << out.screen;
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(message_of(shots[1]), kConflict);
    EXPECT_EQ(client_of(shots[1]), c.client_after);
    EXPECT_TRUE(editing(shots[1], 6, 16)) << "the cursor in the client field";
    EXPECT_TRUE(is_editor(shots[2]));
    EXPECT_EQ(shots[2].clipped(4, 16, 60), c.memo_after);
    EXPECT_EQ(beeps() - before, 1);
    EXPECT_EQ(p.request_code, program::kDone);
    storage::GET(p.COP, r);
    EXPECT_EQ(p.COP.CLIENT.clipped(), c.client_after);
    EXPECT_EQ(p.COP.MEMO.clipped(), c.memo_after);
    storage::DELETE(p.COP);
  }
}

TEST_F(TwoStationTest, CtrlEnterStopsAtTheConflictAndWritesNothingUntilAskedAgain) {
  std::uint32_t r = acme();
  at_shot[1] = [&] { other_changes(r, [](storage::CopFile& c) { c.WRITER.assign("ADAMS"); }); };
  prepare(program::kChange, r);
  keys().snapshot();
  keys().key(key::kCtrlHome).type("ACME RADIO").key(key::kCtrlEnter);
  keys().key(key::kEnter);  // COLA, in the pass
  keys().snapshot();        // 2: the conflict; the pass has stopped
  keys().key(key::kCtrlHome).type("ACME RADIO").key(key::kCtrlEnter);
  keys().key(key::kEnter);                    // COLA
  keys().snapshot().key(key::kCtrlEnter);     // 3: the editor; saved
  Outcome out = run(copy::COPY_UPDATE);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_TRUE(is_form(shots[1]));
  EXPECT_EQ(message_of(shots[1]), kConflict);
  EXPECT_EQ(client_of(shots[1]), "ACME");
  EXPECT_EQ(writer_of(shots[1]), "ADAMS");
  EXPECT_TRUE(editing(shots[1], 6, 16));
  EXPECT_TRUE(is_editor(shots[2]));
  std::vector<Stored> stored = copies_in(p);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].client, "ACME RADIO");
  EXPECT_EQ(stored[0].writer, "ADAMS") << "their change kept, ours made on top of it";
}

TEST_F(TwoStationTest, AChangeOfACopyDeletedMeanwhileIsWrittenAsANewCopyOnce) {
  // The other station deletes this copy and then another: the change is added as a new copy in the other
  // freed slot, and the form goes on with that copy (completing it again rewrites it, no second copy).
  acme();
  std::uint32_t r = acme();
  std::uint32_t third = copy({.client = "THIRD", .needed = day(11, 1, 1991)});
  at_shot[1] = [&] {
    other_deletes(r);
    other_deletes(third);
  };
  prepare(program::kChange, r);
  keys().snapshot().key(key::kCtrlHome).type("ACME RADIO");
  enters_to_the_write();
  keys().key(key::kCtrlEsc);  // the editor left: the form stays on the new copy
  keys().key(key::kEnter);    // the salesperson again: the new copy is rewritten, not added again
  keys().key(key::kCtrlEnter);
  int before = beeps();
  Outcome out = run(copy::COPY_UPDATE);
  ASSERT_TRUE(out.returned) << out.screen;
  EXPECT_EQ(p.request_code, program::kDone);
  EXPECT_EQ(beeps(), before);
  std::vector<Stored> stored = copies_in(p);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].client, "ACME");
  EXPECT_EQ(stored[1].client, "ACME RADIO");
  EXPECT_EQ(stored[1].record, third) << "the slot freed last is taken first";
  EXPECT_EQ(stored[1].memo, "BUY ACME COLA");
}

TEST_F(TwoStationTest, ADeleteOfACopyDeletedMeanwhileIsDone) {
  std::uint32_t r = acme();
  at_shot[1] = [&] { other_deletes(r); };
  prepare(program::kDelete, r);
  keys().snapshot().key(key::kEnter);
  int before = beeps();
  Outcome out = run(copy::COPY_UPDATE);
  ASSERT_TRUE(out.returned) << out.screen;
  EXPECT_EQ(p.request_code, program::kDone);
  EXPECT_EQ(beeps(), before);
  EXPECT_TRUE(copies_in(p).empty());
  // Nothing is left held: the other station can hold a new copy's slot at once.
  std::uint32_t again = acme();
  storage::HOLD(other.p->COP, 0);
  storage::GET(other.p->COP, again);
  EXPECT_EQ(other.p->error_code(), 0);
}

TEST_F(TwoStationTest, ADeleteOfACopyChangedMeanwhileAsksAgain) {
  std::uint32_t r = acme();
  at_shot[1] = [&] { other_changes(r, [](storage::CopFile& c) { c.CLIENT.assign("ACME TV"); }); };
  prepare(program::kDelete, r);
  keys().snapshot().key(key::kEnter);  // 1: the other station changes it; Enter
  keys().snapshot().key(key::kEsc);    // 2: their version shown, the confirmation waits; Esc leaves
  Outcome out = run(copy::COPY_UPDATE);
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(message_of(shots[1]), kConflict);
  EXPECT_EQ(client_of(shots[1]), "ACME TV");
  EXPECT_FALSE(editing(shots[1], 6, 16));
  EXPECT_EQ(p.request_code, program::kDelete);
  ASSERT_EQ(copies_in(p).size(), 1u);
  // Enter at the confirmation after the conflict deletes the version shown.
  shots.clear();
  at_shot.clear();
  at_shot[1] = [&] { other_changes(r, [](storage::CopFile& c) { c.CLIENT.assign("ACME FM"); }); };
  prepare(program::kDelete, r);
  keys().snapshot().key(key::kEnter).key(key::kEnter);
  out = run(copy::COPY_UPDATE);
  ASSERT_TRUE(out.returned) << out.screen;
  EXPECT_EQ(p.request_code, program::kDone);
  EXPECT_TRUE(copies_in(p).empty());
}

TEST_F(TwoStationTest, TheFormWaitsWhileAnotherStationHoldsTheCopy) {
  // The other station holds the copy (it is between its own re-read and write): this station's write waits
  // for it, and then finds the other station's change.
  std::uint32_t r = acme();
  p.storage.set_stale_hold_time(60);
  int waits = 0;
  p.storage.set_wait_hook([&](const storage::Wait&) {
    if (++waits == 3) other_changes(r, [](storage::CopFile& c) { c.CLIENT.assign("ACME TV"); });
  });
  at_shot[1] = [&] {
    storage::HOLD(other.p->COP);
    storage::GET(other.p->COP, r);
    ASSERT_EQ(other.p->error_code(), 0);
  };
  prepare(program::kChange, r);
  keys().snapshot();
  enters_to_the_write();
  keys().snapshot().key(key::kCtrlEsc);
  Outcome out = run(copy::COPY_UPDATE);
  ASSERT_TRUE(out.returned) << out.screen;
  EXPECT_GE(waits, 3);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(message_of(shots[1]), kConflict);
  EXPECT_EQ(client_of(shots[1]), "ACME TV");
}

}  // namespace
}  // namespace quillard::testing
