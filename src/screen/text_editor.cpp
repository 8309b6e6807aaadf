#include <algorithm>

#include "platform/keys.h"
#include "screen/editors.h"
#include "values/text.h"

namespace quillard::screen {

namespace key = platform::key;

namespace edit {

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void show_cursor(EditContext& ctx, int row, int col, bool numeric_text) {
  if (ctx.ui.passing()) {
    ctx.display.hide_cursor();
    return;
  }
  platform::CursorShape shape = ctx.ui.insert_mode() ? platform::CursorShape::kHalfBlock
                                                     : (numeric_text ? platform::CursorShape::kFullBlock
                                                                     : platform::CursorShape::kUnderline);
  ctx.display.set_cursor_shape(shape);
  ctx.display.set_cursor(row, col);
}

}  // namespace edit

namespace {

// The character a key types into a text, or 0 when it types none.
char typed_character(int code) {
  if (code == key::kKeypadPlus) return '+';
  if (code == key::kKeypadMinus) return '-';
  if (code == key::kShiftSpace) return ' ';
  if (key::is_character(code)) return static_cast<char>(code);
  return 0;
}

bool numeric_character(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E';
}

}  // namespace

Direction TextEditor::edit(EditContext& ctx) {
  std::string& buf = ctx.text;
  const int len = static_cast<int>(buf.size());
  if (len == 0) return Direction::kForward;
  const bool numeric = ctx.var.bound() && ctx.var.type().is_number();
  const EntryOptions& opt = ctx.options;
  if (opt.upper_case) {
    for (char& c : buf)
      c = edit::upper(c);
  }
  const std::string original = buf;
  const int width = std::max(1, ctx.width);
  int cursor = 0;
  int offset = 0;
  bool typed = false;

  auto blank = [&] { return values::all_blank(buf); };
  auto empty_value = [&] { return numeric ? values::Value(buf).as_real() == 0 : blank(); };
  // Completion: a required field left blank (or zero) flashes and editing goes on.
  auto complete = [&]() -> bool {
    if (opt.required && empty_value()) {
      ctx.ui.flash(ctx.row, ctx.col, width);
      ctx.ui.stop_pass();
      return false;
    }
    ctx.result = EditContext::Result::kStore;
    return true;
  };
  auto move_right = [&]() -> bool {  // true when the field completes
    ++cursor;
    return cursor >= len && opt.auto_advance && complete();
  };

  for (;;) {
    int shown_cursor = std::min(cursor, len - 1);
    if (shown_cursor < offset) offset = shown_cursor;
    if (shown_cursor >= offset + width) offset = shown_cursor - width + 1;
    std::string view = buf.substr(static_cast<std::size_t>(offset));
    view.resize(static_cast<std::size_t>(width), ' ');
    for (int i = 0; i < width; ++i)
      ctx.display.put(ctx.row, ctx.col + i, static_cast<std::uint8_t>(view[static_cast<std::size_t>(i)]),
                      ctx.selected);
    edit::show_cursor(ctx, ctx.row, ctx.col + std::min(cursor - offset, width - 1), numeric);

    FieldKey k = ctx.ui.read_field_key();
    if (k.completes) {
      if (!k.pass) {
        ctx.result = EditContext::Result::kCopyOnly;
        return Direction::kForward;
      }
      if (complete()) return Direction::kForward;
      continue;
    }
    int code = k.code;
    if (char c = typed_character(code); c != 0) {
      if (opt.upper_case) c = edit::upper(c);
      if ((numeric && !numeric_character(c)) || cursor >= len) {
        ctx.ui.beep();
        continue;
      }
      if (ctx.ui.insert_mode()) {
        if (buf.back() != ' ') {
          ctx.ui.beep();
          continue;
        }
        buf.insert(static_cast<std::size_t>(cursor), 1, c);
        buf.pop_back();
      } else {
        buf[static_cast<std::size_t>(cursor)] = c;
      }
      typed = true;
      if (move_right()) return Direction::kForward;
      continue;
    }
    switch (code) {
      case key::kRight:
        if (cursor >= len) {
          ctx.ui.beep();
        } else if (move_right()) {
          return Direction::kForward;
        }
        break;
      case key::kLeft:
        if (cursor == 0) {
          ctx.ui.beep();
        } else {
          --cursor;
        }
        break;
      case key::kHome:
        cursor = cursor == offset ? 0 : offset;
        break;
      case key::kEnd: {
        std::size_t last = buf.find_last_not_of(' ');
        int after = last == std::string::npos ? 0 : static_cast<int>(last) + 1;
        int last_shown = std::min(offset + width - 1, len - 1);
        cursor = last_shown < after && cursor < last_shown ? last_shown : after;
        break;
      }
      case key::kTab: {
        if (cursor >= len) {
          ctx.ui.beep();
          break;
        }
        int next = (cursor / 8 + 1) * 8;
        if (next > len) {
          if (opt.auto_advance) {
            if (complete()) return Direction::kForward;
            break;
          }
          next = len;
        }
        cursor = next;
        break;
      }
      case key::kShiftTab:
        if (cursor == 0) {
          ctx.ui.beep();
        } else {
          cursor = (cursor - 1) / 8 * 8;
        }
        break;
      case key::kCtrlLeft: {
        int p = std::min(cursor, len) - 1;
        while (p >= 0 && buf[static_cast<std::size_t>(p)] == ' ')
          --p;
        while (p > 0 && buf[static_cast<std::size_t>(p - 1)] != ' ')
          --p;
        if (p < 0) {
          ctx.ui.beep();
        } else {
          cursor = p;
        }
        break;
      }
      case key::kCtrlRight: {
        int p = cursor;
        while (p < len && buf[static_cast<std::size_t>(p)] != ' ')
          ++p;
        while (p < len && buf[static_cast<std::size_t>(p)] == ' ')
          ++p;
        if (p >= len) {
          ctx.ui.beep();
        } else {
          cursor = p;
        }
        break;
      }
      case key::kBackspace:
        if (cursor == 0) break;
        if (ctx.ui.insert_mode()) {
          buf.erase(static_cast<std::size_t>(cursor - 1), 1);
          buf.push_back(' ');
        } else {
          buf[static_cast<std::size_t>(cursor - 1)] = ' ';
        }
        --cursor;
        typed = true;
        break;
      case key::kDel:
        if (cursor >= len) {
          ctx.ui.beep();
          break;
        }
        buf.erase(static_cast<std::size_t>(cursor), 1);
        buf.push_back(' ');
        typed = true;
        break;
      case key::kKeypadStar:
        if (cursor >= len || buf.back() != ' ') {
          ctx.ui.beep();
          break;
        }
        buf.insert(static_cast<std::size_t>(cursor), 1, ' ');
        buf.pop_back();
        typed = true;
        break;
      case key::kIns:
        ctx.ui.set_insert_mode(!ctx.ui.insert_mode());
        break;
      case key::kCtrlHome:
        buf.assign(static_cast<std::size_t>(len), ' ');
        cursor = 0;
        typed = true;
        break;
      case key::kCtrlEnd:
        if (cursor < len)
          buf.replace(static_cast<std::size_t>(cursor), std::string::npos,
                      static_cast<std::size_t>(len - cursor), ' ');
        typed = true;
        break;
      case key::kCtrlBackslash: {
        if (opt.upper_case || cursor >= len) {
          ctx.ui.beep();
          break;
        }
        char& c = buf[static_cast<std::size_t>(cursor)];
        c = c >= 'a' && c <= 'z' ? edit::upper(c) : edit::lower(c);
        typed = true;
        if (move_right()) return Direction::kForward;
        break;
      }
      case key::kEnter:
      case key::kDown:
        if (complete()) return Direction::kForward;
        break;
      case key::kEsc:
        if (!typed) return Direction::kBackward;
        buf = original;
        cursor = 0;
        typed = false;
        break;
      case key::kUp:
        buf = original;
        return Direction::kBackward;
      default:
        ctx.ui.beep();
        break;
    }
  }
}

Direction PauseEditor::edit(EditContext& ctx) {
  std::string text(ctx.var.bound() ? ctx.value.as_text() : std::string());
  auto& cells = ctx.display.cells();
  std::vector<platform::Cell> kept;
  int width = static_cast<int>(text.size());
  for (int i = 0; i < width; ++i) {
    if (!platform::CellBuffer::on_screen(ctx.row, ctx.col + i)) break;
    kept.push_back(cells.at(ctx.row, ctx.col + i));
    ctx.display.put(ctx.row, ctx.col + i, static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]),
                    ctx.colour);
  }
  FieldKey k = ctx.ui.read_field_key();
  for (std::size_t i = 0; i < kept.size(); ++i)
    cells.at(ctx.row, ctx.col + static_cast<int>(i)) = kept[i];
  ctx.result = EditContext::Result::kNothing;
  if (!k.completes && (k.code == key::kEsc || k.code == key::kUp)) return Direction::kBackward;
  return Direction::kForward;
}

}  // namespace quillard::screen
