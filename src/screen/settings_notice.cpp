/*
 * Shows a full-screen list of problems and waits for a key, doing nothing when the list is empty.
 * Each problem is broken into lines that fill rows from the top down, and the screen is blanked
 * again afterwards.
 */
#include "screen/settings_notice.h"

#include "platform/colour.h"

namespace quillard::screen {

namespace {

namespace attr = platform::attr;
namespace colour = platform::colour;
using platform::make_attr;

// The notice's colours.
struct NoticeColours {
  std::uint8_t text = attr::kLightGreyOnBlack;  // the blanked screen, the problems
  std::uint8_t heading = make_attr(colour::kYellow, colour::kBlack);
  std::uint8_t prompt = make_attr(colour::kWhite, colour::kBlack);
};
constexpr NoticeColours kColours;

constexpr int kWidth = platform::kScreenColumns - 4;  // the text's columns, two blank on each side
constexpr int kFirstRow = 5;
// Rows 5 to 22 give room for 18 lines, clear of the prompt on row 24.
constexpr int kLastRow = 22;

// `text` in lines of at most kWidth characters, broken at blanks where it can be.
std::vector<std::string> wrapped(const std::string& text) {
  std::vector<std::string> out;
  std::string rest = text;
  while (rest.size() > static_cast<std::size_t>(kWidth)) {
    // The search starts at index kWidth, one past a full line, so a blank there lets the line keep
    // all kWidth characters.
    std::size_t cut = rest.rfind(' ', kWidth);
    if (cut == std::string::npos || cut == 0) cut = kWidth;
    out.push_back(rest.substr(0, cut));
    // Only a blank at the break is dropped; after a cut inside a word the character there starts
    // the remainder.
    rest = rest.substr(cut + (rest[cut] == ' ' ? 1 : 0));
    rest.insert(0, "    ");
  }
  out.push_back(rest);
  return out;
}

}  // namespace

void show_settings_problems(Display& display, const std::vector<std::string>& problems) {
  if (problems.empty()) return;
  display.set_override_colour(kColours.text);
  display.blank();
  display.hide_cursor();
  display.set_override_colour(kColours.heading);
  display.show(2, 3, "Quillard: installation settings that could not be read");
  display.set_override_colour(kColours.text);
  display.show(3, 3, "Each keeps the value named below (docs/SETTINGS.md).");
  int row = kFirstRow;
  for (const std::string& problem : problems) {
    for (const std::string& line : wrapped(problem)) {
      // This leaves the inner loop only; later problems are still wrapped, but this test stops
      // them before anything is shown.
      if (row > kLastRow) break;
      display.show(row++, 3, line);
    }
  }
  display.set_override_colour(kColours.prompt);
  display.show(24, 3, "Press any key to go on.");
  display.set_colours();
  display.read_key_event();
  // The prompt's colour is replaced before blanking, so that the empty screen gets the text
  // colour.
  display.set_override_colour(kColours.text);
  display.blank();
  display.set_colours();
}

}  // namespace quillard::screen
