#include "picklists/form.h"

#include <cstdint>
#include <optional>
#include <string>

#include "picklists/window.h"
#include "program/form_run.h"
#include "program/record_update.h"
#include "screen/frames.h"
#include "screen/ui.h"
#include "storage/storage.h"
#include "values/picture.h"
#include "values/types.h"

namespace quillard::picklists {

using program::kAdd;
using program::kChange;
using program::kDelete;
using program::kDone;

namespace {

// The fields of the form.
// Field 1 is the form's start, reached at start and backwards from the name.
constexpr int kName = 2;     // the name entry
constexpr int kWrite = 3;    // reached when the name is completed: writes the file
constexpr int kConfirm = 4;  // the delete confirmation

constexpr int kMessage = 1;  // element id of the message line
constexpr int kMessageWidth = 30;
constexpr int kTitleRow = 2;
constexpr int kMessageRow = 3;
constexpr int kNameRow = 5;
constexpr int kCrossRow = 4;

constexpr program::FormMode kMode{
    .message = kMessage, .message_width = kMessageWidth, .write = kWrite, .confirm = kConfirm};

class Form final : public program::FormSteps {
 public:
  Form(program::Program& p, const FormDef& def) : p_(p), def_(def), f_(def.pick(p)), screen_(declare()) {}

  void run();

 private:
  screen::ScreenDef declare();
  bool completed(int field, int /*code*/) override { return field == kWrite && write(); }
  bool write();

  program::Program& p_;
  const FormDef& def_;
  PickFile f_;
  program::RecordUpdate u_;  // the operation, the record number and entry 1 of the saved-record table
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
  return window_of(d, std::move(e));
}

void Form::run() {
  screen::OpenScreen window = p_.ui.open(screen_);
  p_.display.hide_cursor();
  u_ = program::open_record_update(p_, f_.file);
  program::run_form(p_, kMode, *this);
}

// The write of field 3, by the record-update protocol of every form. Another station's change is shown in
// the name; after a refused write the form stays open with the name as typed, so that nothing is reported as
// written. True when the form ends.
bool Form::write() {
  return program::write_form(p_, f_.file, u_, kName, p_.request_code == kDelete ? kConfirm : kName);
}

}  // namespace

void form(program::Program& p, const FormDef& def) {
  Form f(p, def);
  f.run();
}

}  // namespace quillard::picklists
