// COPY_UPDATE: the copy form. Every field of one copy, the product, writer, announcer and salesperson taken
// from their pick lists, the text editor on F2 and after every add or change, and the record-update protocol.

#include <cstdint>
#include <string>
#include <vector>

#include "copy/colours.h"
#include "copy/copy.h"
#include "copy/full_screen.h"
#include "copy/memo_edit.h"
#include "picklists/picklists.h"
#include "platform/colour.h"
#include "platform/keys.h"
#include "program/colours.h"
#include "program/form_run.h"
#include "program/record_update.h"
#include "screen/frames.h"
#include "screen/screen_def.h"
#include "screen/ui.h"
#include "storage/storage.h"
#include "values/picture.h"
#include "values/text.h"
#include "values/types.h"

namespace quillard::copy {

namespace {

namespace key = platform::key;
using program::kAdd;
using program::kChange;
using program::kDelete;
using program::kDone;
using program::kLookup;

// The fields of the form, in entry order.
// Field 1 is the form's start, reached at the start and backwards from the client.
constexpr int kClient = 2;
constexpr int kProduct = 3;  // an invisible entry control: reached either way, it runs the product lookup
constexpr int kNeededBy = 10;
constexpr int kWriter = 11;
constexpr int kAnnouncer = 13;
constexpr int kSalesperson = 19;
constexpr int kWrite = 20;    // reached when the salesperson is completed: writes the copy
constexpr int kConfirm = 21;  // the delete confirmation

// Element ids.
constexpr int kMessage = 1;
constexpr int kProductShown = 2;
constexpr int kFmCalls = 3;
constexpr int kAmCalls = 4;

constexpr int kMessageWidth = 30;
namespace colour = platform::colour;
using platform::make_attr;

// The colours of the form.
struct CopyFormColours : CopyScreenColours {
  std::uint8_t edited = program::kEditedFieldColour;
  std::uint8_t item = make_attr(colour::kLightGreen, colour::kBlue);  // the choices of the yes-no fields
};
constexpr CopyFormColours kColours;

constexpr screen::EntryOptions kUpperLeft{.upper_case = true, .left_justify = true};
constexpr screen::EntryOptions kDateOptions{.numeric_keypad = true, .insert_mode = true};

// A pick list as a lookup for one field of the form.
struct PickList {
  storage::File& file;
  storage::Key& key;
  values::String<20>& name;
  void (*browse)(program::Program& p);
};

// The pieces of the form's declaration.
screen::Text label(int row, int col, const char* text) {
  return screen::Text{.row = row, .col = col, .text = text};
}

screen::Entry entry(int row, int col, values::VarRef var, const values::Picture& picture,
                    screen::EntryOptions options, std::string_view help = {}) {
  return screen::Entry{.row = row,
                       .col = col,
                       .var = var,
                       .picture = &picture,
                       .colour = kColours.field,
                       .selected = kColours.edited,
                       .help = help,
                       .options = options};
}

screen::Entry date(int row, int col, values::Long& var, std::string_view help = {}) {
  return entry(row, col, var, values::kDatePicture, kDateOptions, help);
}

screen::Choice choice(int row, int col, values::String<1>& var, std::string_view help = {}) {
  return screen::Choice{.row = row,
                        .col = col,
                        .var = var,
                        .picture = &values::kStringPicture<1>,
                        .colour = kColours.field,
                        .selected = kColours.edited,
                        .help = help};
}

screen::Item item(int row, int col, const char* text) {
  return screen::Item{.row = row, .col = col, .text = text, .colour = kColours.item};
}

// The upright lines that divide the title bar and the key bar.
screen::Text divider(int top, int col) {
  return screen::Text{.row = top, .col = col, .text = "\xCB\xBA\xCA", .width = 1, .colour = kColours.frame};
}

// The FM cart number: Esc and Up lead back from it through the product lookup.
screen::Entry fm_cart(storage::CopFile& COP) {
  screen::Entry e =
      entry(8, 25, COP.FMCARTNUM, values::kCartNumberPicture, {.numeric_keypad = true}, "FMCART");
  e.back = screen::field(kProduct);
  return e;
}

screen::ScreenDef form_screen(program::Program& p) {
  using namespace screen;
  storage::CopFile& COP = p.COP;
  return full_screen(
      kColours.screen,
      {
          Paint{.row = 1, .col = 1, .rows = 1, .cols = platform::kScreenColumns, .colour = kColours.status},
          Text{.row = 2,
               .col = 1,
               .text = frame(24, 80, Line::kDouble, {3, 22}),
               .width = 80,
               .colour = kColours.frame},
          divider(2, 24), divider(23, 15), divider(23, 37), label(3, 8, "Copy Screen"),
          label(3, 32, "Message"), label(3, 40, "-"), label(3, 41, "\x10"),
          StringField{.row = 3, .col = 44, .width = kMessageWidth, .colour = kColours.field, .id = kMessage},
          label(24, 4, "F1 = Help"), label(24, 18, "F2 = Edit Ad Copy"), label(24, 46, "Q u i l l a r d"),
          label(6, 8, "CLIENT:"), label(6, 49, "PRODUCT:"),
          DisplayField{.row = 6,
                       .col = 58,
                       .var = COP.PRODUCT,
                       .picture = &values::kStringPicture<20>,
                       .colour = kColours.field,
                       .id = kProductShown},
          DisplayField{.row = 8,
                       .col = 9,
                       .var = p.STA.FMCALLS,
                       .picture = &values::kStringPicture<4>,
                       .colour = kColours.screen,
                       .id = kFmCalls},
          label(8, 13, "-FM CART #:"),
          DisplayField{.row = 8,
                       .col = 32,
                       .var = p.STA.AMCALLS,
                       .picture = &values::kStringPicture<4>,
                       .colour = kColours.screen,
                       .id = kAmCalls},
          label(8, 36, "-AM CART #:"), label(10, 8, "LENGTH:"), label(10, 27, "CO-OP:"),
          label(12, 4, "START DATE:"), label(12, 28, "STOP DATE:"), label(12, 51, "NEEDED BY:"),
          label(14, 8, "WRITER:"), label(14, 39, "DATE ASSIGNED:"), label(16, 5, "ANNOUNCER:"),
          label(16, 38, "DATE COMPLETED:"), label(18, 9, "MUSIC:"), label(20, 8, "MASTER:"),
          label(20, 32, "CUT:"), label(20, 47, "CASSETTE:"), label(22, 3, "SALESPERSON:"),
          // The fields.
          Control{.row = 8, .col = 36},  // 1
          entry(6, 16, COP.CLIENT, values::kStringPicture<30>,
                {.required = true, .upper_case = true, .left_justify = true}, "CLIENT"),  // 2
          Control{.row = 6, .col = 58},                                                   // 3: the product
          fm_cart(COP),                                                                   // 4
          entry(8, 48, COP.AMCARTNUM, values::kCartNumberPicture, {.numeric_keypad = true}, "AMCART"),  // 5
          entry(10, 16, COP.LENGTH, values::kLengthPicture, {.numeric_keypad = true}, "LENGTH"),        // 6
          choice(10, 34, COP.COOP, "COOP"), item(10, 37, "N"), item(10, 39, "Y"),                       // 7
          date(12, 16, COP.START, "START"),                                                             // 8
          date(12, 39, COP.STOP, "STOP"),                                                               // 9
          entry(12, 62, COP.NEEDEDBY, values::kDatePicture,
                {.required = true, .numeric_keypad = true, .insert_mode = true}),        // 10
          entry(14, 16, COP.WRITER, values::kStringPicture<20>, kUpperLeft),             // 11
          date(14, 54, COP.DATEASSIGN),                                                  // 12
          entry(16, 16, COP.ANNOUNCER, values::kStringPicture<20>, kUpperLeft),          // 13
          date(16, 54, COP.DATECOMPLE),                                                  // 14
          entry(18, 16, COP.MUSIC, values::kStringPicture<50>, kUpperLeft),              // 15
          entry(20, 16, COP.MASTER, values::kStringPicture<6>, {.left_justify = true}),  // 16
          entry(20, 37, COP.CUT, values::kStringPicture<5>, {.left_justify = true}),     // 17
          choice(20, 57, COP.CASSETTE), item(20, 60, "N"), item(20, 62, "Y"),            // 18
          entry(22, 16, COP.SALESPERSON, values::kStringPicture<20>, kUpperLeft),        // 19
          Control{.row = 22, .col = 36},                                                 // 20: the write
          Pause{.row = 22, .col = 36},                                                   // 21
      });
}

class CopyForm final : public program::FormSteps {
 public:
  explicit CopyForm(program::Program& p) : p_(p), screen_(form_screen(p)) {}

  void run();

 private:
  bool completed(int field, int code) override;
  bool end_key() override { return edit_ad_copy(); }
  void message_shown() override;
  bool edit_ad_copy();
  bool choose_from(const PickList& list, values::String<20>& field);
  void product_lookup();
  void name_check(const PickList& list, values::String<20>& field, int number);
  bool write();
  void end_without_writing();

  PickList products() { return {p_.PRO, p_.PRO.PRODKEY, p_.PRO.PRODUCT, picklists::PRODLIST}; }
  PickList writers() { return {p_.WRI, p_.WRI.WRITEKEY, p_.WRI.WRITER, picklists::WRITERLOOK}; }
  PickList announcers() { return {p_.ANN, p_.ANN.NAMEKEY, p_.ANN.NAME, picklists::ANNOUNCELIST}; }
  PickList salespeople() { return {p_.PER, p_.PER.PERSONKEY, p_.PER.SALESPERSON, picklists::ACCOUNT}; }

  program::Program& p_;
  program::RecordUpdate u_;
  std::int16_t saved_request_ = kAdd;
  bool wrote_ = false;  // the file was written during this call
  const screen::ScreenDef screen_;
};

// F2 opens the text editor; the message line is kept by a pass from the client on.
constexpr program::FormMode kMode{.message = kMessage,
                                  .message_width = kMessageWidth,
                                  .message_kept_from = kClient,
                                  .write = kWrite,
                                  .confirm = kConfirm,
                                  .end_key = key::kF2};

void CopyForm::run() {
  screen::OpenScreen form = p_.ui.open(screen_);
  p_.display.hide_cursor();
  u_ = program::open_record_update(p_, p_.COP);
  saved_request_ = p_.request_code;
  if (program::run_form(p_, kMode, *this) == program::FormEnd::kLeft) end_without_writing();
}

bool CopyForm::completed(int field, int /*code*/) {
  storage::CopFile& COP = p_.COP;
  switch (field) {
    case kClient:
      p_.last_client = COP.CLIENT;
      break;
    case kProduct:
      product_lookup();
      break;
    case kNeededBy:
      p_.last_needed_date = COP.NEEDEDBY;
      break;
    case kWriter:
      name_check(writers(), COP.WRITER, kWriter);
      break;
    case kAnnouncer:
      name_check(announcers(), COP.ANNOUNCER, kAnnouncer);
      break;
    case kSalesperson:
      name_check(salespeople(), COP.SALESPERSON, kSalesperson);
      break;
    case kWrite:
      return write();
    default:
      break;
  }
  return false;
}

// The product, the station's calls and the message line are shown again before each field entry.
void CopyForm::message_shown() {
  p_.ui.display_element(kProductShown);
  p_.ui.display_element(kFmCalls);
  p_.ui.display_element(kAmCalls);
}

// F2: the text editor on the copy as the form holds it, with the form's request. When it saves, it has
// written the whole copy: a deleted copy ends the form; otherwise the form goes on as a change of the copy
// written. True when the form ends.
bool CopyForm::edit_ad_copy() {
  screen::Ui& ui = p_.ui;
  ui.update_fields(ui.current_field());
  const std::int16_t kept = p_.request_code;
  memo_edit(p_, u_.opened, u_.record);
  if (p_.request_code == kDone) {
    wrote_ = true;
    if (u_.operation == kDelete) return true;
    u_.record = storage::POINTER(p_.COP);
    u_.opened = program::image_of(p_.COP);
    u_.operation = kChange;
    saved_request_ = kChange;
    p_.request_code = kChange;
    program::set_message_text(p_);
    ui.display_fields();
  } else {
    p_.request_code = kept;
  }
  ui.select(screen::relative(0));
  return false;
}

// Runs a pick list as a lookup for the field: true when a name was chosen, which the field then holds.
bool CopyForm::choose_from(const PickList& list, values::String<20>& field) {
  const std::int16_t saved = p_.request_code;
  p_.request_code = kLookup;
  list.browse(p_);
  const bool chosen = p_.request_code == kDone;
  if (chosen) field = list.name;
  p_.request_code = saved;
  return chosen;
}

// The product is only ever chosen from its list. Leaving the list without choosing puts the cursor into the
// client field, and stops a Ctrl-Enter pass there (it would otherwise open the list again and again).
void CopyForm::product_lookup() {
  PickList list = products();
  list.name = p_.COP.PRODUCT;
  storage::GET(list.file, list.key);
  if (choose_from(list, p_.COP.PRODUCT)) {
    p_.ui.display_element(kProductShown);
  } else {
    p_.ui.stop_pass();
    p_.ui.select(kClient);
  }
}

// A writer, announcer or salesperson typed is taken when its pick list has it; otherwise (a blank name
// included) the list opens at the first name at or after it. Leaving the list without choosing keeps the
// cursor in the field (and stops a pass there).
void CopyForm::name_check(const PickList& list, values::String<20>& field, int number) {
  list.name = field;
  storage::GET(list.file, list.key);
  if (p_.error_code() == 0) return;
  if (choose_from(list, field)) {
    p_.ui.display_fields(number);
  } else {
    p_.ui.select(number);
  }
}

// The write (field 20). True when the form ends.
bool CopyForm::write() {
  screen::Ui& ui = p_.ui;
  switch (program::write_record(p_, p_.COP, u_)) {
    case program::WriteResult::kGone:
      p_.request_code = kDone;
      return true;
    case program::WriteResult::kChanged:
      // Another station changed the copy or its text: its version is shown for editing (a copy to delete is
      // shown, not edited), and nothing is written until the form is completed again.
      program::show_changed_record(p_, u_.operation == kDelete ? kConfirm : kClient);
      return false;
    case program::WriteResult::kFailed:
      // Nothing was written: the form stays as typed, and Enter in its last field tries again.
      ui.stop_pass();
      ui.select(u_.operation == kDelete ? kConfirm : kSalesperson);
      return false;
    case program::WriteResult::kWritten:
      break;
  }
  wrote_ = true;
  p_.request_code = saved_request_;
  if (p_.request_code == kDelete) {
    p_.request_code = kDone;
    return true;
  }
  // Added or changed: the text editor opens on the copy just written.
  p_.request_code = kChange;
  MEMO_EDIT(p_);
  if (p_.request_code == kDone) return true;
  // Left without saving the text: the form stays open on the copy as written, as a change of it.
  ui.stop_pass();
  ui.select(kSalesperson);
  u_.opened = program::image_of(p_.COP);
  u_.operation = kChange;
  saved_request_ = kChange;
  p_.request_code = kChange;
  return false;
}

// Leaving without a write: the request code as it was given, unless the copy was written earlier in this
// call (the list then shows it), when the record buffer holds the copy as last written.
void CopyForm::end_without_writing() {
  if (!wrote_) return;
  program::load(p_.COP, u_.opened);
  p_.request_code = kDone;
}

}  // namespace

void COPY_UPDATE(program::Program& p) {
  CopyForm form(p);
  form.run();
}

}  // namespace quillard::copy
