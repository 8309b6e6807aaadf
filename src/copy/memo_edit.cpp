// MEMO_EDIT: the text of a commercial, 20 lines of 60 characters, beside a ruler of the seconds it takes to
// read (three seconds a line). Saving writes the whole copy with the record-update protocol.

#include "copy/memo_edit.h"

#include <optional>
#include <string>
#include <vector>

#include "copy/colours.h"
#include "copy/copy.h"
#include "copy/full_screen.h"
#include "platform/colour.h"
#include "program/form_run.h"
#include "program/record_update.h"
#include "screen/frames.h"
#include "screen/screen_def.h"
#include "screen/ui.h"
#include "storage/storage.h"

namespace quillard::copy {

namespace {

// The fields of the editor.
// Field 1 is the editor's start, reached at the start and backwards from the text.
constexpr int kText = 2;     // the text area over the memo
constexpr int kWrite = 3;    // reached when the text is completed: writes the copy
constexpr int kConfirm = 4;  // the delete confirmation

constexpr int kTextRow = 4;
constexpr int kTextCol = 16;
constexpr int kRulerCol = 3;
constexpr int kRulerLineCol = 11;

namespace colour = platform::colour;
using platform::make_attr;

// The colours of the editor.
struct MemoEditColours : CopyScreenColours {
  std::uint8_t keys = make_attr(colour::kLightGreen, colour::kBlue);  // the keys of row 24
};
constexpr MemoEditColours kColours;

// The marks beside the lines that end 15, 30 and 60 seconds: a left-pointing triangle, two lines and the
// ruler's line with a branch to the left.
constexpr const char* kMark = "\x11\xC4\xC4\xB4";
constexpr int kMarkCol = 8;
constexpr int kMarkedLines[] = {5, 10, 20};

}  // namespace

std::string ruler_beside(int line) {
  std::string out(kRulerColumns, ' ');
  const std::string seconds = line == 1 ? "3 Seconds" : std::to_string(kSecondsALine * line);
  out.replace(0, seconds.size(), seconds);
  if (line == 1) return out;
  out[kRulerLineCol - kRulerCol] = '\xB3';
  for (int marked : kMarkedLines) {
    if (line == marked) out.replace(kMarkCol - kRulerCol, 4, kMark);
  }
  return out;
}

namespace {

screen::ScreenDef editor_screen(program::Program& p) {
  using namespace screen;
  std::vector<Element> e{
      Paint{.row = 1, .col = 1, .rows = 1, .cols = platform::kScreenColumns, .colour = kColours.status},
      Text{.row = 2,
           .col = 1,
           .text = frame(24, 80, Line::kDouble, {2}),
           .width = 80,
           .colour = kColours.frame},
      Text{.row = 2, .col = 36, .text = " Edit Copy "},
  };
  for (int line = 1; line <= kLines; ++line)
    e.push_back(Text{.row = kTextRow + line - 1, .col = kRulerCol, .text = ruler_beside(line)});
  e.push_back(
      Text{.row = 24, .col = 4, .text = "Ctrl-ESC = Abort Changes and Exit", .colour = kColours.keys});
  e.push_back(
      Text{.row = 24, .col = 44, .text = "Ctrl-Enter = Save Changes and Exit", .colour = kColours.keys});
  e.push_back(Control{.row = 24, .col = 74});  // kStart
  e.push_back(TextArea{.row = kTextRow,
                       .col = kTextCol,
                       .rows = kLines,
                       .cols = kLineLength,
                       .var = p.COP.MEMO,
                       .colour = kColours.field,
                       .selected = kColours.field,
                       .options = {.left_justify = true}});  // kText
  e.push_back(Control{.row = kTextRow, .col = 76});          // kWrite
  e.push_back(Pause{.row = kTextRow, .col = 76});            // kConfirm
  return full_screen(kColours.screen, std::move(e));
}

// The write of the text, by the record-update protocol of every form.
class WriteStep final : public program::FormSteps {
 public:
  WriteStep(program::Program& p, program::RecordUpdate& u) : p_(p), u_(u) {}

  // Another station's change of the copy or its text is shown, and nothing is written until the text is
  // saved again; a text to delete is shown, not edited.
  bool completed(int field, int /*code*/) override {
    const int back = p_.request_code == program::kDelete ? kConfirm : kText;
    return field == kWrite && program::write_form(p_, p_.COP, u_, back, back);
  }

 private:
  program::Program& p_;
  program::RecordUpdate& u_;
};

// One call of the editor. `opened` is the copy the write compares the stored copy with; `record` the copy
// changed or deleted.
void edit_text(program::Program& p, std::optional<program::RecordImage> opened, std::uint32_t record) {
  const screen::ScreenDef kScreen = editor_screen(p);
  screen::Ui& ui = p.ui;
  screen::OpenScreen screen = ui.open(kScreen);
  p.display.hide_cursor();

  const program::RecordImage on_entry = program::image_of(p.COP);
  program::RecordUpdate u;
  u.opened = opened ? *opened : on_entry;
  u.operation = p.request_code;
  ui.display_fields();
  u.record = u.operation == program::kAdd ? 0 : record;
  const std::int16_t saved_request = p.request_code;

  constexpr program::FormMode kMode{.write = kWrite, .confirm = kConfirm};
  WriteStep step(p, u);
  if (program::run_form(p, kMode, step) == program::FormEnd::kEnded) return;
  // Left without saving: the copy and its text as they were.
  program::load(p.COP, on_entry);
  p.request_code = saved_request;
}

}  // namespace

void MEMO_EDIT(program::Program& p) {
  edit_text(p, std::nullopt, storage::POINTER(p.COP));
}

void memo_edit(program::Program& p, const program::RecordImage& opened, std::uint32_t record) {
  edit_text(p, opened, record);
}

}  // namespace quillard::copy
