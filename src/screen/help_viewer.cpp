#include "screen/help_viewer.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/cell_buffer.h"
#include "platform/keys.h"
#include "screen/help_page.h"
#include "screen/system_box.h"

namespace quillard::screen {

namespace {

namespace key = platform::key;
using platform::kScreenColumns;
using platform::kScreenRows;

// The message box: 3 rows by 40 columns at row 9, column 20.
constexpr int kMessageRow = 9;
constexpr int kMessageCol = 20;
constexpr int kMessageRows = 3;
constexpr int kMessageCols = 40;

bool is_blank(std::string_view name) {
  return name.find_first_not_of(' ') == std::string_view::npos;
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
  draw_system_box(display_, kMessageRow, kMessageCol, kMessageRows, kMessageCols, kSystemBoxColour);
  put_centred(display_, kMessageRow + 1, kMessageCol + 1, kMessageCol + kMessageCols - 2, text,
              kSystemBoxColour);
  display_.beep();
  for (;;) {
    int k = read_key();
    if (k == key::kEsc || k == key::kCtrlEsc || k == key::kCtrlQ || k == key::kEnter ||
        k == key::kCtrlEnter || k == key::kPgDn)
      break;
    if (help::is_function_key(k)) display_.beep();
  }
  display_.cells() = saved;
}

namespace {

using help::Step;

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
  std::optional<help::Page> page;  // the window on the screen, stayed on when a step leads nowhere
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
