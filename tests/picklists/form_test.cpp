#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "picklists/picklists.h"

namespace quillard::testing {
namespace {

using Names = std::vector<std::string>;

const std::string kAdded = values::centre("Record will be Added", 30);
const std::string kChanged = values::centre("Record will be Changed", 30);
const std::string kDeleting = values::centre("Press Enter to Delete", 30);
const std::string kConflict = values::centre("CHANGED BY ANOTHER STATION", 30);

// One pick-list form with its file, and where its name entry stands on the screen.
struct FormCase {
  const char* title;
  void (*form)(program::Program&);
  storage::File& (*file)(program::Program&);
  values::String<20>& (*name)(program::Program&);
  int name_col;
};

const FormCase kForms[] = {
    {"WRITELOOK", picklists::WRITELOOK, [](program::Program& p) -> storage::File& { return p.WRI; },
     [](program::Program& p) -> values::String<20>& { return p.WRI.WRITER; }, 37},
    {"ANNOUNCELOOK", picklists::ANNOUNCELOOK, [](program::Program& p) -> storage::File& { return p.ANN; },
     [](program::Program& p) -> values::String<20>& { return p.ANN.NAME; }, 34},
    {"UPDACCEXEC", picklists::UPDACCEXEC, [](program::Program& p) -> storage::File& { return p.PER; },
     [](program::Program& p) -> values::String<20>& { return p.PER.SALESPERSON; }, 38},
    {"PRODUCTLOOK", picklists::PRODUCTLOOK, [](program::Program& p) -> storage::File& { return p.PRO; },
     [](program::Program& p) -> values::String<20>& { return p.PRO.PRODUCT; }, 36},
};

class FormTest : public PickListTest {
 protected:
  FormTest() { form_only = true; }

  // Reads the record by its number and sets the request code, as a browse does before calling its form.
  void prepare(std::int16_t request, storage::File& file, std::uint32_t record) {
    if (record == 0) {
      storage::GET(file, 0);
    } else {
      storage::GET(file, record);
      ASSERT_EQ(p.error_code(), 0);
    }
    p.request_code = request;
  }
};

TEST_F(FormTest, AnAddWritesTheTypedNameLeftJustifiedAndInUpperCaseExceptForProducts) {
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.title);
    forms.clear();
    name_col = c.name_col;
    storage::File& file = c.file(p);
    c.name(p).clear();
    prepare(program::kAdd, file, 0);
    keys().snapshot().type("  Pepsi cola").key(key::kEnter);
    ASSERT_TRUE(run(c.form).returned);
    EXPECT_EQ(p.request_code, program::kDone);
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].message, kAdded);
    EXPECT_EQ(forms[0].name, "");
    const char* stored = c.form == picklists::PRODUCTLOOK ? "Pepsi cola" : "PEPSI COLA";
    EXPECT_EQ(c.name(p).clipped(), stored);  // the record written is in the buffer and is the current record
    ASSERT_NE(storage::POINTER(file), 0u);
    EXPECT_EQ(names_in(file, c.name(p)), (Names{stored}));
    EXPECT_FALSE(p.ui.has_screen());
  }
}

TEST_F(FormTest, ABlankNameIsRefusedWhereTheNameIsRequired) {
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.title);
    storage::File& file = c.file(p);
    c.name(p).clear();
    prepare(program::kAdd, file, 0);
    int flashes = p.ui.flashes();
    bool required = c.form != picklists::UPDACCEXEC;
    keys().key(key::kEnter);
    if (required) keys().key(key::kEsc);  // the cursor stays in the name: Esc leaves
    ASSERT_TRUE(run(c.form).returned);
    EXPECT_EQ(p.ui.flashes() - flashes, required ? 1 : 0);
    EXPECT_EQ(p.request_code, required ? program::kAdd : program::kDone);
    EXPECT_EQ(storage::RECORDS(file), required ? 0u : 1u);
  }
}

TEST_F(FormTest, AChangeWithoutInterferenceRewritesTheRecord) {
  writers({"ADAMS", "BAKER"});
  prepare(program::kChange, p.WRI, 2);
  keys().snapshot().key(key::kCtrlHome).type("baxter").key(key::kEnter);
  ASSERT_TRUE(run(picklists::WRITELOOK).returned);
  EXPECT_EQ(p.request_code, program::kDone);
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].message, kChanged);
  EXPECT_EQ(forms[0].name, "BAKER");
  EXPECT_EQ(storage::POINTER(p.WRI), 2u);
  EXPECT_EQ(p.WRI.WRITER.clipped(), "BAXTER");
  EXPECT_EQ(names_in(p.WRI, p.WRI.WRITER), (Names{"ADAMS", "BAXTER"}));
  // Nothing is left held: another station can hold the record at once.
  Station other(folder.path());
  open_pick_files(*other.p);
  storage::HOLD(other.p->WRI, 0);
  storage::GET(other.p->WRI, 2);
  EXPECT_EQ(other.p->error_code(), 0);
}

TEST_F(FormTest, EscInAnUnchangedNameLeavesWithoutWriting) {
  writer("BAKER");
  prepare(program::kChange, p.WRI, 1);
  keys().key(key::kEsc);
  ASSERT_TRUE(run(picklists::WRITELOOK).returned);
  EXPECT_EQ(p.request_code, program::kChange);
  // A typed name: the first Esc puts the old name back, the second leaves.
  prepare(program::kChange, p.WRI, 1);
  keys().key(key::kCtrlHome).type("X").key(key::kEsc).snapshot().key(key::kEsc);
  ASSERT_TRUE(run(picklists::WRITELOOK).returned);
  EXPECT_EQ(p.request_code, program::kChange);
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].name, "BAKER");
  EXPECT_EQ(names_in(p.WRI, p.WRI.WRITER), (Names{"BAKER"}));
}

TEST_F(FormTest, CtrlEnterInTheNameWritesAtOnce) {
  writer("BAKER");
  prepare(program::kChange, p.WRI, 1);
  keys().key(key::kCtrlHome).type("baxter").key(key::kCtrlEnter);
  ASSERT_TRUE(run(picklists::WRITELOOK).returned);
  EXPECT_EQ(p.request_code, program::kDone);
  EXPECT_EQ(names_in(p.WRI, p.WRI.WRITER), (Names{"BAXTER"}));
}

TEST_F(FormTest, CtrlEnterOnABlankRequiredNameStopsThere) {
  writer("BAKER");
  prepare(program::kChange, p.WRI, 1);
  keys().key(key::kCtrlHome).key(key::kCtrlEnter).snapshot().type("baxter").key(key::kEnter);
  ASSERT_TRUE(run(picklists::WRITELOOK).returned);
  EXPECT_EQ(p.request_code, program::kDone);
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].name, "");
  EXPECT_EQ(names_in(p.WRI, p.WRI.WRITER), (Names{"BAXTER"}));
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
      {"Home beeps and waits", {key::kHome, kSnapshot, key::kEsc}, false, program::kDelete, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    forms.clear();
    std::uint32_t record = writer("BAKER");
    prepare(program::kDelete, p.WRI, record);
    keys().snapshot();
    for (int k : c.keys)
      keys().key(k);
    int beeps = station.console.beeps();
    ASSERT_TRUE(run(picklists::WRITELOOK).returned);
    EXPECT_EQ(p.request_code, c.request);
    EXPECT_EQ(station.console.beeps() - beeps, c.beeps);
    storage::GET(p.WRI, record);
    EXPECT_EQ(p.error_code(), c.deleted ? platform::kRecordNotFound : 0);
    ASSERT_FALSE(forms.empty());
    for (const FormView& v : forms) {
      EXPECT_EQ(v.message, kDeleting);  // the name is shown and the confirmation waits
      EXPECT_EQ(v.name, "BAKER");
    }
    if (!c.deleted) {
      storage::GET(p.WRI, record);
      storage::DELETE(p.WRI);
    }
  }
}

// Two stations at once: while this station's form is open, `meanwhile` runs at the other station at the
// first snapshot point here.
class TwoStationTest : public FormTest {
 protected:
  TwoStationTest() { open_pick_files(*other.p); }

  void at_snapshot(std::function<void()> meanwhile) {
    station.console.set_snapshot_hook([this, meanwhile, done = false]() mutable {
      forms.push_back(form_view());
      if (!done) meanwhile();
      done = true;
    });
  }
  // The other station changes the record through its own form.
  void other_changes(std::uint32_t record, const char* name) {
    storage::GET(other.p->WRI, record);
    other.p->request_code = program::kChange;
    other.console.key(key::kCtrlHome).type(name).key(key::kEnter);
    ASSERT_TRUE(other.run(picklists::WRITELOOK).returned);
    ASSERT_EQ(other.p->request_code, program::kDone);
  }
  void other_deletes(std::uint32_t record) {
    storage::GET(other.p->WRI, record);
    other.p->request_code = program::kDelete;
    other.console.key(key::kEnter);
    ASSERT_TRUE(other.run(picklists::WRITELOOK).returned);
    ASSERT_EQ(other.p->request_code, program::kDone);
  }

  Station other{folder.path()};
};

TEST_F(TwoStationTest, AChangeMadeMeanwhileAtAnotherStationIsShownAndNotOverwritten) {
  writer("BAKER");
  at_snapshot([&] { other_changes(1, "barker"); });
  prepare(program::kChange, p.WRI, 1);
  keys().key(key::kCtrlHome).type("baxter").snapshot().key(key::kEnter);
  keys().snapshot();  // the conflict is shown
  keys().key(key::kEnter);
  int beeps = station.console.beeps();
  ASSERT_TRUE(run(picklists::WRITELOOK).returned);
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(forms[0].name, "BAXTER");
  EXPECT_EQ(forms[1].message, kConflict);
  EXPECT_EQ(forms[1].name, "BARKER");  // the other station's name, to edit again
  EXPECT_EQ(station.console.beeps() - beeps, 1);
  // The second Enter confirms what is shown now: the other station's name, compared against itself.
  EXPECT_EQ(p.request_code, program::kDone);
  EXPECT_EQ(names_in(p.WRI, p.WRI.WRITER), (Names{"BARKER"}));
}

TEST_F(TwoStationTest, AfterAConflictTheUserCanWriteTheirOwnNameAgain) {
  writer("BAKER");
  at_snapshot([&] { other_changes(1, "barker"); });
  prepare(program::kChange, p.WRI, 1);
  keys().key(key::kCtrlHome).type("baxter").snapshot().key(key::kCtrlEnter);
  keys().snapshot();  // a pass started by Ctrl-Enter stops at the conflict
  keys().key(key::kCtrlHome).type("baxter").key(key::kEnter);
  ASSERT_TRUE(run(picklists::WRITELOOK).returned);
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(forms[1].message, kConflict);
  EXPECT_EQ(forms[1].name, "BARKER");
  EXPECT_EQ(p.request_code, program::kDone);
  EXPECT_EQ(names_in(p.WRI, p.WRI.WRITER), (Names{"BAXTER"}));
}

TEST_F(TwoStationTest, AChangeOfARecordDeletedMeanwhileIsWrittenAsANewRecord) {
  writers({"ADAMS", "BAKER"});
  at_snapshot([&] { other_deletes(2); });
  prepare(program::kChange, p.WRI, 2);
  keys().key(key::kCtrlHome).type("baxter").snapshot().key(key::kEnter);
  ASSERT_TRUE(run(picklists::WRITELOOK).returned);
  EXPECT_EQ(p.request_code, program::kDone);
  // The new record is the current record, in the buffer.
  EXPECT_EQ(p.WRI.WRITER.clipped(), "BAXTER");
  std::uint32_t current = storage::POINTER(p.WRI);
  ASSERT_NE(current, 0u);
  EXPECT_NE(current, 1u);
  EXPECT_EQ(names_in(p.WRI, p.WRI.WRITER), (Names{"ADAMS", "BAXTER"}));
  storage::GET(p.WRI, current);
  EXPECT_EQ(p.WRI.WRITER.clipped(), "BAXTER");
}

TEST_F(TwoStationTest, ADeleteOfARecordDeletedMeanwhileIsDone) {
  writers({"ADAMS", "BAKER"});
  at_snapshot([&] { other_deletes(2); });
  prepare(program::kDelete, p.WRI, 2);
  keys().snapshot().key(key::kEnter);
  int beeps = station.console.beeps();
  ASSERT_TRUE(run(picklists::WRITELOOK).returned);
  EXPECT_EQ(p.request_code, program::kDone);
  EXPECT_EQ(station.console.beeps(), beeps);
  EXPECT_EQ(names_in(p.WRI, p.WRI.WRITER), (Names{"ADAMS"}));
}

TEST_F(TwoStationTest, ADeleteOfARecordChangedMeanwhileAsksAgain) {
  writer("BAKER");
  at_snapshot([&] { other_changes(1, "barker"); });
  prepare(program::kDelete, p.WRI, 1);
  keys().snapshot().key(key::kEnter).snapshot().key(key::kEsc).key(key::kEsc);
  ASSERT_TRUE(run(picklists::WRITELOOK).returned);
  EXPECT_EQ(p.request_code, program::kDelete);
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(forms[1].message, kConflict);
  EXPECT_EQ(forms[1].name, "BARKER");
  EXPECT_EQ(names_in(p.WRI, p.WRI.WRITER), (Names{"BARKER"}));
}

TEST_F(FormTest, EachFormShowsItsWindowTextsAndHelp) {
  struct Look {
    const FormCase* form;
    const char* title;
    int title_col;
    const char* label;
    int label_col;
    std::uint8_t window;
    std::uint8_t editing;  // the name entry's colour while edited
    const char* help;      // seen in the name entry
  };
  const Look looks[] = {
      {&kForms[0], "Maintain CopyWriters", 32, "CopyWriter:", 25, 0x5B, 0x71, "UPDANN  "},
      {&kForms[1], "Maintain Announcers", 32, "Announcer:", 23, 0x5B, 0x75, "NAME    "},
      {&kForms[2], "Account Executives", 32, "SALESPERSON:", 24, 0x31, 0x13, "SALESPIC"},
      {&kForms[3], "Maintain Products", 33, "Product:", 27, 0x5B, 0x0F, "TESTHELP"},
  };
  for (const Look& l : looks) {
    SCOPED_TRACE(l.form->title);
    std::string help_seen, title, label, frame;
    std::uint8_t window = 0, editing = 0, shadow = 0;
    p.ui.set_help_hook([&](std::string_view name) {
      const platform::HeadlessConsole& c = station.console;
      help_seen = std::string(name);
      title = c.text(11, l.title_col, static_cast<int>(std::string_view(l.title).size()));
      label = c.text(14, l.label_col, static_cast<int>(std::string_view(l.label).size()));
      frame = c.text(13, l.form->form == picklists::UPDACCEXEC ? 19 : 21, 1);
      window = c.attr(12, 23);
      editing = c.attr(14, l.form->name_col);
      shadow = c.attr(16, 25);
    });
    l.form->name(p).clear();
    prepare(program::kAdd, l.form->file(p), 0);
    keys().key(key::kF1).key(key::kEsc);
    ASSERT_TRUE(run(l.form->form).returned);
    EXPECT_EQ(help_seen, l.help);
    EXPECT_EQ(title, l.title);
    EXPECT_EQ(label, l.label);
    EXPECT_EQ(frame, "\xCC");  // the cross line of row 4
    EXPECT_EQ(window, l.window);
    EXPECT_EQ(editing, l.editing);
    EXPECT_EQ(shadow, 0x08);
  }
}

}  // namespace
}  // namespace quillard::testing

namespace quillard::testing {
namespace {

// Sets or clears the header's lock bit, as another program locking the whole file does.
void set_lock_bit(Station& station, const std::string& path, bool on) {
  int fd = station.fs.open(path, platform::OpenMode::kReadWrite);
  ASSERT_GE(fd, 0);
  unsigned char attributes = 0;
  ASSERT_EQ(station.fs.pread(fd, &attributes, 1, 2), 1);
  attributes = static_cast<unsigned char>(on ? attributes | 0x01 : attributes & ~0x01);
  ASSERT_EQ(station.fs.pwrite(fd, &attributes, 1, 2), 1);
  station.fs.close(fd);
}

TEST_F(FormTest, AWriteTheFileRefusesShowsTheStopScreenAndKeepsTheFormOpen) {
  // Another program has locked WRITER.DAT: the add gives up at once with "FILE IS ALREADY LOCKED", and the
  // form stays open with the name as typed instead of reporting it written; once the lock is gone Enter
  // writes. A pass started by Ctrl-Enter stops there too, rather than try the write again and again.
  struct Case {
    const char* title;
    int write_key;
    const char* typed;
    const char* name;  // as the form shows it
    Names written;
  };
  const Case cases[] = {
      {"Enter", key::kEnter, "baker", "BAKER", {"ADAMS", "BAKER"}},
      {"Ctrl-Enter", key::kCtrlEnter, "carter", "CARTER", {"ADAMS", "BAKER", "CARTER"}},
  };
  writer("ADAMS");
  p.storage.set_locked_file_wait(0);
  station.console.set_snapshot_hook([&] {  // in the form: a snapshot, and the lock taken away
    forms.push_back(form_view());
    set_lock_bit(station, folder.file("WRITER.DAT"), false);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    forms.clear();
    prepare(program::kAdd, p.WRI, 0);
    p.WRI.WRITER.clear();
    set_lock_bit(station, folder.file("WRITER.DAT"), true);
    keys().type(c.typed).key(c.write_key);  // the add is refused: the stop screen
    keys().key(key::kEnter);                // go on from the stop screen
    keys().snapshot();                      // the form, with the name as typed
    keys().key(key::kEnter);                // the name again: written, now that the lock is gone
    Outcome out = run(picklists::WRITELOOK);
    ASSERT_TRUE(out.returned) << out.screen;
    EXPECT_EQ(p.request_code, program::kDone);
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].name, c.name);
    EXPECT_EQ(forms[0].message, kAdded);
    EXPECT_EQ(names_in(p.WRI, p.WRI.WRITER), c.written);
  }
}

TEST_F(FormTest, TheRefusedWriteShowsTheReasonOnTheStopScreen) {
  p.storage.set_locked_file_wait(0);
  prepare(program::kAdd, p.WRI, 0);
  p.WRI.WRITER.clear();
  set_lock_bit(station, folder.file("WRITER.DAT"), true);
  keys().type("baker").key(key::kEnter);
  Outcome out = run(picklists::WRITELOOK);
  ASSERT_TRUE(out.script_ended);
  EXPECT_NE(out.screen.find("FILE IS ALREADY LOCKED"), std::string::npos) << out.screen;
  EXPECT_EQ(p.request_code, program::kAdd);
  set_lock_bit(station, folder.file("WRITER.DAT"), false);
  EXPECT_EQ(names_in(p.WRI, p.WRI.WRITER), (Names{}));
}

}  // namespace
}  // namespace quillard::testing
