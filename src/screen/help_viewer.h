#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "screen/display.h"
#include "screen/help_file.h"
#include "screen/neighbours.h"

namespace quillard::screen {

// The help messages, shown in their box when a window cannot be shown.
inline constexpr std::string_view kNoHelpAvailable = "No help is available";
inline constexpr std::string_view kHelpFileCannotBeFound = "Help file cannot be found";
inline constexpr std::string_view kNoHelpForTopic = "No help for this topic can be found";

// The name that means no help: asked for directly it shows nothing, and a link to it leaves help (unless the
// file holds a window of that name).
inline constexpr std::string_view kReturnWindow = "RETURN  ";

// Reads one key for the help screens; the display's key wait when none is given.
using HelpKeyReader = std::function<int()>;

// Where a help window goes: at its fixed position, or next to the current area (right of it when it fits, else
// left of it, else centred across; below it when it fits, else above it, else centred down). A missing area
// row or column (0, or beyond the screen) counts as 1.
struct HelpPlace {
  int top = 1;
  int left = 1;
};
HelpPlace place_help_window(const HelpWindow& window, const Area& area);

// The help of the program: the help file named at start, the program-wide default help window, and what the
// viewer remembers while the program runs (the link last followed from each window). The screen engine calls
// show() for the help key with the current help window and the current area.
//
//   HelpViewer help(display, fs, HelpSearch::from_environment());
//   help.set_help_file("QL.HLP");
//   ...  F1 in a field: help.show(help.current_window(field_help, screen_help), display.current_area());
class HelpViewer {
 public:
  HelpViewer(Display& display, platform::FileSystem& fs, HelpSearch search);

  // `set help`: names the help file (its index is read when help is first needed) and/or sets the program-wide
  // default help window (cut to 8 characters, upper-cased).
  void set_help(std::optional<std::string_view> file, std::optional<std::string_view> default_window = {});
  void set_help_file(std::string_view file) { set_help(file); }
  void set_default_window(std::string_view name) { set_help({}, name); }
  // The default help window, 8 characters (blank when none).
  const std::string& default_window() const { return default_; }

  // The current help window by precedence: the field's, else the screen's, else the default; 8 characters,
  // blank when there is none (the help key is then returned as a key).
  std::string current_window(std::string_view field_window, std::string_view screen_window) const;

  // `show help`: shows the window `name` next to `area`, runs the help keys until the user leaves and restores
  // the screen. "RETURN" and a blank name show nothing.
  void show(std::string_view name, const Area& area, const HelpKeyReader& read_key = {});

  // The link last followed from window `name` (its index among the window's placed links), if any.
  std::optional<int> last_link(std::string_view name) const;

  // At most this many windows are kept on the back list; the oldest go first.
  static constexpr std::size_t kBackListLimit = 64;

 private:
  // A placed link as it stands on the screen.
  struct ShownLink {
    int row, col, length;
    std::uint8_t letter;
    std::uint8_t highlight;
    std::vector<std::uint8_t> colours;  // the colours found under it
    std::string target;
  };
  enum class Step { kLeave, kFollow, kBack, kFirst };

  // Opens the file (first time: reads the index). False when a message was shown.
  bool ready();
  void message(std::string_view text, const HelpKeyReader& read_key);
  // Draws `window` over the saved screen and sets up its links.
  void draw(const HelpWindow& window, const platform::CellBuffer& beneath, const Area& area);
  void mark(int link, bool highlighted);
  Step run_keys(const HelpWindow& window, const HelpKeyReader& read_key, bool back_empty, std::string& target);

  Display& display_;
  platform::FileSystem& fs_;
  HelpSearch search_;
  std::string file_name_;
  std::optional<HelpFile> file_;
  std::string default_;
  std::map<std::string, int> last_link_;

  // The window on the screen.
  std::vector<ShownLink> links_;
  std::vector<Neighbours> neighbours_;
  int current_ = 0;
};

}  // namespace quillard::screen
