#pragma once

// The help viewer's own (help_viewer.cpp and help_page.cpp include it): a help window on the screen while its
// keys are read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/cell_buffer.h"
#include "screen/display.h"
#include "screen/help_file.h"
#include "screen/help_viewer.h"
#include "screen/key_table.h"
#include "screen/neighbours.h"

namespace quillard::screen::help {

// F1 to F12, alone or with Shift, Ctrl or Alt.
bool is_function_key(int code);

// What a key of a help window leads to: the window left, a link followed, back along the back list, or back
// to the window first asked for.
enum class Step { kLeave, kFollow, kBack, kFirst };
// What a key handler says: nothing (the window stays), or the step.
using KeyResult = std::optional<Step>;

// A placed link as it stands on the screen.
struct ShownLink {
  int row, col, length;
  std::uint8_t letter;
  std::uint8_t highlight;
  std::vector<std::uint8_t> colours;  // the colours found under it
  std::string target;
};

// A help window on the screen while its keys are read: its links, the one highlighted, and the step a key
// asks for. Acts on a key in a fixed order: the keys of every window (kKeys), the other function keys, then,
// with placed links only, the keys that move among them (kLinkKeys) and the selecting letters.
class Page {
 public:
  // Draws `window` over `beneath` next to `area`; the highlight starts on link `last` when there is one.
  Page(Display& display, HelpWindow window, const platform::CellBuffer& beneath, const Area& area,
       std::optional<int> last);

  // Reads keys until one asks for a step; `back_empty` when the back list holds no window.
  Step run(const HelpKeyReader& read_key, bool back_empty);

  const std::string& name() const { return window_.name; }
  bool has_links() const { return !links_.empty(); }
  int current() const { return current_; }
  // The window a followed link names.
  const std::string& target() const { return target_; }

 private:
  static const edit::KeyBinding<Page, KeyResult> kKeys[];      // every window's
  static const edit::KeyBinding<Page, KeyResult> kLinkKeys[];  // the keys among placed links

  KeyResult on_key(int code);
  const ShownLink& link(int i) const { return links_[static_cast<std::size_t>(i)]; }
  void mark(int link, bool highlighted);
  KeyResult move_to(int link);
  int farthest(bool rightwards) const;
  KeyResult beep();

  KeyResult leave(int code);
  KeyResult follow(int code);
  KeyResult back(int code);
  KeyResult first(int code);
  KeyResult next(int code);
  KeyResult previous(int code);
  KeyResult up(int code);
  KeyResult down(int code);
  KeyResult left(int code);
  KeyResult right(int code);
  KeyResult home(int code);
  KeyResult end(int code);
  KeyResult letter(int code);

  Display& display_;
  HelpWindow window_;
  std::vector<ShownLink> links_;
  std::vector<Neighbours> neighbours_;
  int current_ = 0;
  bool back_empty_ = true;
  std::string target_;
};

}  // namespace quillard::screen::help
