#include "screen/help_viewer.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/cell_buffer.h"
#include "platform/colour.h"
#include "platform/keys.h"
#include "screen/system_box.h"

namespace quillard::screen {

namespace {

namespace key = platform::key;
using platform::kScreenColumns;
using platform::kScreenRows;

// The message box: 3 rows by 40 columns at row 9, column 20, white on red.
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
  const std::uint8_t colour = platform::attr::kWhiteOnRed;
  draw_system_box(display_, kMessageRow, kMessageCol, kMessageRows, kMessageCols, colour);
  put_centred(display_, kMessageRow + 1, kMessageCol + 1, kMessageCol + kMessageCols - 2, text, colour);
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

void HelpViewer::draw(const HelpWindow& window, const platform::CellBuffer& beneath, const Area& area) {
  display_.cells() = beneath;
  HelpPlace place = place_help_window(window, area);
  for (int r = 1; r <= window.height; ++r) {
    int row = place.top + r - 1;
    if (row > kScreenRows) break;
    for (int c = 1; c <= window.width; ++c) {
      int col = place.left + c - 1;
      if (col > kScreenColumns) break;
      const HelpCell& cell = window.cell(r, c);
      if ((cell.mask & kMaskSeeThrough) != 0 && (cell.ch == ' ' || cell.ch == 0)) {
        // The screen's character shows through; its colour too unless the window gives its own.
        if ((cell.mask & kMaskOwnColour) != 0) display_.cells().at(row, col).attr = display_.map(cell.attr);
        continue;
      }
      display_.put(row, col, cell.ch, cell.attr);
    }
  }

  links_.clear();
  if (window.has_placed_links()) {
    for (const HelpLink& link : window.links) {
      ShownLink s;
      s.row = place.top + link.row - 1;
      s.col = place.left + link.col - 1;
      if (s.row > kScreenRows || s.col > kScreenColumns) continue;  // a link off the screen cannot be reached
      s.length = std::min(link.length, kScreenColumns - s.col + 1);
      s.target = link.target;
      for (int i = 0; i < s.length; ++i)
        s.colours.push_back(display_.cells().at(s.row, s.col + i).attr);
      s.letter = link.letter;
      if (s.letter == ' ') {
        for (int i = 0; i < s.length; ++i) {
          std::uint8_t ch = display_.cells().at(s.row, s.col + i).ch;
          if (ch != ' ' && ch != 0) {
            s.letter = ch;
            break;
          }
        }
      }
      s.letter = upper(s.letter);
      std::uint8_t normal = s.colours.front();
      std::uint8_t high = (link.colour_mode & kLinkColourAsGiven) != 0 ? display_.map(link.highlight)
                                                                       : platform::reverse(normal);
      if (high == normal) high = platform::reverse(normal);
      if (high == normal) high = static_cast<std::uint8_t>(normal ^ platform::kBrightBit);
      s.highlight = high;
      links_.push_back(std::move(s));
    }
  }
  std::vector<ItemPlace> places;
  for (const ShownLink& s : links_)
    places.push_back(ItemPlace{s.row, s.col, s.length});
  // Up and down wrap round to the farthest link; left and right are handled when a key finds none.
  neighbours_ = work_out_neighbours(places, true);
  std::vector<Neighbours> straight = work_out_neighbours(places, false);
  for (std::size_t i = 0; i < neighbours_.size(); ++i) {
    neighbours_[i].left = straight[i].left;
    neighbours_[i].right = straight[i].right;
  }
  current_ = 0;
  if (std::optional<int> last = last_link(window.name); last && *last < static_cast<int>(links_.size()))
    current_ = *last;
}

void HelpViewer::mark(int link, bool highlighted) {
  if (link < 0 || link >= static_cast<int>(links_.size())) return;
  const ShownLink& s = links_[static_cast<std::size_t>(link)];
  for (int i = 0; i < s.length; ++i)
    display_.cells().at(s.row, s.col + i).attr =
        highlighted ? s.highlight : s.colours[static_cast<std::size_t>(i)];
}

HelpViewer::Step HelpViewer::run_keys(const HelpWindow& window, const HelpKeyReader& read_key,
                                      bool back_empty, std::string& target) {
  const bool placed = !links_.empty();
  const int count = static_cast<int>(links_.size());
  auto move_to = [&](int link) {
    if (link < 0 || link == current_) return;
    mark(current_, false);
    current_ = link;
  };
  // Left or right without a neighbour: the farthest link the other way, the nearest row between equals.
  auto farthest = [&](bool rightwards) {
    const ShownLink& me = links_[static_cast<std::size_t>(current_)];
    int best = -1;
    for (int j = 0; j < count; ++j) {
      const ShownLink& it = links_[static_cast<std::size_t>(j)];
      if (j == current_ || (rightwards ? it.col <= me.col : it.col >= me.col)) continue;
      if (best < 0) {
        best = j;
        continue;
      }
      const ShownLink& b = links_[static_cast<std::size_t>(best)];
      bool further = rightwards ? it.col > b.col : it.col < b.col;
      if (further || (it.col == b.col && std::abs(it.row - me.row) < std::abs(b.row - me.row))) best = j;
    }
    return best;
  };

  for (;;) {
    if (placed) mark(current_, true);
    int k = read_key();
    if (k == key::kEsc || k == key::kCtrlEsc || k == key::kCtrlQ) return Step::kLeave;
    if (k == key::kEnter || k == key::kCtrlEnter || k == key::kPgDn) {
      if (window.links.empty()) return Step::kLeave;
      if (placed) {
        last_link_[window.name] = current_;
        target = links_[static_cast<std::size_t>(current_)].target;
      } else if (window.plain_link) {
        target = window.links.front().target;
      } else {
        continue;  // a window whose only links lie off the screen
      }
      return Step::kFollow;
    }
    if (k == key::kPgUp) {
      if (back_empty) continue;
      return Step::kBack;
    }
    if (k == key::kF1 || k == key::kShiftF1) {
      if (!back_empty) return Step::kFirst;
      display_.beep();
      continue;
    }
    if (is_function_key(k)) {
      display_.beep();
      continue;
    }
    if (!placed) continue;
    const Neighbours& n = neighbours_[static_cast<std::size_t>(current_)];
    switch (k) {
      case key::kTab:
        move_to((current_ + 1) % count);
        break;
      case key::kShiftTab:
        move_to((current_ + count - 1) % count);
        break;
      case key::kUp:
        move_to(n.up);
        break;
      case key::kDown:
        move_to(n.down);
        break;
      case key::kLeft:
        move_to(n.left != Neighbours::kNoNeighbour ? n.left : farthest(true));
        break;
      case key::kRight:
        move_to(n.right != Neighbours::kNoNeighbour ? n.right : farthest(false));
        break;
      case key::kHome:
        move_to(0);
        break;
      case key::kEnd:
        move_to(count - 1);
        break;
      default:
        if (key::is_character(k)) {
          std::uint8_t letter = upper(static_cast<std::uint8_t>(k));
          int found = -1;
          for (int step = 1; step <= count; ++step) {
            int j = (current_ + step) % count;
            if (links_[static_cast<std::size_t>(j)].letter == letter) {
              found = j;
              break;
            }
          }
          if (found < 0)
            display_.beep();
          else
            move_to(found);
        } else {
          display_.beep();
        }
        break;
    }
  }
}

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

  std::vector<std::string> back;
  std::vector<std::string> back_before;  // the back list before the last step, for a step that leads nowhere
  std::string current = first;
  std::optional<HelpWindow> shown;  // the window on the screen, to stay on when a step leads nowhere
  bool went_back = false;
  for (;;) {
    HelpWindow window;
    HelpFile::Read r = file_->read_window(fs_, current, window);
    if (r == HelpFile::Read::kCannotOpen) {
      message(kHelpFileCannotBeFound, read_key);
      break;
    }
    if (r != HelpFile::Read::kOk) {
      if (current == kReturnWindow && r == HelpFile::Read::kNoWindow) break;
      message(kNoHelpForTopic, read_key);
      if (!shown) break;
      // Stay on the window shown. A link that led nowhere is not kept on the back list; a window of the back
      // list that is gone is dropped from it, so that the next PgUp goes on past it.
      if (!went_back) back = back_before;
      window = *shown;
    } else {
      draw(window, beneath, area);
    }
    shown = window;

    std::string target;
    Step step = run_keys(window, read_key, back.empty(), target);
    if (step == Step::kLeave) break;
    back_before = back;
    went_back = step == Step::kBack;
    if (step == Step::kFollow) {
      back.push_back(window.name);
      if (back.size() > kBackListLimit) back.erase(back.begin());
      current = target;
    } else if (step == Step::kBack) {
      current = back.back();
      back.pop_back();
    } else {  // the help key again: back to the window first asked for
      back.clear();
      current = first;
    }
  }
  display_.cells() = beneath;
  display_.console().set_cursor(cursor);
}

}  // namespace quillard::screen
