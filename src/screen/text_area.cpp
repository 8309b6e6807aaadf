#include <algorithm>

#include "platform/keys.h"
#include "screen/editors.h"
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

}  // namespace

Direction TextAreaEditor::edit(EditContext& ctx) {
  const int cols = std::max(1, ctx.cols);
  const int rows = std::max(1, ctx.rows);
  int length = ctx.var.type().is_text() ? static_cast<int>(ctx.var.type().width)
                                        : static_cast<int>(ctx.value.as_text().size());
  length = std::max(length, 1);
  const int lines = (length + cols - 1) / cols;
  const int total = lines * cols;
  const EntryOptions& opt = ctx.options;
  const bool wraps = opt.left_justify && cols > 1;

  std::string text = ctx.value.as_text();
  text.resize(static_cast<std::size_t>(total), ' ');
  if (opt.upper_case) {
    for (char& c : text)
      c = edit::upper(c);
  }
  const std::string original = text;
  int cursor = 0;
  int top = 0;  // the first line shown
  bool typed = false;
  const int shown_lines = std::min(rows, lines);

  auto line_of = [&](int pos) { return pos / cols; };
  auto col_of = [&](int pos) { return pos % cols; };
  auto at = [&](int pos) -> char& { return text[static_cast<std::size_t>(pos)]; };
  auto complete = [&]() -> bool {
    if (opt.required && values::all_blank(text)) {
      ctx.ui.flash(ctx.row, ctx.col, cols, shown_lines);
      ctx.ui.stop_pass();
      return false;
    }
    ctx.text = text.substr(0, static_cast<std::size_t>(length));
    ctx.result = EditContext::Result::kStore;
    return true;
  };
  // Stores a character at the cursor; false when refused.
  auto type = [&](char c) -> bool {
    if (opt.upper_case) c = edit::upper(c);
    if (ctx.ui.insert_mode()) {
      if (text.back() != ' ') return false;
      text.insert(static_cast<std::size_t>(cursor), 1, c);
      text.pop_back();
    } else {
      at(cursor) = c;
    }
    typed = true;
    return true;
  };
  // One cell on, as Right and a typed character move: past the last cell of the text the cursor stays on it
  // with a beep (`refused`), or with auto-advance the field completes (true).
  auto right = [&](bool& refused) -> bool {
    if (cursor + 1 < total) {
      ++cursor;
      return false;
    }
    if (opt.auto_advance) return complete();
    refused = true;
    return false;
  };

  for (;;) {
    int line = line_of(cursor);
    if (line < top) top = line;
    if (line >= top + shown_lines) top = line - shown_lines + 1;
    for (int r = 0; r < shown_lines; ++r) {
      for (int c = 0; c < cols; ++c) {
        int pos = (top + r) * cols + c;
        ctx.display.put(ctx.row + r, ctx.col + c, static_cast<std::uint8_t>(at(pos)), ctx.selected);
      }
    }
    edit::show_cursor(ctx, ctx.row + line - top, ctx.col + col_of(cursor));

    FieldKey k = ctx.ui.read_field_key();
    if (k.completes) {
      if (!k.pass) {
        ctx.text = text.substr(0, static_cast<std::size_t>(length));
        ctx.result = EditContext::Result::kCopyOnly;
        return Direction::kForward;
      }
      if (complete()) return Direction::kForward;
      continue;
    }
    int code = k.code;
    int col = col_of(cursor);
    bool refused = false;
    if (key::is_character(code) || code == key::kShiftKeypadPlus) {
      char c = static_cast<char>(code);
      if (code == key::kShiftKeypadPlus) c = line == 0 ? ' ' : at(cursor - cols);
      if (!type(c)) {
        refused = true;
      } else if (right(refused)) {
        return Direction::kForward;
      }
    } else {
      switch (code) {
        case key::kRight:
          if (right(refused)) return Direction::kForward;
          break;
        case key::kLeft:
          if (cursor == 0) {
            refused = true;
          } else {
            --cursor;
          }
          break;
        case key::kDown:
          if (line + 1 < lines) {
            cursor += cols;
          } else if (col == 0) {
            if (complete()) return Direction::kForward;
          } else {
            refused = true;
            cursor = line * cols;
          }
          break;
        case key::kUp:
          if (line == 0) {
            refused = true;
          } else {
            cursor -= cols;
          }
          break;
        case key::kEnter:
          if (line + 1 < lines) {
            cursor = (line + 1) * cols;
          } else if (col == 0) {
            if (complete()) return Direction::kForward;
          } else {
            cursor = line * cols;
          }
          break;
        case key::kHome: {
          int first = 0;
          while (first < cols && at(line * cols + first) == ' ')
            ++first;
          cursor = line * cols + (first < col ? first : 0);
          break;
        }
        case key::kEnd: {
          int last = cols - 1;
          while (last >= 0 && at(line * cols + last) == ' ')
            --last;
          bool blanks_follow = last < col;
          cursor = line * cols + (blanks_follow ? cols - 1 : std::min(last + 1, cols - 1));
          break;
        }
        case key::kPgUp:
          if (line == 0) {
            refused = true;
          } else {
            cursor = std::max(0, line - shown_lines) * cols + col;
          }
          break;
        case key::kPgDn:
          if (line + 1 >= lines) {
            refused = true;
          } else {
            cursor = std::min(lines - 1, line + shown_lines) * cols + col;
          }
          break;
        case key::kCtrlPgUp:
          cursor = col;
          break;
        case key::kCtrlPgDn:
          cursor = (lines - 1) * cols + col;
          break;
        case key::kCtrlLeft: {
          int p = cursor - 1;
          while (p >= 0 && at(p) == ' ')
            --p;
          while (p > 0 && at(p - 1) != ' ')
            --p;
          if (p < 0) {
            refused = true;
          } else {
            cursor = p;
          }
          break;
        }
        case key::kCtrlRight: {
          int p = cursor;
          while (p < total && at(p) != ' ')
            ++p;
          while (p < total && at(p) == ' ')
            ++p;
          if (p >= total) {
            refused = true;
          } else {
            cursor = p;
          }
          break;
        }
        case key::kTab: {
          int next = (col / kTabStop + 1) * kTabStop;
          if (next < cols) {
            cursor = line * cols + next;
          } else if (line + 1 < lines) {
            cursor = (line + 1) * cols;
          } else {
            refused = true;
          }
          break;
        }
        case key::kShiftTab:
          if (col == 0) {
            if (line == 0) {
              refused = true;
            } else {
              cursor = (line - 1) * cols + (cols - 1) / kTabStop * kTabStop;
            }
          } else {
            cursor = line * cols + (col - 1) / kTabStop * kTabStop;
          }
          break;
        case key::kBackspace:
          if (cursor == 0) {
            refused = true;
            break;
          }
          if (ctx.ui.insert_mode()) {
            text.erase(static_cast<std::size_t>(cursor - 1), 1);
            text.push_back(' ');
          } else {
            at(cursor - 1) = ' ';
          }
          --cursor;
          typed = true;
          break;
        case key::kDel:
          text.erase(static_cast<std::size_t>(cursor), 1);
          text.push_back(' ');
          typed = true;
          break;
        case key::kKeypadStar:
          if (text.back() != ' ') {
            refused = true;
          } else {
            text.insert(static_cast<std::size_t>(cursor), 1, ' ');
            text.pop_back();
            typed = true;
          }
          break;
        case key::kCtrlEnd:
          for (int c = col; c < cols; ++c)
            at(line * cols + c) = ' ';
          typed = true;
          break;
        case key::kCtrlHome:
          cursor = line * cols;
          break;
        case key::kIns:
          ctx.ui.set_insert_mode(!ctx.ui.insert_mode());
          break;
        case key::kCtrlBackslash: {
          char& c = at(cursor);
          c = c >= 'a' && c <= 'z' ? edit::upper(c) : edit::lower(c);
          typed = true;
          if (cursor + 1 < total) ++cursor;
          break;
        }
        case key::kEsc:
          if (!typed) return Direction::kBackward;
          text = original;
          cursor = 0;
          typed = false;
          break;
        default:
          refused = true;
          break;
      }
    }
    if (refused) ctx.ui.beep();
    if (wraps && code != key::kDel) wrap_words(text, cols, cursor);
  }
}

}  // namespace quillard::screen
