// SETUP: the station setup form over record 1 of STATION.DAT.

#include "utilities/setup.h"

#include "platform/colour.h"
#include "program/colours.h"
#include "program/form_run.h"
#include "program/record_update.h"
#include "screen/frames.h"
#include "screen/screen_def.h"
#include "screen/ui.h"
#include "storage/storage.h"
#include "values/picture.h"

namespace quillard::utilities {

namespace {

using storage::StationRecord;

// The station record is always record 1.
constexpr std::uint32_t kStationRecord = 1;

constexpr int kMessage = 1;  // element id of the message line
// The fields, after field 1, the start.
constexpr int kStationName = 2;
constexpr int kWrite = 8;

constexpr screen::EntryOptions kUpperLeft{.upper_case = true, .left_justify = true};

namespace colour = platform::colour;
using platform::make_attr;

// The colours of the form.
struct SetupColours {
  std::uint8_t window = make_attr(colour::kLightCyan, colour::kMagenta);
  std::uint8_t frame = make_attr(colour::kYellow, colour::kMagenta);  // and the colons after the labels
  std::uint8_t labels = make_attr(colour::kWhite, colour::kMagenta);  // with the area behind them
  std::uint8_t message = make_attr(colour::kYellow, colour::kMagenta);
  std::uint8_t edited = program::kEditedFieldColour;
};
constexpr SetupColours kColours;

// The pieces of the form's declaration: a label, the colon after it, and a field of the record in column 18.
screen::Text label(int row, int col, const char* text) {
  return screen::Text{.row = row, .col = col, .text = text, .colour = kColours.labels};
}

screen::Text colon(int row) {
  return screen::Text{.row = row, .col = 16, .text = ":", .colour = kColours.frame};
}

screen::Entry entry(int row, values::VarRef var, const values::Picture& picture,
                    screen::EntryOptions options) {
  return screen::Entry{.row = row,
                       .col = 18,
                       .var = var,
                       .picture = &picture,
                       .selected = kColours.edited,
                       .options = options};
}

screen::ScreenDef setup_screen(program::Program& p) {
  using screen::Text;
  storage::StaFile& STA = p.STA;
  return screen::ScreenDef{
      .rows = 11,
      .cols = 52,
      .colour = kColours.window,
      .shadow = true,
      .elements = {
          Text{.row = 1,
               .col = 1,
               .text = screen::frame(10, 50, screen::Line::kDouble),
               .width = 50,
               .colour = kColours.frame},
          screen::Paint{.row = 4, .col = 3, .rows = 5, .cols = 12, .colour = kColours.labels},
          Text{.row = 2, .col = 12, .text = "Quillard Station Setup"},
          screen::StringField{.row = 3, .col = 11, .width = 30, .colour = kColours.message, .id = kMessage},
          label(4, 3, "STATION NAME"), label(5, 7, "AM CALLS"), label(6, 7, "FM CALLS"),
          label(7, 8, "ADDRESS"), label(8, 8, "ADDRESS"), label(9, 10, "PHONE"),  // the labels
          colon(4), colon(5), colon(6), colon(7), colon(8), colon(9),             // and their colons
          Text{.row = 5, .col = 22, .text = "-AM"},
          Text{.row = 6, .col = 22, .text = "-FM"},  // after the calls
          screen::Control{.row = 3, .col = 41},      // kStart
          entry(4, STA.STATIONNAME1, values::kStringPicture<30>, kUpperLeft),
          entry(5, STA.AMCALLS, values::kStringPicture<4>, kUpperLeft),
          entry(6, STA.FMCALLS, values::kStringPicture<4>, kUpperLeft),
          entry(7, STA.ADDRESS, values::kStringPicture<30>, kUpperLeft),
          entry(8, STA.ADDRESS2, values::kStringPicture<30>, {.upper_case = true}),
          // The phone is kept in the file as the text of its picture: "(212) 555-1234".
          entry(9,
                values::VarRef(&STA.PHONE,
                               values::picture_string_type(sizeof STA.PHONE, values::kStoredPhonePicture)),
                values::kPhonePicture, {.left_justify = true, .numeric_keypad = true}),
          screen::Control{.row = 9, .col = 32},  // kWrite
      }};
}

// The write of field 8, by the record-update protocol of every form. True when the form ends; false when it
// goes on (the record was changed by another station, or the file layer refused).
bool write(program::Program& p, program::RecordUpdate& u) {
  if (u.operation == program::kAdd) {
    // Two stations that both start on a new installation would each add a station record, and the second
    // station's values would never be shown again (the program reads record 1 only). Another station's record
    // found here is treated as a change made meanwhile.
    const program::RecordImage mine = program::image_of(p.STA);
    storage::GET(p.STA, kStationRecord);
    if (p.error_code() == 0) {
      u.operation = program::kChange;
      u.record = storage::POINTER(p.STA);
      u.opened = program::image_of(p.STA);
      p.request_code = program::kChange;
      program::show_changed_record(p, kStationName);
      return false;
    }
    program::load(p.STA, mine);
  }
  // Another station's values are shown for editing, and are the copy the next write compares against; after
  // a refused write the values typed stay on the form.
  return program::write_form(p, p.STA, u, kStationName, 0);
}

// The write is the one step of the form.
class WriteStep final : public program::FormSteps {
 public:
  WriteStep(program::Program& p, program::RecordUpdate& u) : p_(p), u_(u) {}
  bool completed(int field, int /*code*/) override { return field == kWrite && write(p_, u_); }

 private:
  program::Program& p_;
  program::RecordUpdate& u_;
};

}  // namespace

void SETUP(program::Program& p) {
  const screen::ScreenDef kForm = setup_screen(p);
  screen::Ui& ui = p.ui;
  screen::OpenScreen form = ui.open(kForm);
  p.display.hide_cursor();

  p.request_code = program::kChange;
  storage::GET(p.STA, kStationRecord);
  if (p.error_code() != 0) p.request_code = program::kAdd;

  program::RecordUpdate u = program::open_record_update(p, p.STA);
  program::set_message_text(p);

  // The message line is kept while a pass started by Ctrl-Enter runs.
  constexpr program::FormMode kMode{
      .message = kMessage, .message_width = 30, .message_kept_from = program::kFormStart, .write = kWrite};
  WriteStep step(p, u);
  program::run_form(p, kMode, step);
}

}  // namespace quillard::utilities
