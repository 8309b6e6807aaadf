#include "screen/help_viewer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/cell_buffer.h"
#include "platform/colour.h"
#include "platform/keys.h"
#include "screen/key_table.h"
#include "screen/neighbours.h"
#include "screen/system_box.h"

namespace quillard::screen {

namespace {

namespace key = platform::key;
using platform::kScreenColumns;
using platform::kScreenRows;

// The help viewer's colours.
struct HelpViewerColours {
  std::uint8_t message = platform::attr::kWhiteOnRed;  // the box of the three messages
};
constexpr HelpViewerColours kColours;

// The message box: 3 rows by 40 columns at row 9, column 20.
constexpr int kMessageRow = 9;
constexpr int kMessageCol = 20;
constexpr int kMessageRows = 3;
constexpr int kMessageCols = 40;

bool is_function_key(int code) {
  auto in = [code](int first) { return code >= first && code < first + 12; };
  return in(key::kF1) || in(key::kShiftF1) || in(key::kCtrlF1) || in(key::kAltF1);
}

bool is_blank(std::string_view name) {
  return name.find_first_not_of(' ') == std::string_view::npos;
}

std::uint8_t upper(std::uint8_t c) {
  return c < 128 ? static_cast<std::uint8_t>(std::toupper(c)) : c;
}

// A row or column of the current area that is missing or off the screen counts as 1.
int area_value(int v, int most) {
  return v < 1 || v > most ? 1 : v;
}

}  // namespace

HelpPlace place_help_window(const HelpWindow& window, const Area& area) {
  HelpPlace p;
  if (window.fixed) {
    p.top = std::clamp(window.top, 1, kScreenRows);
    p.left = std::clamp(window.left, 1, kScreenColumns);
    return p;
  }
  int row = area_value(area.row, kScreenRows);
  int col = area_value(area.col, kScreenColumns);
  int h = window.height;
  int w = window.width;
  if (col + area.cols + w - 1 <= kScreenColumns) {
    p.left = col + area.cols;
  } else if (col - w >= 1) {
    p.left = col - w;
  } else {
    p.left = 41 - w / 2;
  }
  if (row + h < 26) {
    p.top = row + 1;
  } else if (row - h >= 1) {
    p.top = row - h;
  } else {
    p.top = 13 - h / 2;
  }
  p.top = std::clamp(p.top, 1, kScreenRows);
  p.left = std::clamp(p.left, 1, kScreenColumns);
  return p;
}

HelpViewer::HelpViewer(Display& display, platform::FileSystem& fs, HelpSearch search)
    : display_(display), fs_(fs), search_(std::move(search)) {}

void HelpViewer::set_help_file(std::string_view file) {
  file_name_ = std::string(file);
  file_.reset();
}

void HelpViewer::install(Ui& ui) {
  ui.set_help_hook([this](std::string_view window) { show(window, display_.current_area()); });
}

std::optional<int> HelpViewer::last_link(std::string_view name) const {
  auto it = last_link_.find(help_window_name(name));
  if (it == last_link_.end()) return std::nullopt;
  return it->second;
}

bool HelpViewer::ready() {
  if (file_) return true;
  if (file_name_.empty()) return false;
  for (const std::string& path : search_.candidates(file_name_)) {
    HelpFile f;
    HelpFile::Status s = f.load(fs_, path);
    if (s == HelpFile::Status::kNotFound) continue;
    if (s == HelpFile::Status::kOk) file_ = std::move(f);
    break;  // the first file found is the help file, whether or not it is one
  }
  return file_.has_value();
}

void HelpViewer::message(std::string_view text, const HelpKeyReader& read_key) {
  platform::CellBuffer saved = display_.cells();
  draw_system_box(display_, kMessageRow, kMessageCol, kMessageRows, kMessageCols, kColours.message);
  put_centred(display_, kMessageRow + 1, kMessageCol + 1, kMessageCol + kMessageCols - 2, text,
              kColours.message);
  display_.beep();
  for (;;) {
    int k = read_key();
    if (k == key::kEsc || k == key::kCtrlEsc || k == key::kCtrlQ || k == key::kEnter ||
        k == key::kCtrlEnter || k == key::kPgDn)
      break;
    if (is_function_key(k)) display_.beep();
  }
  display_.cells() = saved;
}

namespace {

// What a key of a help window leads to: the window left, a link followed, back along the back list, or back
// to the window first asked for.
enum class Step { kLeave, kFollow, kBack, kFirst };
// What a key handler says: nothing (the window stays), or the step.
using KeyResult = std::optional<Step>;
constexpr KeyResult kStay = std::nullopt;

// A placed link as it stands on the screen.
struct ShownLink {
  int row, col, length;
  std::uint8_t letter;
  std::uint8_t highlight;
  std::vector<std::uint8_t> colours;  // the colours found under it
  std::string target;
};

// The window's characters and colours at its place; see-through cells show the screen beneath.
void draw_picture(Display& display, const HelpWindow& window, HelpPlace place) {
  for (int r = 1; r <= window.height; ++r) {
    int row = place.top + r - 1;
    if (row > kScreenRows) break;
    for (int c = 1; c <= window.width; ++c) {
      int col = place.left + c - 1;
      if (col > kScreenColumns) break;
      const HelpCell& cell = window.cell(r, c);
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
  for (int i = 0; i < s.length; ++i)
    s.colours.push_back(display.cells().at(s.row, s.col + i).attr);
  s.letter = link.letter;
  for (int i = 0; s.letter == ' ' && i < s.length; ++i) {
    std::uint8_t ch = display.cells().at(s.row, s.col + i).ch;
    if (ch != ' ' && ch != 0) s.letter = ch;
  }
  s.letter = upper(s.letter);
  std::uint8_t normal = s.colours.front();
  std::uint8_t high =
      (link.colour_mode & kLinkColourAsGiven) != 0 ? display.map(link.highlight) : platform::reverse(normal);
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
  std::vector<Neighbours> neighbours = work_out_neighbours(places, true);
  std::vector<Neighbours> straight = work_out_neighbours(places, false);
  for (std::size_t i = 0; i < neighbours.size(); ++i) {
    neighbours[i].left = straight[i].left;
    neighbours[i].right = straight[i].right;
  }
  return neighbours;
}

// A help window on the screen while its keys are read: its links, the one highlighted, and the step a key
// asks for. Acts on a key in a fixed order: the keys of every window (kKeys), the other function keys, then,
// with placed links only, the keys that move among them (kLinkKeys) and the selecting letters.
class HelpPage {
 public:
  // Draws `window` over `beneath` next to `area`; the highlight starts on link `last` when there is one.
  HelpPage(Display& display, HelpWindow window, const platform::CellBuffer& beneath, const Area& area,
           std::optional<int> last);

  // Reads keys until one asks for a step; `back_empty` when the back list holds no window.
  Step run(const HelpKeyReader& read_key, bool back_empty);

  const std::string& name() const { return window_.name; }
  bool has_links() const { return !links_.empty(); }
  int current() const { return current_; }
  // The window a followed link names.
  const std::string& target() const { return target_; }

 private:
  static const edit::KeyBinding<HelpPage, KeyResult> kKeys[];
  static const edit::KeyBinding<HelpPage, KeyResult> kLinkKeys[];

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

const edit::KeyBinding<HelpPage, KeyResult> HelpPage::kKeys[] = {
    {key::kEsc, &HelpPage::leave},    {key::kCtrlEsc, &HelpPage::leave},    {key::kCtrlQ, &HelpPage::leave},
    {key::kEnter, &HelpPage::follow}, {key::kCtrlEnter, &HelpPage::follow}, {key::kPgDn, &HelpPage::follow},
    {key::kPgUp, &HelpPage::back},    {key::kF1, &HelpPage::first},         {key::kShiftF1, &HelpPage::first},
};

const edit::KeyBinding<HelpPage, KeyResult> HelpPage::kLinkKeys[] = {
    {key::kTab, &HelpPage::next},  {key::kShiftTab, &HelpPage::previous}, {key::kUp, &HelpPage::up},
    {key::kDown, &HelpPage::down}, {key::kLeft, &HelpPage::left},         {key::kRight, &HelpPage::right},
    {key::kHome, &HelpPage::home}, {key::kEnd, &HelpPage::end},
};

HelpPage::HelpPage(Display& display, HelpWindow window, const platform::CellBuffer& beneath, const Area& area,
                   std::optional<int> last)
    : display_(display), window_(std::move(window)) {
  display_.cells() = beneath;
  HelpPlace place = place_help_window(window_, area);
  draw_picture(display_, window_, place);
  if (window_.has_placed_links()) {
    for (const HelpLink& placed : window_.links)
      if (std::optional<ShownLink> s = show_link(display_, placed, place)) links_.push_back(std::move(*s));
  }
  neighbours_ = link_neighbours(links_);
  if (last && *last < static_cast<int>(links_.size())) current_ = *last;
}

Step HelpPage::run(const HelpKeyReader& read_key, bool back_empty) {
  back_empty_ = back_empty;
  for (;;) {
    if (has_links()) mark(current_, true);
    if (KeyResult step = on_key(read_key())) return *step;
  }
}

KeyResult HelpPage::on_key(int code) {
  if (auto handler = edit::handler_for(kKeys, code)) return (this->*handler)(code);
  if (is_function_key(code)) return beep();
  if (!has_links()) return kStay;  // without placed links other keys are ignored
  if (auto handler = edit::handler_for(kLinkKeys, code)) return (this->*handler)(code);
  return letter(code);
}

void HelpPage::mark(int i, bool highlighted) {
  if (i < 0 || i >= static_cast<int>(links_.size())) return;
  const ShownLink& s = link(i);
  for (int c = 0; c < s.length; ++c)
    display_.cells().at(s.row, s.col + c).attr =
        highlighted ? s.highlight : s.colours[static_cast<std::size_t>(c)];
}

KeyResult HelpPage::move_to(int i) {
  if (i < 0 || i == current_) return kStay;
  mark(current_, false);
  current_ = i;
  return kStay;
}

// Left or right without a neighbour: the farthest link the other way, the nearest row between equals.
int HelpPage::farthest(bool rightwards) const {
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
    if (further || (it.col == b.col && std::abs(it.row - me.row) < std::abs(b.row - me.row))) best = j;
  }
  return best;
}

KeyResult HelpPage::beep() {
  display_.beep();
  return kStay;
}

KeyResult HelpPage::leave(int) {
  return Step::kLeave;
}

// A window without links is left; one whose only links lie off the screen stays.
KeyResult HelpPage::follow(int) {
  if (window_.links.empty()) return Step::kLeave;
  if (has_links()) {
    target_ = link(current_).target;
  } else if (window_.plain_link) {
    target_ = window_.links.front().target;
  } else {
    return kStay;
  }
  return Step::kFollow;
}

KeyResult HelpPage::back(int) {
  if (back_empty_) return kStay;
  return Step::kBack;
}

KeyResult HelpPage::first(int) {
  if (back_empty_) return beep();
  return Step::kFirst;
}

KeyResult HelpPage::next(int) {
  return move_to((current_ + 1) % static_cast<int>(links_.size()));
}

KeyResult HelpPage::previous(int) {
  const int count = static_cast<int>(links_.size());
  return move_to((current_ + count - 1) % count);
}

KeyResult HelpPage::up(int) {
  return move_to(neighbours_[static_cast<std::size_t>(current_)].up);
}

KeyResult HelpPage::down(int) {
  return move_to(neighbours_[static_cast<std::size_t>(current_)].down);
}

KeyResult HelpPage::left(int) {
  int n = neighbours_[static_cast<std::size_t>(current_)].left;
  return move_to(n != Neighbours::kNoNeighbour ? n : farthest(true));
}

KeyResult HelpPage::right(int) {
  int n = neighbours_[static_cast<std::size_t>(current_)].right;
  return move_to(n != Neighbours::kNoNeighbour ? n : farthest(false));
}

KeyResult HelpPage::home(int) {
  return move_to(0);
}

KeyResult HelpPage::end(int) {
  return move_to(static_cast<int>(links_.size()) - 1);
}

// The next link after the highlighted one, going round, whose selecting letter is the character.
KeyResult HelpPage::letter(int code) {
  if (!key::is_character(code)) return beep();
  const std::uint8_t wanted = upper(static_cast<std::uint8_t>(code));
  const int count = static_cast<int>(links_.size());
  for (int step = 1; step <= count; ++step) {
    int j = (current_ + step) % count;
    if (link(j).letter == wanted) return move_to(j);
  }
  return beep();
}

// The windows left by following links since the help key was pressed, and the window after a step.
class BackList {
 public:
  explicit BackList(std::string first) : first_(std::move(first)) {}

  bool empty() const { return back_.empty(); }

  // The window that `step` from the window `from` leads to; the list as it was before is kept, for a step
  // that leads nowhere.
  std::string after(Step step, const std::string& from, const std::string& target) {
    before_ = back_;
    went_back_ = step == Step::kBack;
    if (step == Step::kFollow) {
      back_.push_back(from);
      if (back_.size() > HelpViewer::kBackListLimit) back_.erase(back_.begin());
      return target;
    }
    if (step == Step::kBack) {
      std::string previous = back_.back();
      back_.pop_back();
      return previous;
    }
    back_.clear();  // the help key again: back to the window first asked for
    return first_;
  }

  // The last step led nowhere. A link that led nowhere is not kept on the list; a window of the list that is
  // gone stays dropped from it, so that the next PgUp goes on past it.
  void led_nowhere() {
    if (!went_back_) back_ = before_;
  }

 private:
  std::string first_;
  std::vector<std::string> back_;
  std::vector<std::string> before_;
  bool went_back_ = false;
};

}  // namespace

void HelpViewer::show(std::string_view name, const Area& area, const HelpKeyReader& reader) {
  HelpKeyReader read_key = reader ? reader : HelpKeyReader([this] { return display_.read_key(); });
  const std::string first = help_window_name(name);
  if (is_blank(first) || first == kReturnWindow) return;
  if (!ready()) {
    message(kNoHelpAvailable, read_key);
    return;
  }
  const platform::CellBuffer beneath = display_.cells();
  const platform::CursorState cursor = display_.cursor();
  display_.hide_cursor();
  browse(first, area, beneath, read_key);
  display_.cells() = beneath;
  display_.console().set_cursor(cursor);
}

void HelpViewer::browse(const std::string& first, const Area& area, const platform::CellBuffer& beneath,
                        const HelpKeyReader& read_key) {
  BackList back(first);
  std::optional<HelpPage> page;  // the window on the screen, stayed on when a step leads nowhere
  std::string current = first;
  for (;;) {
    HelpWindow window;
    HelpFile::Read r = file_->read_window(fs_, current, window);
    if (r == HelpFile::Read::kOk) {
      page.emplace(display_, std::move(window), beneath, area, last_link(current));
    } else if (r == HelpFile::Read::kCannotOpen) {
      message(kHelpFileCannotBeFound, read_key);
      return;
    } else if (current == kReturnWindow && r == HelpFile::Read::kNoWindow) {
      return;
    } else {
      message(kNoHelpForTopic, read_key);
      if (!page) return;
      back.led_nowhere();
    }

    Step step = page->run(read_key, back.empty());
    if (step == Step::kLeave) return;
    if (step == Step::kFollow && page->has_links()) last_link_[page->name()] = page->current();
    current = back.after(step, page->name(), page->target());
  }
}

}  // namespace quillard::screen
