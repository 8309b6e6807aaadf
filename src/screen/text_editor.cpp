#include <algorithm>

#include "platform/keys.h"
#include "screen/editors.h"
#include "screen/key_table.h"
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

using edit::forward_if;
using edit::KeyBinding;
using edit::KeyHandler;
using edit::kGoOn;
using edit::Outcome;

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

// A text entry field while it is edited: its text (the context's), the cursor and the first character shown.
class TextEntry {
 public:
  explicit TextEntry(EditContext& ctx)
      : ctx_(ctx),
        buf_(ctx.text),
        len_(static_cast<int>(buf_.size())),
        numeric_(ctx.var.bound() && ctx.var.type().is_number()),
        opt_(ctx.options),
        width_(std::max(1, ctx.width)) {
    if (opt_.upper_case) {
      for (char& c : buf_)
        c = edit::upper(c);
    }
    original_ = buf_;
  }

  bool empty() const { return len_ == 0; }
  void draw();
  Outcome on_key(const FieldKey& k);

 private:
  static const KeyBinding<TextEntry> kKeys[];

  Outcome completing_key(const FieldKey& k);
  Outcome type(char c);
  bool complete();
  Outcome move_right();
  Outcome refuse() {
    ctx_.ui.beep();
    return kGoOn;
  }

  // Movement.
  Outcome right(int code);
  Outcome left(int code);
  Outcome home(int code);
  Outcome end(int code);
  Outcome tab(int code);
  Outcome back_tab(int code);
  Outcome word_left(int code);
  Outcome word_right(int code);
  // Editing.
  Outcome backspace(int code);
  Outcome del(int code);
  Outcome open_blank(int code);
  Outcome clear(int code);
  Outcome clear_to_end(int code);
  Outcome switch_case(int code);
  Outcome toggle_insert(int code);
  // Leaving the field.
  Outcome enter(int code);
  Outcome esc(int code);
  Outcome up(int code);

  EditContext& ctx_;
  std::string& buf_;
  const int len_;  // the text keeps its length: what is inserted pushes a blank off its end
  const bool numeric_;
  const EntryOptions& opt_;
  const int width_;
  std::string original_;
  int cursor_ = 0;
  int offset_ = 0;  // the first character shown
  bool typed_ = false;
};

const KeyBinding<TextEntry> TextEntry::kKeys[] = {
    {key::kRight, &TextEntry::right},
    {key::kLeft, &TextEntry::left},
    {key::kHome, &TextEntry::home},
    {key::kEnd, &TextEntry::end},
    {key::kTab, &TextEntry::tab},
    {key::kShiftTab, &TextEntry::back_tab},
    {key::kCtrlLeft, &TextEntry::word_left},
    {key::kCtrlRight, &TextEntry::word_right},
    {key::kBackspace, &TextEntry::backspace},
    {key::kDel, &TextEntry::del},
    {key::kKeypadStar, &TextEntry::open_blank},
    {key::kIns, &TextEntry::toggle_insert},
    {key::kCtrlHome, &TextEntry::clear},
    {key::kCtrlEnd, &TextEntry::clear_to_end},
    {key::kCtrlBackslash, &TextEntry::switch_case},
    {key::kEnter, &TextEntry::enter},
    {key::kDown, &TextEntry::enter},
    {key::kEsc, &TextEntry::esc},
    {key::kUp, &TextEntry::up},
};

// The text scrolled so that the cursor shows, and the cursor.
void TextEntry::draw() {
  int shown_cursor = std::min(cursor_, len_ - 1);
  if (shown_cursor < offset_) offset_ = shown_cursor;
  if (shown_cursor >= offset_ + width_) offset_ = shown_cursor - width_ + 1;
  std::string view = buf_.substr(static_cast<std::size_t>(offset_));
  view.resize(static_cast<std::size_t>(width_), ' ');
  for (int i = 0; i < width_; ++i)
    ctx_.display.put(ctx_.row, ctx_.col + i, static_cast<std::uint8_t>(view[static_cast<std::size_t>(i)]),
                     ctx_.selected);
  edit::show_cursor(ctx_, ctx_.row, ctx_.col + std::min(cursor_ - offset_, width_ - 1), numeric_);
}

Outcome TextEntry::on_key(const FieldKey& k) {
  if (k.completes) return completing_key(k);
  if (char c = typed_character(k.code); c != 0) return type(c);
  if (KeyHandler<TextEntry> handler = edit::handler_for(kKeys, k.code)) return (this->*handler)(k.code);
  return refuse();
}

// An end key keeps what was typed as the screen's copy; pass-through completes as Enter does.
Outcome TextEntry::completing_key(const FieldKey& k) {
  if (!k.pass) {
    ctx_.result = EditContext::Result::kCopyOnly;
    return Direction::kForward;
  }
  return forward_if(complete());
}

Outcome TextEntry::type(char c) {
  if (opt_.upper_case) c = edit::upper(c);
  if ((numeric_ && !numeric_character(c)) || cursor_ >= len_) return refuse();
  if (ctx_.ui.insert_mode()) {
    if (buf_.back() != ' ') return refuse();
    buf_.insert(static_cast<std::size_t>(cursor_), 1, c);
    buf_.pop_back();
  } else {
    buf_[static_cast<std::size_t>(cursor_)] = c;
  }
  typed_ = true;
  return move_right();
}

// Completion: a required field left blank (or zero) flashes and editing goes on.
bool TextEntry::complete() {
  bool empty_value = numeric_ ? values::Value(buf_).as_real() == 0 : values::all_blank(buf_);
  if (opt_.required && empty_value) {
    ctx_.ui.flash(ctx_.row, ctx_.col, width_);
    ctx_.ui.stop_pass();
    return false;
  }
  ctx_.result = EditContext::Result::kStore;
  return true;
}

// One character on; past the end of the text auto-advance completes the field.
Outcome TextEntry::move_right() {
  ++cursor_;
  return forward_if(cursor_ >= len_ && opt_.auto_advance && complete());
}

Outcome TextEntry::right(int) {
  if (cursor_ >= len_) return refuse();
  return move_right();
}

Outcome TextEntry::left(int) {
  if (cursor_ == 0) return refuse();
  --cursor_;
  return kGoOn;
}

// The first character shown, and from there the first of the text.
Outcome TextEntry::home(int) {
  cursor_ = cursor_ == offset_ ? 0 : offset_;
  return kGoOn;
}

// After the last character that is not blank, or first to the last character shown when that lies before it.
Outcome TextEntry::end(int) {
  std::size_t last = buf_.find_last_not_of(' ');
  int after = last == std::string::npos ? 0 : static_cast<int>(last) + 1;
  int last_shown = std::min(offset_ + width_ - 1, len_ - 1);
  cursor_ = last_shown < after && cursor_ < last_shown ? last_shown : after;
  return kGoOn;
}

// To the next tab stop (every 8 characters); past the end auto-advance completes the field.
Outcome TextEntry::tab(int) {
  if (cursor_ >= len_) return refuse();
  int next = (cursor_ / 8 + 1) * 8;
  if (next > len_) {
    if (opt_.auto_advance) return forward_if(complete());
    next = len_;
  }
  cursor_ = next;
  return kGoOn;
}

Outcome TextEntry::back_tab(int) {
  if (cursor_ == 0) return refuse();
  cursor_ = (cursor_ - 1) / 8 * 8;
  return kGoOn;
}

// To the start of the word before the cursor.
Outcome TextEntry::word_left(int) {
  int p = std::min(cursor_, len_) - 1;
  while (p >= 0 && buf_[static_cast<std::size_t>(p)] == ' ')
    --p;
  while (p > 0 && buf_[static_cast<std::size_t>(p - 1)] != ' ')
    --p;
  if (p < 0) return refuse();
  cursor_ = p;
  return kGoOn;
}

// To the start of the next word.
Outcome TextEntry::word_right(int) {
  int p = cursor_;
  while (p < len_ && buf_[static_cast<std::size_t>(p)] != ' ')
    ++p;
  while (p < len_ && buf_[static_cast<std::size_t>(p)] == ' ')
    ++p;
  if (p >= len_) return refuse();
  cursor_ = p;
  return kGoOn;
}

// The character before the cursor: removed in insert mode, blanked in overwrite mode; at the start nothing.
Outcome TextEntry::backspace(int) {
  if (cursor_ == 0) return kGoOn;
  if (ctx_.ui.insert_mode()) {
    buf_.erase(static_cast<std::size_t>(cursor_ - 1), 1);
    buf_.push_back(' ');
  } else {
    buf_[static_cast<std::size_t>(cursor_ - 1)] = ' ';
  }
  --cursor_;
  typed_ = true;
  return kGoOn;
}

Outcome TextEntry::del(int) {
  if (cursor_ >= len_) return refuse();
  buf_.erase(static_cast<std::size_t>(cursor_), 1);
  buf_.push_back(' ');
  typed_ = true;
  return kGoOn;
}

// A blank opened at the cursor, when the text has one to spare at its end.
Outcome TextEntry::open_blank(int) {
  if (cursor_ >= len_ || buf_.back() != ' ') return refuse();
  buf_.insert(static_cast<std::size_t>(cursor_), 1, ' ');
  buf_.pop_back();
  typed_ = true;
  return kGoOn;
}

Outcome TextEntry::clear(int) {
  buf_.assign(static_cast<std::size_t>(len_), ' ');
  cursor_ = 0;
  typed_ = true;
  return kGoOn;
}

Outcome TextEntry::clear_to_end(int) {
  if (cursor_ < len_)
    buf_.replace(static_cast<std::size_t>(cursor_), std::string::npos,
                 static_cast<std::size_t>(len_ - cursor_), ' ');
  typed_ = true;
  return kGoOn;
}

// The letter at the cursor in the other case, and one character on.
Outcome TextEntry::switch_case(int) {
  if (opt_.upper_case || cursor_ >= len_) return refuse();
  char& c = buf_[static_cast<std::size_t>(cursor_)];
  c = c >= 'a' && c <= 'z' ? edit::upper(c) : edit::lower(c);
  typed_ = true;
  return move_right();
}

Outcome TextEntry::toggle_insert(int) {
  ctx_.ui.set_insert_mode(!ctx_.ui.insert_mode());
  return kGoOn;
}

Outcome TextEntry::enter(int) {
  return forward_if(complete());
}

// Esc first undoes what was typed, and leaves the field backward when nothing was.
Outcome TextEntry::esc(int) {
  if (!typed_) return Direction::kBackward;
  buf_ = original_;
  cursor_ = 0;
  typed_ = false;
  return kGoOn;
}

Outcome TextEntry::up(int) {
  buf_ = original_;
  return Direction::kBackward;
}

}  // namespace

Direction TextEditor::edit(EditContext& ctx) {
  TextEntry entry(ctx);
  if (entry.empty()) return Direction::kForward;
  return edit::run(entry, ctx.ui);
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
