// MENU and MENU1 ... MENU5: the main screen with its menu bar, and the five pull-downs.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "copy/copy.h"
#include "picklists/picklists.h"
#include "platform/colour.h"
#include "platform/keys.h"
#include "platform/process.h"
#include "program/colours.h"
#include "reports/reports.h"
#include "screen/frames.h"
#include "screen/screen_def.h"
#include "screen/ui.h"
#include "shell/memory.h"
#include "shell/shell.h"
#include "storage/storage.h"
#include "utilities/info.h"
#include "utilities/setup.h"
#include "values/picture.h"
#include "values/types.h"

namespace quillard::shell {

namespace {

namespace key = platform::key;
using screen::Choice;
using screen::Control;
using screen::DisplayField;
using screen::Item;
using screen::Line;
using screen::Paint;
using screen::ScreenDef;
using screen::Text;

namespace attr = platform::attr;
namespace colour = platform::colour;
using platform::make_attr;

// The colours of the main screen, and of the pull-downs over it.
struct MenuColours {
  std::uint8_t status = program::kStatusLineColour;
  std::uint8_t menu_line = attr::kYellowOnBlue;  // row 2, where the menu bar's choice stands
  std::uint8_t menu_bar = make_attr(colour::kLightCyan, colour::kBlue);  // row 3: the titles, and the screen
  std::uint8_t title_open = make_attr(colour::kWhite, colour::kCyan);    // the title of the chosen pull-down
  std::uint8_t frame = make_attr(colour::kCyan, colour::kBlue);
  std::uint8_t footer = attr::kYellowOnBlue;
  std::uint8_t pattern = attr::kBlackOnLightGrey;  // the background pattern
  std::uint8_t pattern_top = attr::kWhiteOnBlue;   // its first row
  std::uint8_t station_box = attr::kWhiteOnRed;
  std::uint8_t version_box = make_attr(colour::kWhite, colour::kCyan);
  std::uint8_t press_box = attr::kWhiteOnRed;
  std::uint8_t pull_down = make_attr(colour::kWhite, colour::kCyan);  // its frame, lines and items
  std::uint8_t item_chosen = attr::kWhiteOnBlue;
};
constexpr MenuColours kColours;

// The colours of the exit hint.
struct ExitHintColours {
  std::uint8_t box = attr::kWhiteOnRed;
  std::uint8_t key = make_attr(colour::kYellow, colour::kRed);  // the Q, blinking
};
constexpr ExitHintColours kExitHintColours;

// ---------------------------------------------------------------------------------------------------------
// The main screen.

// The menu line (row 2) of the menu bar and the pull-downs: 65 characters.
using MenuLine = values::String<65>;

// The variables the main screen shows: the station box (copied from the station record on every pass), the
// free memory and the menu bar's choice.
struct MainScreenData {
  values::String<30> name;
  values::String<30> address;
  values::String<30> address2;
  values::String<14> phone;
  values::Long memory;
  MenuLine bar;
};

// The element ids of the main screen's display fields.
constexpr int kStationName = 1;
constexpr int kStationAddress = 2;
constexpr int kStationAddress2 = 3;
constexpr int kStationPhone = 4;
constexpr int kMemoryFree = 5;

// The titles of the menu bar, in the order of their pull-downs.
struct Title {
  std::string_view text;
  int col;
};
constexpr std::array<Title, 5> kTitles{
    {{"Copy", 4}, {"Pick Lists", 11}, {"Reports", 24}, {"Utilities", 34}, {"Info", 46}}};

constexpr char kDiamond = '\x04';
constexpr char kShade = '\xB0';

// The background of rows 5-24, columns 2-79: a diamond and ">" every fourth column, every other row shifted
// by two columns.
std::string background_pattern() {
  std::string out;
  for (int row = 0; row < 20; ++row) {
    for (int col = 0; col < 78; ++col) {
      int at = (col + (row % 2 == 0 ? 0 : 2)) % 4;
      out += at == 0 ? kDiamond : at == 1 ? '>' : ' ';
    }
  }
  return out;
}

// A box framed in `line` with a drop shadow of shade characters (dark grey, right of and below it), then what
// stands in it.
std::vector<screen::Element> shaded_box(int row, int col, int rows, int cols, Line line, std::uint8_t colour,
                                        std::vector<screen::Element> inside) {
  std::vector<screen::Element> e{
      Text{.row = row,
           .col = col,
           .text = screen::frame(rows, cols, line, {}, false),
           .width = cols,
           .colour = colour},
      Text{.row = row + 1,
           .col = col + cols,
           .text = screen::repeat(kShade, 2 * rows),
           .width = 2,
           .colour = platform::attr::kDarkGreyOnBlack},
      Text{.row = row + rows,
           .col = col + 2,
           .text = screen::repeat(kShade, cols),
           .colour = platform::attr::kDarkGreyOnBlack},
  };
  e.insert(e.end(), inside.begin(), inside.end());
  return e;
}

// The status line, the menu line and bar, the frame with its footer, and the background pattern.
std::vector<screen::Element> main_screen_ground() {
  return {
      Paint{.row = 1, .col = 1, .rows = 1, .cols = 80, .colour = kColours.status},  // the status line
      Paint{
          .row = 1, .col = 76, .colour = kColours.status, .style = {.blink = true}, .keep_characters = true},
      Paint{.row = 2, .col = 1, .rows = 1, .cols = 80, .colour = kColours.menu_line},  // the menu line
      Paint{.row = 3, .col = 1, .rows = 1, .cols = 80, .colour = kColours.menu_bar},   // the menu bar
      Text{.row = 4,
           .col = 1,
           .text = screen::frame(22, 80, Line::kSingle),
           .width = 80,
           .colour = kColours.frame},
      Paint{.row = 25, .col = 32, .rows = 1, .cols = 22, .colour = kColours.footer, .keep_characters = true},
      Text{.row = 25, .col = 32, .text = " Quillard by HVN ", .colour = kColours.footer},
      Text{.row = 5, .col = 2, .text = background_pattern(), .width = 78, .colour = kColours.pattern},
      Paint{
          .row = 5, .col = 2, .rows = 1, .cols = 78, .colour = kColours.pattern_top, .keep_characters = true},
  };
}

// The station box: the station's name, its two address lines and its phone.
std::vector<screen::Element> station_box(MainScreenData& v) {
  const std::uint8_t c = kColours.station_box;
  return shaded_box(
      6, 3, 7, 33, Line::kDouble, c,
      {
          screen::StringField{
              .row = 8, .col = 4, .width = 30, .colour = c, .var = v.name, .id = kStationName},
          screen::StringField{
              .row = 9, .col = 4, .width = 30, .colour = c, .var = v.address, .id = kStationAddress},
          screen::StringField{
              .row = 10, .col = 4, .width = 30, .colour = c, .var = v.address2, .id = kStationAddress2},
          DisplayField{.row = 11,
                       .col = 4,
                       .var = values::VarRef(&v.phone, values::picture_string_type(
                                                           sizeof v.phone, values::kStoredPhonePicture)),
                       .picture = &values::kPhonePicture,
                       .colour = c,
                       .id = kStationPhone},
      });
}

// The version box, with the free memory.
std::vector<screen::Element> version_box(MainScreenData& v) {
  const std::uint8_t c = kColours.version_box;
  return shaded_box(16, 7, 5, 30, Line::kSingle, c,
                    {
                        Text{.row = 17, .col = 16, .text = "Version 1.1", .colour = c},
                        Text{.row = 18, .col = 18, .text = "10-18-91", .colour = c},
                        DisplayField{.row = 19,
                                     .col = 9,
                                     .var = v.memory,
                                     .picture = &values::kMemoryPicture,
                                     .colour = c,
                                     .id = kMemoryFree},
                        Text{.row = 19, .col = 16, .text = " Bytes Memory Free  ", .colour = c},
                    });
}

// The "Press:" box.
std::vector<screen::Element> press_box() {
  const std::uint8_t c = kColours.press_box;
  return shaded_box(17, 48, 5, 17, Line::kDouble, c,
                    {
                        Text{.row = 18, .col = 50, .text = "Press:", .colour = c},
                        Text{.row = 20, .col = 50, .text = "Q-Quit to DOS", .colour = c},
                    });
}

// Field 1, the choice of the menu bar: its titles are the items.
std::vector<screen::Element> menu_bar(MainScreenData& v) {
  std::vector<screen::Element> e{Choice{.row = 2,
                                        .col = 1,
                                        .var = v.bar,
                                        .picture = &values::kStringPicture<65>,
                                        .colour = kColours.menu_line,
                                        .selected = kColours.menu_line}};
  for (const Title& t : kTitles)
    e.push_back(Item{.row = 3,
                     .col = t.col,
                     .text = t.text,
                     .colour = kColours.menu_bar,
                     .selected = kColours.title_open});
  return e;
}

ScreenDef main_screen(MainScreenData& v) {
  std::vector<screen::Element> e = main_screen_ground();
  for (const std::vector<screen::Element>& part : {station_box(v), version_box(v), press_box(), menu_bar(v)})
    e.insert(e.end(), part.begin(), part.end());
  return ScreenDef{
      .rows = 25, .cols = 80, .row = 1, .col = 1, .colour = kColours.menu_bar, .elements = std::move(e)};
}

// The exit hint: a double-line box of 3 x 24 at row 11, column 28 with its drop shadow, over the main screen.
const ScreenDef kExitHint{
    .rows = 4,
    .cols = 26,
    .row = 11,
    .col = 28,
    .colour = screen::Colour{},
    .draw_over = true,
    .shadow = true,
    .elements = {
        Text{.row = 1,
             .col = 1,
             .text = screen::frame(3, 24, Line::kDouble, {}, false),
             .width = 24,
             .colour = kExitHintColours.box},
        Text{.row = 2, .col = 5, .text = "Hit 'Q' to exit", .colour = kExitHintColours.box},
        Paint{.row = 2,
              .col = 10,
              .colour = kExitHintColours.key,
              .style = {.blink = true},
              .keep_characters = true},
    }};

// The station record is always record 1 of STATION.DAT.
constexpr std::uint32_t kStationRecord = 1;

// The tone of Esc and q on the menu bar, for the default duration; the exit hint stays about a second.
constexpr int kMenuToneHz = 12500;
constexpr int kExitHintHundredths = 100;
constexpr int kSilent = 0;
constexpr int kQuitKey = 'q';
constexpr const char* kClearScreenCommand = "CLS";

// ---------------------------------------------------------------------------------------------------------
// The pull-downs.

using Procedure = void (*)(program::Program&);

struct PullDownItem {
  std::string_view text;
  Procedure procedure;
};

struct PullDown {
  int title;  // index into kTitles
  // The box, in screen rows and columns.
  int top;
  int bottom;
  int left;
  int right;
  int item_col;
  std::vector<PullDownItem> items;  // on rows top + 1, top + 3, ...
};

void backup_data(program::Program& p) {
  G_RUNPROC(p, "BACK.EXE");
}
void restore_data(program::Program& p) {
  G_RUNPROC(p, "REST.EXE");
}

// The five pull-downs with the procedure each item calls.
const std::array<PullDown, 5> kPullDowns{{
    {.title = 0,
     .top = 5,
     .bottom = 15,
     .left = 3,
     .right = 23,
     .item_col = 4,
     .items = {{"1. Company Name....", copy::COMPANYNAME},
               {"2. Date Needed.....", copy::DATESELECT},
               {"3. Salesperson.....", copy::SALESPERSON},
               {"4. Announcer.......", copy::ANNOUNCER},
               {"5. Product.........", copy::PRODUCT}}},
    {.title = 1,
     .top = 5,
     .bottom = 13,
     .left = 17,
     .right = 35,
     .item_col = 18,
     .items = {{"1. Account Exec..", picklists::ACCOUNT},
               {"2. Announcers....", picklists::ANNOUNCELIST},
               {"3. Writers.......", picklists::WRITERLOOK},
               {"4. Products......", picklists::PRODLIST}}},
    {.title = 2,
     .top = 5,
     .bottom = 11,
     .left = 25,
     .right = 43,
     .item_col = 26,
     .items = {{"1. Single........", reports::SINGLE},
               {"2. Affidavit.....", reports::AFFIDAVIT},
               {"3. Co-Op Report..", reports::COOPREP}}},
    {.title = 3,
     .top = 5,
     .bottom = 11,
     .left = 33,
     .right = 52,
     .item_col = 34,
     .items = {{"1. Setup..........", utilities::SETUP},
               {"2. Backup Data....", backup_data},
               {"3. Restore Data...", restore_data}}},
    {.title = 4,
     .top = 5,
     .bottom = 7,
     .left = 41,
     .right = 61,
     .item_col = 42,
     .items = {{"1. Program Info...", utilities::INFO}}},
}};

// The fields of a pull-down: an invisible entry control before the items, reached when the user leaves the
// items upward, and the choice field.
constexpr int kPullDownStart = 1;
constexpr int kPullDownItems = 2;

// A pull-down's window: from row 2, column 1, drawn over the main screen, keeping what it does not cover.
ScreenDef pull_down_screen(const PullDown& m, MenuLine& choice) {
  const Title& title = kTitles[static_cast<std::size_t>(m.title)];
  const int rows = m.bottom - m.top + 1;
  const int cols = m.right - m.left + 1;
  // Window rows and columns: the window starts at screen row 2, column 1.
  const int top = m.top - 1;
  std::vector<screen::Element> e{
      Paint{.row = 1, .col = 1, .rows = 1, .cols = 80, .colour = kColours.menu_line},
      Text{.row = 2, .col = title.col, .text = std::string(title.text), .colour = kColours.title_open},
      Text{.row = top,
           .col = m.left,
           .text = screen::frame(rows, cols, Line::kSingle, {}, false),
           .width = cols,
           .colour = kColours.pull_down},
  };
  // The lines between the items.
  for (int r = top + 2; r < top + rows - 1; r += 2)
    e.push_back(Text{.row = r,
                     .col = m.left,
                     .text = "\xC3" + screen::repeat('\xC4', cols - 2) + "\xB4",
                     .colour = kColours.pull_down});
  e.push_back(screen::shadow({top + 1, m.right + 1, rows, 2}));
  e.push_back(screen::shadow({top + rows, m.left + 2, 1, cols}));
  e.push_back(Control{.row = 1, .col = 1});
  e.push_back(Choice{.row = 1,
                     .col = 1,
                     .var = choice,
                     .picture = &values::kStringPicture<65>,
                     .colour = kColours.menu_line,
                     .selected = kColours.menu_line});
  int row = top + 1;
  for (const PullDownItem& item : m.items) {
    e.push_back(Item{.row = row,
                     .col = m.item_col,
                     .text = item.text,
                     .colour = kColours.pull_down,
                     .selected = kColours.item_chosen});
    row += 2;
  }
  return ScreenDef{.rows = top + rows,
                   .cols = 80,
                   .row = 2,
                   .col = 1,
                   .colour = screen::Colour{},
                   .draw_over = true,
                   .elements = std::move(e)};
}

// How the user left a pull-down.
enum class Leave { kEsc, kLeft, kRight };

// One pull-down (1-5) until the user leaves it; its window is closed on return.
Leave pull_down(program::Program& p, int number) {
  const PullDown& m = kPullDowns[static_cast<std::size_t>(number - 1)];
  MenuLine choice;
  const ScreenDef def = pull_down_screen(m, choice);
  screen::Ui& ui = p.ui;
  screen::OpenScreen window = ui.open(def);
  p.display.hide_cursor();
  for (;;) {
    if (number == 1) {
      ui.set_end_keys({key::kEsc, key::kCtrlEnter, key::kRight});
    } else {
      ui.set_end_keys({key::kEsc, key::kLeft, key::kRight});
    }
    ui.select(kPullDownItems);
    const int field = ui.field_entry();
    const int last = ui.last_key();
    if (last == key::kRight) return Leave::kRight;
    if (last == key::kLeft && number != 1) return Leave::kLeft;
    if (last == key::kEsc) return Leave::kEsc;
    // Up from the first item leaves the items backward: the pull-down closes as on Esc.
    if (field == kPullDownStart) return Leave::kEsc;
    const int chosen = ui.selected_choice();
    if (chosen == 0) continue;
    if (Procedure procedure = m.items[static_cast<std::size_t>(chosen - 1)].procedure) procedure(p);
  }
}

// The walk through the pull-downs from `first`: Right goes on to the next (Info wraps to Copy), Left back to
// the one before, Esc ends the walk at once. It runs as a loop rather than as nested calls, so that a long
// walk does not pile up.
void walk_pull_downs(program::Program& p, int first) {
  int number = first;
  for (;;) {
    switch (pull_down(p, number)) {
      case Leave::kEsc:
        return;
      case Leave::kRight:
        number = number % 5 + 1;
        break;
      case Leave::kLeft:
        number = number == 1 ? 5 : number - 1;
        break;
    }
  }
}

// The station box and the free memory, on every pass of the menu bar. The station record is read again from
// the file, so that the box shows what the file holds after a restore has replaced it (or another station has
// changed it); without a record the buffer keeps what it has.
void show_station_box(program::Program& p, MainScreenData& v) {
  storage::GET(p.STA, kStationRecord);
  v.name = p.STA.STATIONNAME1;
  v.address = p.STA.ADDRESS;
  v.address2 = p.STA.ADDRESS2;
  v.phone = p.STA.PHONE;
  v.memory.set(free_memory(p));
  for (int id : {kStationName, kStationAddress, kStationAddress2, kStationPhone, kMemoryFree})
    p.ui.display_element(id);
}

}  // namespace

void MENU1(program::Program& p) {
  walk_pull_downs(p, 1);
}
void MENU2(program::Program& p) {
  walk_pull_downs(p, 2);
}
void MENU3(program::Program& p) {
  walk_pull_downs(p, 3);
}
void MENU4(program::Program& p) {
  walk_pull_downs(p, 4);
}
void MENU5(program::Program& p) {
  walk_pull_downs(p, 5);
}

void MENU(program::Program& p) {
  MainScreenData v;
  const ScreenDef def = main_screen(v);
  screen::Ui& ui = p.ui;
  screen::Display& d = p.display;
  screen::OpenScreen screen = ui.open(def);
  d.hide_cursor();
  storage::GET(p.STA, kStationRecord);
  if (p.error_code() != 0) utilities::SETUP(p);
  for (;;) {
    show_station_box(p, v);
    ui.set_end_keys({key::kCtrlEnter, kQuitKey, key::kEsc});
    ui.field_entry();
    if (ui.last_key() == key::kEsc) {
      d.beep(kMenuToneHz);
      screen::OpenScreen hint = ui.open(kExitHint);
      d.beep(kSilent, kExitHintHundredths);
      continue;
    }
    if (ui.last_key() == kQuitKey) {
      d.beep(kMenuToneHz);
      FX_IMPLODE(p, platform::colour::kBlack, platform::colour::kBlack, platform::colour::kBlack);
      d.set_colours();
      d.discard_keys();
      close_files(p);
      platform::run_command(p.console, kClearScreenCommand);
      return;
    }
    switch (ui.selected_choice()) {
      case 1:
        MENU1(p);
        break;
      case 2:
        MENU2(p);
        break;
      case 3:
        MENU3(p);
        break;
      case 4:
        MENU4(p);
        break;
      case 5:
        MENU5(p);
        break;
      default:
        break;  // nothing chosen (Ctrl-Enter): the menu bar waits again
    }
  }
}

}  // namespace quillard::shell
