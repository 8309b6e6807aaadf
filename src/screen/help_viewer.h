#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cell_buffer.h"
#include "platform/file_system.h"
#include "screen/display.h"
#include "screen/help_file.h"
#include "screen/ui.h"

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

// Where a help window goes: at its fixed position, or next to the current area (right of it when it fits,
// else left of it, else centred across; below it when it fits, else above it, else centred down). A missing
// area row or column (0, or beyond the screen) counts as 1.
struct HelpPlace {
  int top = 1;
  int left = 1;
};
HelpPlace place_help_window(const HelpWindow& window, const Area& area);

// The help of the program: the help file named at start and what the viewer remembers while the program runs
// (the link last followed from each window). The screen engine's help key calls show() with the current help
// window (the field's, the screen's or the program-wide default, which the engine keeps) and the current
// area.
//
//   HelpViewer help(display, fs, HelpSearch::from_environment());
//   help.set_help_file("QL.HLP");        // `set help`; the default window goes to ui.set_default_help()
//   help.install(ui);                    // the engine's help hook
class HelpViewer {
 public:
  HelpViewer(Display& display, platform::FileSystem& fs, HelpSearch search);

  // Names the help file; its index is read when help is first needed.
  void set_help_file(std::string_view file);

  // Makes show(window, the display's current area) the help hook of the screen engine.
  void install(Ui& ui);

  // `show help`: shows the window `name` next to `area`, runs the help keys until the user leaves and
  // restores the screen. "RETURN" and a blank name show nothing.
  void show(std::string_view name, const Area& area, const HelpKeyReader& read_key = {});

  // The link last followed from window `name` (its index among the window's placed links), if any.
  std::optional<int> last_link(std::string_view name) const;

  // At most this many windows are kept on the back list; the oldest go first.
  static constexpr std::size_t kBackListLimit = 64;

 private:
  // Opens the file (first time: reads the index). False when a message was shown.
  bool ready();
  void message(std::string_view text, const HelpKeyReader& read_key);
  // Shows the windows from `first` on, each drawn over `beneath`, until the user leaves.
  void browse(const std::string& first, const Area& area, const platform::CellBuffer& beneath,
              const HelpKeyReader& read_key);

  Display& display_;
  platform::FileSystem& fs_;
  HelpSearch search_;
  std::string file_name_;
  std::optional<HelpFile> file_;
  std::map<std::string, int> last_link_;
};

}  // namespace quillard::screen
