/*
 * Shows one help window and turns key presses into a step for the caller: leave, follow a link, go
 * back or go to the first window. The constructor copies the screen beneath, draws the picture
 * over it, then reads the drawn cells to find each link's letter and colours; that order cannot be
 * changed. run() highlights the current link, reads a key and passes it to on_key, until a handler
 * returns a step instead of kStay. The link handlers share current_, an index into links_ and
 * neighbours_, which run in the same order.
 */
#include "screen/help_page.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

#include "platform/colour.h"
#include "platform/keys.h"

namespace quillard::screen::help {

namespace {

namespace key = platform::key;
using platform::kScreenColumns;
using platform::kScreenRows;

// An empty result keeps run() in its loop; a Step ends it.
constexpr KeyResult kStay = std::nullopt;

// Characters from 128 up are left alone, so the result does not depend on the locale's idea of
// them.
std::uint8_t upper(std::uint8_t c) {
  return c < 128 ? static_cast<std::uint8_t>(std::toupper(c)) : c;
}

// The window's characters and colours at its place; see-through cells show the screen beneath.
void draw_picture(Display& display, const HelpWindow& window, HelpPlace place) {
  for (int r = 1; r <= window.height; ++r) {
    int row = place.top + r - 1;
    if (row > kScreenRows) break;
    for (int c = 1; c <= window.width; ++c) {
      int col = place.left + c - 1;
      if (col > kScreenColumns) break;
      const HelpCell& cell = window.cell(r, c);
      // The bit alone is not enough: a cell with a visible character is drawn even when it is
      // marked see-through.
      if ((cell.mask & kMaskSeeThrough) != 0 && (cell.ch == ' ' || cell.ch == 0)) {
        // The screen's character shows through; its colour too unless the window gives its own.
        if ((cell.mask & kMaskOwnColour) != 0) display.cells().at(row, col).attr = display.map(cell.attr);
        continue;
      }
      display.put(row, col, cell.ch, cell.attr);
    }
  }
}

// A placed link over the drawn window: its place made absolute, its letter and colours taken from what the
// screen shows there. nullopt for a link off the screen, which cannot be reached.
std::optional<ShownLink> show_link(const Display& display, const HelpLink& link, HelpPlace place) {
  ShownLink s;
  s.row = place.top + link.row - 1;
  s.col = place.left + link.col - 1;
  if (s.row > kScreenRows || s.col > kScreenColumns) return std::nullopt;
  s.length = std::min(link.length, kScreenColumns - s.col + 1);
  s.target = link.target;
  // The colours are kept cell by cell because a link may span several; mark() needs them to undo
  // the highlight.
  for (int i = 0; i < s.length; ++i)
    s.colours.push_back(display.cells().at(s.row, s.col + i).attr);
  s.letter = link.letter;
  for (int i = 0; s.letter == ' ' && i < s.length; ++i) {
    std::uint8_t ch = display.cells().at(s.row, s.col + i).ch;
    if (ch != ' ' && ch != 0) s.letter = ch;
  }
  s.letter = upper(s.letter);
  // The first cell's colour decides the highlight for the whole link. The length is at least 1
  // here, so there is a first cell.
  std::uint8_t normal = s.colours.front();
  std::uint8_t high =
      (link.colour_mode & kLinkColourAsGiven) != 0 ? display.map(link.highlight) : platform::reverse(normal);
  // The highlight must differ from the normal colour or the current link could not be seen. A
  // given colour equal to it is replaced by the reverse, and where the reverse is the same colour
  // again, the bright bit is flipped.
  if (high == normal) high = platform::reverse(normal);
  if (high == normal) high = static_cast<std::uint8_t>(normal ^ platform::kBrightBit);
  s.highlight = high;
  return s;
}

// Up and down wrap round to the farthest link; left and right are handled when a key finds none.
std::vector<Neighbours> link_neighbours(const std::vector<ShownLink>& links) {
  std::vector<ItemPlace> places;
  for (const ShownLink& s : links)
    places.push_back(ItemPlace{s.row, s.col, s.length});
  // Computed twice: with wrapping for up and down, without it for left and right, so that a
  // missing neighbour stays visible to left() and right(), which then choose a link with
  // farthest().
  std::vector<Neighbours> neighbours = work_out_neighbours(places, true);
  std::vector<Neighbours> straight = work_out_neighbours(places, false);
  for (std::size_t i = 0; i < neighbours.size(); ++i) {
    neighbours[i].left = straight[i].left;
    neighbours[i].right = straight[i].right;
  }
  return neighbours;
}

}  // namespace

bool is_function_key(int code) {
  // Counts on the twelve keys of a group having consecutive codes.
  auto in = [code](int first) { return code >= first && code < first + 12; };
  return in(key::kF1) || in(key::kShiftF1) || in(key::kCtrlF1) || in(key::kAltF1);
}

// These work with or without links on the page, so their handlers must not assume a current link.
const edit::KeyBinding<Page, KeyResult> Page::kKeys[] = {
    {key::kEsc, &Page::leave},    {key::kCtrlEsc, &Page::leave},    {key::kCtrlQ, &Page::leave},
    {key::kEnter, &Page::follow}, {key::kCtrlEnter, &Page::follow}, {key::kPgDn, &Page::follow},
    {key::kPgUp, &Page::back},    {key::kF1, &Page::first},         {key::kShiftF1, &Page::first},
};

// Looked up only when there are links, so these handlers may index with current_ and divide by the
// number of links.
const edit::KeyBinding<Page, KeyResult> Page::kLinkKeys[] = {
    {key::kTab, &Page::next},  {key::kShiftTab, &Page::previous}, {key::kUp, &Page::up},
    {key::kDown, &Page::down}, {key::kLeft, &Page::left},         {key::kRight, &Page::right},
    {key::kHome, &Page::home}, {key::kEnd, &Page::end},
};

Page::Page(Display& display, HelpWindow window, const platform::CellBuffer& beneath, const Area& area,
           std::optional<int> last)
    : display_(display), window_(std::move(window)) {
  // Starting from the saved screen removes the previous page and gives see-through cells the right
  // background.
  display_.cells() = beneath;
  HelpPlace place = place_help_window(window_, area);
  draw_picture(display_, window_, place);
  if (window_.has_placed_links()) {
    for (const HelpLink& placed : window_.links)
      if (std::optional<ShownLink> s = show_link(display_, placed, place)) links_.push_back(std::move(*s));
  }
  neighbours_ = link_neighbours(links_);
  // `last` counts links on the screen, not those in the file. A number past the end is ignored.
  if (last && *last < static_cast<int>(links_.size())) current_ = *last;
}

Step Page::run(const HelpKeyReader& read_key, bool back_empty) {
  back_empty_ = back_empty;
  for (;;) {
    // Marked on each turn, because move_to only removes the old highlight and leaves the new one
    // to this line.
    if (has_links()) mark(current_, true);
    if (KeyResult step = on_key(read_key())) return *step;
  }
}

// The order matters: F1 and Shift-F1 are found in kKeys before the function key test, which makes
// the remaining ones beep even on a page without links.
KeyResult Page::on_key(int code) {
  if (auto handler = edit::handler_for(kKeys, code)) return (this->*handler)(code);
  if (is_function_key(code)) return beep();
  if (!has_links()) return kStay;  // without placed links other keys are ignored
  if (auto handler = edit::handler_for(kLinkKeys, code)) return (this->*handler)(code);
  return letter(code);
}

void Page::mark(int i, bool highlighted) {
  if (i < 0 || i >= static_cast<int>(links_.size())) return;
  const ShownLink& s = link(i);
  for (int c = 0; c < s.length; ++c)
    display_.cells().at(s.row, s.col + c).attr =
        highlighted ? s.highlight : s.colours[static_cast<std::size_t>(c)];
}

KeyResult Page::move_to(int i) {
  // A negative index means no link that way; the highlight then stays where it is.
  if (i < 0 || i == current_) return kStay;
  mark(current_, false);
  current_ = i;
  return kStay;
}

// Left or right without a neighbour: the farthest link the other way, the nearest row between equals.
int Page::farthest(bool rightwards) const {
  const ShownLink& me = link(current_);
  int best = -1;
  for (int j = 0; j < static_cast<int>(links_.size()); ++j) {
    const ShownLink& it = link(j);
    if (j == current_ || (rightwards ? it.col <= me.col : it.col >= me.col)) continue;
    if (best < 0) {
      best = j;
      continue;
    }
    const ShownLink& b = link(best);
    bool further = rightwards ? it.col > b.col : it.col < b.col;
    // The comparison is strict, so between links equally near in row the earlier one wins.
    if (further || (it.col == b.col && std::abs(it.row - me.row) < std::abs(b.row - me.row))) best = j;
  }
  return best;
}

KeyResult Page::beep() {
  display_.beep();
  return kStay;
}

KeyResult Page::leave(int) {
  return Step::kLeave;
}

// A window without links is left; one whose only links lie off the screen stays.
KeyResult Page::follow(int) {
  // Tests the window's own list, not links_, which leaves out links that lie off the screen.
  if (window_.links.empty()) return Step::kLeave;
  if (has_links()) {
    target_ = link(current_).target;
  } else if (window_.plain_link) {
    // A plain link is never added to links_, so its target is taken from the window.
    target_ = window_.links.front().target;
  } else {
    return kStay;
  }
  return Step::kFollow;
}

// With nothing to go back to, this key is silently ignored, whereas first() beeps.
KeyResult Page::back(int) {
  if (back_empty_) return kStay;
  return Step::kBack;
}

KeyResult Page::first(int) {
  if (back_empty_) return beep();
  return Step::kFirst;
}

KeyResult Page::next(int) {
  return move_to((current_ + 1) % static_cast<int>(links_.size()));
}

KeyResult Page::previous(int) {
  const int count = static_cast<int>(links_.size());
  // The count is added first because % of a negative number is negative in C++: from link 0 of 3,
  // (0 + 3 - 1) % 3 gives 2.
  return move_to((current_ + count - 1) % count);
}

KeyResult Page::up(int) {
  return move_to(neighbours_[static_cast<std::size_t>(current_)].up);
}

KeyResult Page::down(int) {
  return move_to(neighbours_[static_cast<std::size_t>(current_)].down);
}

KeyResult Page::left(int) {
  int n = neighbours_[static_cast<std::size_t>(current_)].left;
  // The search runs to the right, so that going left past the edge comes round to the other side.
  return move_to(n != Neighbours::kNoNeighbour ? n : farthest(true));
}

KeyResult Page::right(int) {
  int n = neighbours_[static_cast<std::size_t>(current_)].right;
  return move_to(n != Neighbours::kNoNeighbour ? n : farthest(false));
}

KeyResult Page::home(int) {
  // Link 0 is the first on the screen in file order, which need not be the topmost.
  return move_to(0);
}

KeyResult Page::end(int) {
  return move_to(static_cast<int>(links_.size()) - 1);
}

// The next link after the highlighted one, going round, whose selecting letter is the character.
KeyResult Page::letter(int code) {
  // Key codes that are not characters must be turned away before the cast to one byte, which could
  // make them look like a letter.
  if (!key::is_character(code)) return beep();
  const std::uint8_t wanted = upper(static_cast<std::uint8_t>(code));
  const int count = static_cast<int>(links_.size());
  // With 3 links and link 1 current, the order is 2, 0, 1. The current link comes last, so its own
  // letter finds it again and no beep sounds; repeating a shared letter steps through its links.
  for (int step = 1; step <= count; ++step) {
    int j = (current_ + step) % count;
    if (link(j).letter == wanted) return move_to(j);
  }
  return beep();
}

}  // namespace quillard::screen::help
