#pragma once

// The field editors: one per field kind, behind one interface. Field entry (screen/ui.h) hands the field it
// reaches to the editor of its kind with an EditContext; the editor reads its keys through the Ui (which has
// already applied the help key, the end keys and pass-through), and returns the direction in which the field
// was left. What the editor produced (the text typed, the item chosen) is left in the context for field
// entry to store.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/neighbours.h"
#include "screen/screen_def.h"
#include "screen/ui.h"

namespace quillard::screen {

// A choice item as the editor sees it: where it stands on the screen and how it looks.
struct ItemView {
  int row = 1;
  int col = 1;
  std::string text;
  std::uint8_t colour = 0;
  std::uint8_t selected = 0;
  std::string_view help;
  std::string_view message;
  int hot = ' ';  // the hot character, upper case
  Neighbours neighbours;
};

// What field entry gives an editor, and what the editor gives back.
struct EditContext {
  EditContext(Ui& ui_, Display& display_) : ui(ui_), display(display_) {}

  Ui& ui;
  Display& display;

  // Where the field stands (screen row and column of its first cell) and its display width.
  int row = 1;
  int col = 1;
  int width = 1;
  std::uint8_t colour = 0;    // the field's colour
  std::uint8_t selected = 0;  // its colour while edited
  const values::Picture* picture = nullptr;
  values::VarRef var;
  EntryOptions options;
  values::Value value;  // what the field shows when editing starts (the screen's copy)

  // Choice fields: the items, in list order, and the field's options.
  std::vector<ItemView> items;
  bool wrap = false;
  bool choose_on_letter = false;
  std::string_view field_help;

  // Selection bars: the repeat group's shape, the bar's rows, and its colour (none: each cell reversed).
  int down = 1;
  int across = 1;
  int row_step = 1;
  int col_step = 0;
  int bar_rows = 1;
  bool bar_colour_given = false;
  std::uint8_t bar_colour = 0;

  // Text areas: rows and columns of the area.
  int rows = 1;
  int cols = 1;

  // The result of a forward return.
  enum class Result {
    kStore,     // `text` is the field's new value: the screen's copy and the variable
    kCopyOnly,  // an end key completed the field: `text` is kept as the screen's copy only
    kNothing,   // nothing to store (nothing chosen, a pause, a bar that stored its own position)
  };
  Result result = Result::kNothing;
  std::string text;
  // The value itself, when the editor works it out (a picture entry field); otherwise `text` is read back
  // through the picture.
  std::optional<values::Value> value_out;
};

class Editor {
 public:
  virtual ~Editor() = default;
  virtual Direction edit(EditContext& ctx) = 0;
};

// A text entry field: one line of text, scrolled horizontally within its display width.
class TextEditor final : public Editor {
 public:
  Direction edit(EditContext& ctx) override;
};

// A picture entry field: digits typed into the digit positions of a numeric, date, time or pattern picture,
// in place or from the right.
class PictureEditor final : public Editor {
 public:
  Direction edit(EditContext& ctx) override;
};

// A text area: lines of text edited in place, with word wrap under left-justify.
class TextAreaEditor final : public Editor {
 public:
  Direction edit(EditContext& ctx) override;
};

// A pause field: shows its text and waits for one key.
class PauseEditor final : public Editor {
 public:
  Direction edit(EditContext& ctx) override;
};

// A choice field: the highlight moves among its items.
class ChoiceEditor final : public Editor {
 public:
  Direction edit(EditContext& ctx) override;
};

// A selection bar over the rows of a repeat group.
class BarEditor final : public Editor {
 public:
  Direction edit(EditContext& ctx) override;
};

// Helpers the editors share.
namespace edit {
// The cursor shape for the editing mode (a number edited as text in overwrite mode: nearly the whole cell).
void show_cursor(EditContext& ctx, int row, int col, bool numeric_text = false);
char upper(char c);
char lower(char c);
bool is_letter(char c);
}  // namespace edit

}  // namespace quillard::screen
