// The form cycle over a small form of two names, a write and a delete confirmation: how it ends, the fields
// it hands to the form, the confirmation that takes only Enter, and the message line and text it keeps.

#include "program/form_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "program_harness.h"
#include "screen/screen_def.h"
#include "screen/ui.h"
#include "values/picture.h"
#include "values/types.h"

namespace quillard::testing {
namespace {

namespace key = platform::key;

// The fields, after field 1.
constexpr int kFirst = 2;
constexpr int kSecond = 3;
constexpr int kWrite = 4;
constexpr int kConfirm = 5;

constexpr int kMessage = 1;  // element id of the message line, row 1 from column 1
constexpr int kMessageWidth = 30;

constexpr program::FormMode kMode{.message = kMessage,
                                  .message_width = kMessageWidth,
                                  .write = kWrite,
                                  .confirm = kConfirm,
                                  .end_key = key::kF2};

// The form: notes every field handed to it and ends at the write; the F2 numbered `f2_ends_at` ends it too.
class NameForm final : public program::FormSteps {
 public:
  explicit NameForm(program::Program& p) : p_(p), screen_(declare()) {}

  bool completed(int field, int /*code*/) override {
    fields.push_back(field);
    return field == kWrite;
  }
  bool end_key() override { return ++f2 == f2_ends_at; }
  void message_shown() override { messages.push_back(std::string(p_.message_text.clipped())); }

  program::FormEnd run(const program::FormMode& mode) {
    screen::OpenScreen form = p_.ui.open(screen_);
    return program::run_form(p_, mode, *this);
  }

  std::vector<int> fields;
  int f2 = 0;
  int f2_ends_at = 0;
  std::vector<std::string> messages;  // the message line each time it was shown

 private:
  screen::ScreenDef declare() {
    using namespace screen;
    return ScreenDef{.elements = {
                         StringField{.row = 1, .col = 1, .width = kMessageWidth, .id = kMessage},
                         Control{.row = 1, .col = 30},  // field 1
                         Entry{.row = 3, .col = 1, .var = first_, .picture = &values::kStringPicture<10>},
                         Entry{.row = 4, .col = 1, .var = second_, .picture = &values::kStringPicture<10>},
                         Control{.row = 4, .col = 12},  // the write
                         Pause{.row = 4, .col = 12},    // the confirmation
                     }};
  }

  program::Program& p_;
  values::String<10> first_;
  values::String<10> second_;
  const screen::ScreenDef screen_;
};

class FormRunTest : public ::testing::Test {
 protected:
  platform::HeadlessConsole& keys() { return station.console; }

  DataFolder folder;
  Station station{folder.path()};
  program::Program& p = *station.p;
};

TEST_F(FormRunTest, EndsWhereTheFormSaysAndHandsOnlyItsOwnFields) {
  struct Case {
    const char* title;
    std::int16_t request;
    std::vector<int> keys;
    int f2_ends_at;
    program::FormEnd end;
    std::vector<int> fields;  // the fields handed to the form, in order
    int beeps;
    int f2;
  };
  using program::FormEnd;
  const Case cases[] = {
      {"Enter through every field: the write ends it",
       program::kAdd,
       {key::kEnter, key::kEnter},
       0,
       FormEnd::kEnded,
       {kFirst, kSecond, kWrite},
       0,
       0},
      {"Ctrl-Enter passes on to the write",
       program::kChange,
       {key::kCtrlEnter},
       0,
       FormEnd::kEnded,
       {kFirst, kSecond, kWrite},
       0,
       0},
      {"Ctrl-Esc leaves from any field",
       program::kAdd,
       {key::kEnter, key::kCtrlEsc},
       0,
       FormEnd::kLeft,
       {kFirst},
       0,
       0},
      {"Esc back to field 1 leaves", program::kAdd, {key::kEsc}, 0, FormEnd::kLeft, {}, 0, 0},
      {"a delete goes from field 1 to the confirmation, which takes only Enter",
       program::kDelete,
       {'x', key::kEnter},
       0,
       FormEnd::kEnded,
       {kWrite},
       1,
       0},
      {"F2 that goes on, then F2 that ends",
       program::kAdd,
       {key::kF2, key::kF2},
       2,
       FormEnd::kEnded,
       {},
       0,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    DataFolder own;
    Station s(own.path());
    s.p->request_code = c.request;
    for (int k : c.keys)
      s.console.key(k);
    NameForm form(*s.p);
    form.f2_ends_at = c.f2_ends_at;
    FormEnd end = FormEnd::kLeft;
    const Outcome out = s.run([&](program::Program&) { end = form.run(kMode); });
    ASSERT_TRUE(out.returned) << out.screen;
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(form.fields, c.fields);
    EXPECT_EQ(s.console.beeps(), c.beeps);
    EXPECT_EQ(form.f2, c.f2);
  }
}

TEST_F(FormRunTest, TheMessageLineShowsTheRequestAndAPassKeepsIt) {
  p.request_code = program::kChange;
  p.message_text.assign("BEFORE");
  keys().key(key::kCtrlEnter);
  NameForm form(p);
  ASSERT_TRUE(station.run([&](program::Program&) { form.run(kMode); }).returned);
  // Shown before field 1 as it was given, and before the first name for the request; the pass from there
  // on leaves it as it stands.
  EXPECT_EQ(form.messages, (std::vector<std::string>{"BEFORE", program::kRecordWillBeChanged}));
  EXPECT_EQ(p.message_text.clipped(), program::kRecordWillBeChanged);
}

TEST_F(FormRunTest, AFormWithoutMessageTextLeavesItAlone) {
  p.request_code = program::kChange;
  p.message_text.assign("KEPT");
  keys().key(key::kEnter).key(key::kEnter);
  NameForm form(p);
  ASSERT_TRUE(station
                  .run([&](program::Program&) {
                    form.run(program::FormMode{.sets_message_text = false, .write = kWrite});
                  })
                  .returned);
  EXPECT_TRUE(form.messages.empty());
  EXPECT_EQ(p.message_text.clipped(), "KEPT");
}

}  // namespace
}  // namespace quillard::testing
