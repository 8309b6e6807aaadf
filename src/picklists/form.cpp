#include "picklists/form.h"

#include <cstdint>
#include <optional>
#include <string>

#include "platform/keys.h"
#include "screen/frames.h"
#include "screen/ui.h"
#include "storage/storage.h"
#include "values/picture.h"
#include "values/text.h"
#include "values/types.h"

namespace quillard::picklists {

namespace key = platform::key;
using program::kAdd;
using program::kChange;
using program::kDelete;
using program::kDone;

namespace {

// The fields of the form.
constexpr int kStart = 1;    // reached at start, and backwards from the name
constexpr int kName = 2;     // the name entry
constexpr int kWrite = 3;    // reached when the name is completed: writes the file
constexpr int kConfirm = 4;  // the delete confirmation

constexpr int kMessage = 1;  // element id of the message line
constexpr int kMessageWidth = 30;
constexpr int kTitleRow = 2;
constexpr int kMessageRow = 3;
constexpr int kNameRow = 5;
constexpr int kCrossRow = 4;

using Name = values::String<kNameWidth>;

// The saved-record table: entry 1 is the record as the form opened it (or as last found changed by another
// station), entry 2 the values on the screen while the file is checked.
struct SavedRecords {
  Name opened;
  std::optional<Name> on_screen;
};

bool same(const Name& a, const Name& b) {
  return a.view() == b.view();
}

class Form {
 public:
  Form(program::Program& p, const FormDef& def) : p_(p), def_(def), f_(def.pick(p)), screen_(declare()) {}

  void run();

 private:
  screen::ScreenDef declare();
  void set_message();
  bool write();

  program::Program& p_;
  const FormDef& def_;
  PickFile f_;
  std::int16_t operation_ = kAdd;
  std::uint32_t record_ = 0;  // the record changed or deleted; 0 for an add
  SavedRecords saved_;
  const screen::ScreenDef screen_;
};

screen::ScreenDef Form::declare() {
  using namespace screen;
  const FormDef& d = def_;
  std::vector<Element> e;
  e.push_back(Text{.row = 1,
                   .col = 1,
                   .text = frame(d.frame_rows, d.frame_cols, Line::kDouble, {kCrossRow}),
                   .width = d.frame_cols,
                   .colour = d.frame_colour});
  for (const Rect& r : {d.shadow_side, d.shadow_bottom})
    e.push_back(shadow(r));
  e.push_back(Text{.row = kTitleRow, .col = d.title_col, .text = std::string(d.title)});
  e.push_back(StringField{.row = kMessageRow,
                          .col = d.message_col,
                          .width = kMessageWidth,
                          .style = {.bright = true},
                          .id = kMessage});
  e.push_back(Text{.row = kNameRow, .col = d.label_col, .text = std::string(d.label)});
  e.push_back(Control{.row = kMessageRow, .col = d.start_col});  // kStart
  e.push_back(Entry{.row = kNameRow,
                    .col = d.name_col,
                    .var = f_.name,
                    .picture = &values::kStringPicture<kNameWidth>,
                    .colour = d.name_colour,
                    .selected = d.name_selected,
                    .selected_reverse = d.name_selected_reverse,
                    .help = d.name_help,
                    .options = d.name_options});              // kName
  e.push_back(Control{.row = kNameRow, .col = d.write_col});  // kWrite
  e.push_back(Pause{.row = kNameRow, .col = d.write_col});    // kConfirm
  return ScreenDef{.rows = d.rows,
                   .cols = d.cols,
                   .row = d.row,
                   .col = d.col,
                   .colour = d.window_colour,
                   .help = d.help,
                   .elements = std::move(e)};
}

void Form::set_message() {
  switch (p_.request_code) {
    case kAdd:
      p_.message_text.assign(program::kRecordWillBeAdded);
      break;
    case kChange:
      p_.message_text.assign(program::kRecordWillBeChanged);
      break;
    case kDelete:
      p_.message_text.assign(program::kPressEnterToDelete);
      break;
    default:
      break;
  }
}

void Form::run() {
  screen::Ui& ui = p_.ui;
  screen::OpenScreen window = ui.open(screen_);
  p_.display.hide_cursor();
  saved_.opened = f_.name;
  operation_ = p_.request_code;
  ui.display_fields();
  record_ = operation_ == kAdd ? 0 : storage::POINTER(f_.file);

  for (;;) {
    // A pass started by Ctrl-Enter leaves the message shown as the previous step set it.
    if (!(ui.passing() && ui.next_field() >= kName))
      ui.set_string(kMessage, values::centre(p_.message_text.view(), kMessageWidth));
    ui.set_end_keys({key::kCtrlEnter, key::kCtrlEsc});
    int field = ui.field_entry();
    int code = ui.last_key();
    if (code == key::kCtrlEsc) return;
    set_message();
    if (code == key::kCtrlEnter) {
      ui.pass_through_from_current();  // the pass reaches the write control
      continue;
    }
    switch (field) {
      case kStart:
        if (code == key::kEsc) return;
        if (p_.request_code == kDelete) ui.select(kConfirm);  // the name is shown, not edited
        break;
      case kConfirm:
        if (code == key::kEnter) {
          ui.select(kWrite);
        } else {
          ui.beep();
        }
        break;
      case kWrite:
        if (write()) return;
        break;
      default:
        break;
    }
  }
}

// The record-update protocol: nothing is held while the user types; a change or delete holds the record,
// reads it again and compares it with the one the form opened before writing. True when the form ends.
bool Form::write() {
  screen::Ui& ui = p_.ui;
  if (operation_ == kChange || operation_ == kDelete) {
    saved_.on_screen = f_.name;
    f_.name = saved_.opened;
    storage::HOLD(f_.file);
    storage::GET(f_.file, record_);
    int error = p_.error_code();
    if (error == platform::kRecordNotFound) {
      // Another station deleted the record: a change is written as a new record, a delete is done.
      if (operation_ == kDelete) {
        storage::RELEASE(f_.file);
        p_.request_code = kDone;
        return true;
      }
      operation_ = kAdd;
    } else if (error != 0) {
      p_.system.stop.stop(p_.error_text());
      storage::RELEASE(f_.file);
      f_.name = *saved_.on_screen;
      saved_.on_screen.reset();
      ui.select(p_.request_code == kDelete ? kConfirm : kName);
      return false;
    } else if (!same(f_.name, saved_.opened)) {
      // Another station changed it: its version is shown, and nothing is written until the user confirms
      // again. A pass started by Ctrl-Enter stops here, so that the user sees it.
      p_.message_text.assign(program::kChangedByAnotherStation);
      ui.stop_pass();
      ui.select(kName);
      ui.beep();
      storage::RELEASE(f_.file);
      saved_.opened = f_.name;
      saved_.on_screen.reset();
      ui.display_fields();
      return false;
    }
    f_.name = *saved_.on_screen;
    saved_.on_screen.reset();
  }

  switch (operation_) {
    case kAdd:
      storage::ADD(f_.file);
      break;
    case kChange:
      storage::PUT(f_.file);
      break;
    case kDelete:
      storage::DELETE(f_.file);
      break;
    default:
      break;
  }
  if (p_.error_code() != 0) p_.system.stop.stop(p_.error_text());
  p_.request_code = kDone;
  return true;
}

}  // namespace

void form(program::Program& p, const FormDef& def) {
  Form f(p, def);
  f.run();
}

}  // namespace quillard::picklists
