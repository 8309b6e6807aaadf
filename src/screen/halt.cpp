/*
 * Turns a run-time error into a text report, appends it to the dump file and shows it in a box
 * that the user closes with a key. The free functions are pure and build the text: halt_report
 * joins the message, the DOS error and the time, and halt_help_window picks the help window.
 * HaltScreen::halt runs the steps in a fixed order: build the report, write the dump, save the
 * screen under the box, draw, scroll the lines in, set the error code, wait, restore. The active_
 * flag turns away a second halt raised during those steps. install() hooks halt() into the
 * platform, and the destructor puts the earlier handler back.
 */
#include "screen/halt.h"

#include <algorithm>
#include <cstdio>

#include "platform/error_codes.h"
#include "platform/keys.h"
#include "screen/help_viewer.h"
#include "screen/stop_screen.h"
#include "screen/system_box.h"
#include "values/text.h"

namespace quillard::screen {

namespace {

namespace key = platform::key;

constexpr int kLastTableCode = 72;
constexpr int kLastDosCode = 18;
// Entry 14 of the error table also serves as the text for DOS errors outside 1-18 and 32.
constexpr int kUnknownDosError = 14;
constexpr int kOtherCodesWindow = 1000;
// The DOS codes with help windows of their own.
constexpr int kOwnDosWindows[] = {2, 3, 4, 5, 8, 15};

using values::printf_text;

// Cuts as well as pads, so the result has exactly 8 characters: "15" gets six blanks after it.
std::string pad_name(std::string text) {
  text.resize(8, ' ');
  return text;
}

}  // namespace

// The 999 test comes first because 999 lies outside the table. The range test keeps negative and
// large codes away from the table lookup.
std::string halt_message(int code, std::string_view supplied) {
  if (code == kSuppliedMessageCode) return std::string(supplied);
  if (code >= 0 && code <= kLastTableCode) return std::string(platform::error_text(code));
  return std::string(kInternalError);
}

// The DOS range must be tested before the table range, which contains it. Code 5 gives "5", code 7
// has no window of its own and gives "999", code 0 gives "0", code 20 gives "20" and code 500
// gives "1000", each padded to 8.
std::string halt_help_window(int code) {
  if (code >= 1 && code <= kLastDosCode) {
    for (int own : kOwnDosWindows) {
      if (own == code) return pad_name(std::to_string(code));
    }
    return pad_name(std::to_string(kSuppliedMessageCode));
  }
  if (code == kSuppliedMessageCode || (code >= 0 && code <= kLastTableCode))
    return pad_name(std::to_string(code));
  return pad_name(std::to_string(kOtherCodesWindow));
}

// An OS error that merely repeats the halt's code adds nothing, so code 2 with OS error 2 is
// reported as 0, which dos_error_text turns into an empty text.
int reported_dos_error(int code, int os_error) {
  if (os_error == code) return 0;
  return os_error;
}

std::string dos_error_text(int dos_error) {
  if (dos_error == 0) return {};
  if (dos_error >= 1 && dos_error <= kLastDosCode) return std::string(platform::error_text(dos_error));
  // The sharing violation has a DOS number outside 1-18, so it is mapped to its own table code.
  // The numbers between, such as 20, fall through to the unknown text.
  if (dos_error == platform::kDosSharingViolation)
    return std::string(platform::error_text(platform::kSharingViolation));
  return std::string(platform::error_text(kUnknownDosError));
}

std::string halt_report(std::string_view name, std::string_view version, const platform::DateTime& when,
                        std::string_view place, int code, int os_error, std::string_view supplied) {
  // The year in two digits: "year minus 1900" gave three digits ("12/22/126") from 2000 on.
  std::string date = printf_text("%2u/%02u/%02u", static_cast<unsigned>(when.month),
                                 static_cast<unsigned>(when.day), static_cast<unsigned>(when.year % 100));
  // Hours 0 to 11 stay as they are and 12 stays 12 with PM; 13 becomes 1 PM. Five past midnight
  // therefore prints as " 0:05 AM".
  int hour = when.hour;
  const char* half = "AM";
  if (hour >= 12) {
    half = "PM";
    if (hour > 12) hour -= 12;
  }
  std::string time = printf_text("%2d:%02d %s", hour, when.minute, half);
  int dos = reported_dos_error(code, os_error);
  // A string_view need not end in a NUL, which %s requires, so the views are copied into strings
  // first.
  std::string n(name), v(version), p(place);
  return printf_text("%s %s %s %s\r\n%s\r\nERROR CODE:%d %s\r\nDOS ERROR :%d %s\r\n", n.c_str(), v.c_str(),
                     date.c_str(), time.c_str(), p.c_str(), code, halt_message(code, supplied).c_str(), dos,
                     dos_error_text(dos).c_str());
}

HaltScreen::HaltScreen(Display& display, platform::FileSystem& fs, HaltSettings settings)
    : display_(display), fs_(fs), settings_(std::move(settings)) {}

// The handler installed by install() captures this object, so it must be taken out before the
// object goes. Without an install there is nothing to put back.
HaltScreen::~HaltScreen() {
  if (installed_) platform::set_halt_handler(std::move(previous_));
}

void HaltScreen::install() {
  previous_ = platform::set_halt_handler(
      [this](int code, const std::string& place, int os_error) { halt(code, place, os_error); });
  installed_ = true;
}

// The box's inner rows are 9 to 18. Rows 9 to 16 take the row beneath them, row 17 is blanked
// across the inner width and then gets the new text, and row 18 is left to the prompt. The text is
// not cut here; write_report passes at most the width that fits.
void HaltScreen::write_line(std::string_view line) {
  // The lines above scroll up inside the box.
  const int top = kRow + 1;
  // Going from top to bottom matters: each row is read before it is overwritten by its own
  // successor.
  for (int r = top; r < kLineRow; ++r)
    for (int c = kCol + 1; c < kCol + kCols - 1; ++c)
      display_.cells().at(r, c) = display_.cells().at(r + 1, c);
  put_text(display_, kLineRow, kCol + 1, std::string(static_cast<std::size_t>(kCols - 2), ' '),
           kSystemBoxColour);
  put_text(display_, kLineRow, kLineCol, line, kSystemBoxColour);
}

void HaltScreen::wait_for_key(const std::string& help_window) {
  put_text(display_, kPromptRow, kPromptCol, kPressAnyKey, kSystemBoxColour);
  for (;;) {
    int k = read_plain_key(display_);
    // The help key does not count as the awaited key: the prompt stays and the wait goes on after
    // the help closes. With no help viewer set, F1 ends the wait like another key.
    if ((k == key::kF1 || k == key::kShiftF1) && help_ != nullptr) {
      help_->show(help_window, Area{kPromptRow, kPromptCol, 1, static_cast<int>(kPressAnyKey.size())},
                  [this] { return read_plain_key(display_); });
      continue;
    }
    break;
  }
  // The prompt is wiped so that it is not left standing while further lines scroll in above it.
  put_text(display_, kPromptRow, kPromptCol, std::string(kPressAnyKey.size(), ' '), kSystemBoxColour);
}

// A line that would pass the box's last column goes on in the next line.
void HaltScreen::write_report(const std::string& report, const std::string& help_window) {
  // Columns 12 to 70 give 59 characters. A line of 60 is written as 59 and 1, and both count
  // towards the pause.
  const std::size_t width = static_cast<std::size_t>(kLastCol - kLineCol + 1);
  int written = 0;
  std::size_t at = 0;
  while (at < report.size()) {
    std::size_t end = report.find("\r\n", at);
    if (end == std::string::npos) end = report.size();
    std::string_view line(report.data() + at, end - at);
    // The do loop writes an empty report line once as a blank row, where a while loop would drop
    // it.
    do {
      write_line(line.substr(0, width));
      line.remove_prefix(std::min(width, line.size()));
      if (++written % kLinesBetweenPauses == 0 && settings_.pause) wait_for_key(help_window);
    } while (!line.empty());
    // Skips the two characters of the line end. When the last line has none, this passes the end
    // of the report and the loop stops.
    at = end + 2;
  }
}

void HaltScreen::halt(int code, const std::string& place, int os_error, std::string_view supplied) {
  // A halt while the halt screen is up is not reported again; the program ends all the same.
  if (active_) return;
  active_ = true;
  try {
    platform::Console& console = display_.console();
    console.set_blanked(false);
    const std::string report =
        halt_report(kProgramName, kProgramVersion, display_.clock().now(), place, code, os_error, supplied);
    const std::string help_window = halt_help_window(code);

    // The dump file first, so that the report is kept even if the program is stopped during the pauses.
    std::vector<DumpOpenFile> files = open_files_ ? open_files_() : std::vector<DumpOpenFile>{};
    platform::SystemFacts facts = facts_ ? facts_() : platform::SystemFacts::gather(fs_);
    append_to_file(fs_, settings_.dump_path,
                   format_dump_entry(report, facts, files));  // errors are not reported

    // The area must be saved before the box is drawn over it, as must the cursor before it is
    // hidden; both are put back after the last key.
    SavedArea saved(display_, kRow, kCol, kRows, kCols);
    const platform::CursorState cursor = console.cursor();
    display_.hide_cursor();
    draw_system_box(display_, kRow, kCol, kRows, kCols, kSystemBoxColour, kHaltHeading);
    write_report(report, help_window);
    // Set once the report has been shown and before the last wait, so the code is already in place
    // while the user reads.
    if (set_code_) set_code_(platform::kRunTimeHalt);
    wait_for_key(help_window);
    saved.restore();
    console.set_cursor(cursor);
    display_.flush();
  } catch (...) {
    // Cleared on an exception too, otherwise later halts would return at once without a report.
    active_ = false;
    throw;
  }
  active_ = false;
}

}  // namespace quillard::screen
