#include <algorithm>

#include "platform/keys.h"
#include "screen/editors.h"
#include "screen/key_table.h"
#include "values/text.h"

namespace quillard::screen {

namespace key = platform::key;

namespace {

constexpr int kTabStop = 10;

// Word wrap: every line but the last whose last cell is taken and which holds a blank has the word cut by
// the line end moved to the start of the next line (blanks are inserted at its last blank, the rest of the
// text moving along), as long as the text has blank cells left at its end. A cursor after that blank moves
// with the text.
void wrap_words(std::string& text, int cols, int& cursor) {
  const int total = static_cast<int>(text.size());
  const int lines = total / cols;
  for (int line = 0; line + 1 < lines; ++line) {
    int start = line * cols;
    int end = start + cols - 1;
    if (text[static_cast<std::size_t>(end)] == ' ') continue;
    int blank = -1;
    for (int i = end - 1; i >= start; --i) {
      if (text[static_cast<std::size_t>(i)] == ' ') {
        blank = i;
        break;
      }
    }
    if (blank < 0) continue;  // one word fills the line
    int moved = end - blank;
    std::size_t last = text.find_last_not_of(' ');
    int free_cells = last == std::string::npos ? total : total - 1 - static_cast<int>(last);
    if (free_cells < moved) return;
    text.insert(static_cast<std::size_t>(blank), static_cast<std::size_t>(moved), ' ');
    text.resize(static_cast<std::size_t>(total));
    if (cursor > blank) cursor = std::min(cursor + moved, total - 1);
  }
}

using edit::forward_if;
using edit::KeyBinding;
using edit::KeyHandler;
using edit::kGoOn;
using edit::Outcome;

// A text area while it is edited: its text in whole lines, the cursor (a position in the text) and the first
// line shown.
class AreaEntry {
 public:
  explicit AreaEntry(EditContext& ctx)
      : ctx_(ctx),
        cols_(std::max(1, ctx.cols)),
        length_(std::max(1, ctx.var.type().is_text() ? static_cast<int>(ctx.var.type().width)
                                                     : static_cast<int>(ctx.value.as_text().size()))),
        lines_((length_ + cols_ - 1) / cols_),
        total_(lines_ * cols_),
        shown_lines_(std::min(std::max(1, ctx.rows), lines_)),
        opt_(ctx.options),
        wraps_(opt_.left_justify && cols_ > 1),
        text_(ctx.value.as_text()) {
    text_.resize(static_cast<std::size_t>(total_), ' ');
    if (opt_.upper_case) {
      for (char& c : text_)
        c = edit::upper(c);
    }
    original_ = text_;
  }

  void draw();
  Outcome on_key(const FieldKey& k);

 private:
  static const KeyBinding<AreaEntry> kKeys[];

  int line() const { return cursor_ / cols_; }
  int col() const { return cursor_ % cols_; }
  char& at(int pos) { return text_[static_cast<std::size_t>(pos)]; }
  bool complete();
  bool type(char c);
  Outcome refuse() {
    ctx_.ui.beep();
    return kGoOn;
  }

  // Typing.
  Outcome completing_key(const FieldKey& k);
  Outcome type_key(int code);
  // Movement.
  Outcome right(int code);
  Outcome left(int code);
  Outcome down(int code);
  Outcome up(int code);
  Outcome enter(int code);
  Outcome home(int code);
  Outcome end(int code);
  Outcome page_up(int code);
  Outcome page_down(int code);
  Outcome first_line(int code);
  Outcome last_line(int code);
  Outcome line_start(int code);
  Outcome word_left(int code);
  Outcome word_right(int code);
  Outcome tab(int code);
  Outcome back_tab(int code);
  // Editing.
  Outcome backspace(int code);
  Outcome del(int code);
  Outcome open_blank(int code);
  Outcome clear_to_end(int code);
  Outcome switch_case(int code);
  Outcome toggle_insert(int code);
  Outcome esc(int code);

  EditContext& ctx_;
  const int cols_;
  const int length_;  // of the variable
  const int lines_;
  const int total_;  // the cells of all lines
  const int shown_lines_;
  const EntryOptions& opt_;
  const bool wraps_;
  std::string text_;
  std::string original_;
  int cursor_ = 0;
  int top_ = 0;  // the first line shown
  bool typed_ = false;
};

const KeyBinding<AreaEntry> AreaEntry::kKeys[] = {
    {key::kRight, &AreaEntry::right},
    {key::kLeft, &AreaEntry::left},
    {key::kDown, &AreaEntry::down},
    {key::kUp, &AreaEntry::up},
    {key::kEnter, &AreaEntry::enter},
    {key::kHome, &AreaEntry::home},
    {key::kEnd, &AreaEntry::end},
    {key::kPgUp, &AreaEntry::page_up},
    {key::kPgDn, &AreaEntry::page_down},
    {key::kCtrlPgUp, &AreaEntry::first_line},
    {key::kCtrlPgDn, &AreaEntry::last_line},
    {key::kCtrlLeft, &AreaEntry::word_left},
    {key::kCtrlRight, &AreaEntry::word_right},
    {key::kTab, &AreaEntry::tab},
    {key::kShiftTab, &AreaEntry::back_tab},
    {key::kBackspace, &AreaEntry::backspace},
    {key::kDel, &AreaEntry::del},
    {key::kKeypadStar, &AreaEntry::open_blank},
    {key::kCtrlEnd, &AreaEntry::clear_to_end},
    {key::kCtrlHome, &AreaEntry::line_start},
    {key::kIns, &AreaEntry::toggle_insert},
    {key::kCtrlBackslash, &AreaEntry::switch_case},
    {key::kEsc, &AreaEntry::esc},
};

// The lines scrolled so that the cursor's line shows, and the cursor.
void AreaEntry::draw() {
  if (line() < top_) top_ = line();
  if (line() >= top_ + shown_lines_) top_ = line() - shown_lines_ + 1;
  for (int r = 0; r < shown_lines_; ++r) {
    for (int c = 0; c < cols_; ++c) {
      int pos = (top_ + r) * cols_ + c;
      ctx_.display.put(ctx_.row + r, ctx_.col + c, static_cast<std::uint8_t>(at(pos)), ctx_.selected);
    }
  }
  edit::show_cursor(ctx_, ctx_.row + line() - top_, ctx_.col + col());
}

// After every key but Del, left-justify wraps the words cut by a line end.
Outcome AreaEntry::on_key(const FieldKey& k) {
  if (k.completes) return completing_key(k);
  Outcome done;
  if (key::is_character(k.code) || k.code == key::kShiftKeypadPlus) {
    done = type_key(k.code);
  } else if (KeyHandler<AreaEntry> handler = edit::handler_for(kKeys, k.code)) {
    done = (this->*handler)(k.code);
  } else {
    ctx_.ui.beep();
  }
  if (done) return done;
  if (wraps_ && k.code != key::kDel) wrap_words(text_, cols_, cursor_);
  return kGoOn;
}

// An end key keeps the text as the screen's copy; pass-through completes as Enter does.
Outcome AreaEntry::completing_key(const FieldKey& k) {
  if (!k.pass) {
    ctx_.text = text_.substr(0, static_cast<std::size_t>(length_));
    ctx_.result = EditContext::Result::kCopyOnly;
    return Direction::kForward;
  }
  return forward_if(complete());
}

bool AreaEntry::complete() {
  if (opt_.required && values::all_blank(text_)) {
    ctx_.ui.flash(ctx_.row, ctx_.col, cols_, shown_lines_);
    ctx_.ui.stop_pass();
    return false;
  }
  ctx_.text = text_.substr(0, static_cast<std::size_t>(length_));
  ctx_.result = EditContext::Result::kStore;
  return true;
}

// Stores a character at the cursor; false when refused.
bool AreaEntry::type(char c) {
  if (opt_.upper_case) c = edit::upper(c);
  if (ctx_.ui.insert_mode()) {
    if (text_.back() != ' ') return false;
    text_.insert(static_cast<std::size_t>(cursor_), 1, c);
    text_.pop_back();
  } else {
    at(cursor_) = c;
  }
  typed_ = true;
  return true;
}

// A character typed, or Shift-Keypad-Plus: the character above the cursor (a blank on the first line).
Outcome AreaEntry::type_key(int code) {
  char c = static_cast<char>(code);
  if (code == key::kShiftKeypadPlus) c = line() == 0 ? ' ' : at(cursor_ - cols_);
  if (!type(c)) return refuse();
  return right(code);
}

// One cell on: past the last cell of the text the cursor stays on it with a beep, or with auto-advance the
// field completes.
Outcome AreaEntry::right(int) {
  if (cursor_ + 1 < total_) {
    ++cursor_;
    return kGoOn;
  }
  if (opt_.auto_advance) return forward_if(complete());
  return refuse();
}

Outcome AreaEntry::left(int) {
  if (cursor_ == 0) return refuse();
  --cursor_;
  return kGoOn;
}

// Down on the last line completes the field from its first column, and goes to that column otherwise.
Outcome AreaEntry::down(int) {
  if (line() + 1 < lines_) {
    cursor_ += cols_;
  } else if (col() == 0) {
    return forward_if(complete());
  } else {
    ctx_.ui.beep();
    cursor_ = line() * cols_;
  }
  return kGoOn;
}

Outcome AreaEntry::up(int) {
  if (line() == 0) return refuse();
  cursor_ -= cols_;
  return kGoOn;
}

// To the start of the next line; on the last line Enter completes the field from its first column.
Outcome AreaEntry::enter(int) {
  if (line() + 1 < lines_) {
    cursor_ = (line() + 1) * cols_;
  } else if (col() == 0) {
    return forward_if(complete());
  } else {
    cursor_ = line() * cols_;
  }
  return kGoOn;
}

// To the line's first character that is not blank, and from there (or from before it) to the line's start.
Outcome AreaEntry::home(int) {
  int first = 0;
  while (first < cols_ && at(line() * cols_ + first) == ' ')
    ++first;
  cursor_ = line() * cols_ + (first < col() ? first : 0);
  return kGoOn;
}

// After the line's last character that is not blank, and from there (or from after it) to the line's end.
Outcome AreaEntry::end(int) {
  int last = cols_ - 1;
  while (last >= 0 && at(line() * cols_ + last) == ' ')
    --last;
  bool blanks_follow = last < col();
  cursor_ = line() * cols_ + (blanks_follow ? cols_ - 1 : std::min(last + 1, cols_ - 1));
  return kGoOn;
}

Outcome AreaEntry::page_up(int) {
  if (line() == 0) return refuse();
  cursor_ = std::max(0, line() - shown_lines_) * cols_ + col();
  return kGoOn;
}

Outcome AreaEntry::page_down(int) {
  if (line() + 1 >= lines_) return refuse();
  cursor_ = std::min(lines_ - 1, line() + shown_lines_) * cols_ + col();
  return kGoOn;
}

Outcome AreaEntry::first_line(int) {
  cursor_ = col();
  return kGoOn;
}

Outcome AreaEntry::last_line(int) {
  cursor_ = (lines_ - 1) * cols_ + col();
  return kGoOn;
}

Outcome AreaEntry::line_start(int) {
  cursor_ = line() * cols_;
  return kGoOn;
}

// To the start of the word before the cursor.
Outcome AreaEntry::word_left(int) {
  int p = cursor_ - 1;
  while (p >= 0 && at(p) == ' ')
    --p;
  while (p > 0 && at(p - 1) != ' ')
    --p;
  if (p < 0) return refuse();
  cursor_ = p;
  return kGoOn;
}

// To the start of the next word.
Outcome AreaEntry::word_right(int) {
  int p = cursor_;
  while (p < total_ && at(p) != ' ')
    ++p;
  while (p < total_ && at(p) == ' ')
    ++p;
  if (p >= total_) return refuse();
  cursor_ = p;
  return kGoOn;
}

// To the next tab stop of the line, else to the start of the next line.
Outcome AreaEntry::tab(int) {
  int next = (col() / kTabStop + 1) * kTabStop;
  if (next < cols_) {
    cursor_ = line() * cols_ + next;
  } else if (line() + 1 < lines_) {
    cursor_ = (line() + 1) * cols_;
  } else {
    return refuse();
  }
  return kGoOn;
}

// To the tab stop before the cursor; from a line's start to the last tab stop of the line before.
Outcome AreaEntry::back_tab(int) {
  if (col() != 0) {
    cursor_ = line() * cols_ + (col() - 1) / kTabStop * kTabStop;
  } else if (line() != 0) {
    cursor_ = (line() - 1) * cols_ + (cols_ - 1) / kTabStop * kTabStop;
  } else {
    return refuse();
  }
  return kGoOn;
}

// The character before the cursor: removed in insert mode, blanked in overwrite mode.
Outcome AreaEntry::backspace(int) {
  if (cursor_ == 0) return refuse();
  if (ctx_.ui.insert_mode()) {
    text_.erase(static_cast<std::size_t>(cursor_ - 1), 1);
    text_.push_back(' ');
  } else {
    at(cursor_ - 1) = ' ';
  }
  --cursor_;
  typed_ = true;
  return kGoOn;
}

Outcome AreaEntry::del(int) {
  text_.erase(static_cast<std::size_t>(cursor_), 1);
  text_.push_back(' ');
  typed_ = true;
  return kGoOn;
}

// A blank opened at the cursor, when the text has one to spare at its end.
Outcome AreaEntry::open_blank(int) {
  if (text_.back() != ' ') return refuse();
  text_.insert(static_cast<std::size_t>(cursor_), 1, ' ');
  text_.pop_back();
  typed_ = true;
  return kGoOn;
}

// The line blanked from the cursor to its end.
Outcome AreaEntry::clear_to_end(int) {
  for (int c = col(); c < cols_; ++c)
    at(line() * cols_ + c) = ' ';
  typed_ = true;
  return kGoOn;
}

// The letter at the cursor in the other case, and one cell on.
Outcome AreaEntry::switch_case(int) {
  char& c = at(cursor_);
  c = c >= 'a' && c <= 'z' ? edit::upper(c) : edit::lower(c);
  typed_ = true;
  if (cursor_ + 1 < total_) ++cursor_;
  return kGoOn;
}

Outcome AreaEntry::toggle_insert(int) {
  ctx_.ui.set_insert_mode(!ctx_.ui.insert_mode());
  return kGoOn;
}

// Esc first undoes what was typed, and leaves the field backward when nothing was.
Outcome AreaEntry::esc(int) {
  if (!typed_) return Direction::kBackward;
  text_ = original_;
  cursor_ = 0;
  typed_ = false;
  return kGoOn;
}

}  // namespace

Direction TextAreaEditor::edit(EditContext& ctx) {
  AreaEntry entry(ctx);
  return edit::run(entry, ctx.ui);
}

}  // namespace quillard::screen
