/*
 * Turns a key code into the text a user reads. Single characters are tried first, then a table
 * serves the named keys, then arithmetic on the start of each range gives the function keys and
 * the Alt and Ctrl combinations. A code that fits nowhere is named by its number.
 */
#include "platform/keys.h"

#include <array>
#include <string_view>

namespace quillard::platform::key {

namespace {

// Indexed by code minus kEsc, so the order must follow the constants from kEsc (256) to kCtrlSpace
// (290).
constexpr std::array<std::string_view, 35> kNamed = {
    "Esc",
    "Enter",
    "Backspace",
    "Tab",
    "keypad *",
    "Home",
    "Up",
    "PgUp",
    "keypad -",
    "Left",
    "Right",
    "keypad +",
    "End",
    "Down",
    "PgDn",
    "Ins",
    "Del",
    "Shift-Esc",
    "Shift-Enter",
    "Shift-Backspace",
    "Shift-Tab",
    "Shift-keypad -",
    "Shift-keypad +",
    "Ctrl-Esc",
    "Ctrl-Enter",
    "Ctrl-Backspace",
    "Ctrl-PrtSc",
    "Ctrl-Home",
    "Ctrl-PgUp",
    "Ctrl-Left",
    "Ctrl-Right",
    "Ctrl-End",
    "Ctrl-PgDn",
    "Shift-Space",
    "Ctrl-Space",
};

}  // namespace

std::string key_name(int code) {
  if (code == kNone) return "none";
  if (code == ' ') return "Space";
  if (code > ' ' && code < 0x7F) return std::string(1, static_cast<char>(code));
  if (is_character(code)) return "character " + std::to_string(code);
  if (code >= kEsc && code <= kCtrlSpace) return std::string(kNamed[static_cast<std::size_t>(code - kEsc)]);
  struct Family {
    int first;
    const char* prefix;
  };
  for (Family fam :
       {Family{kF1, "F"}, Family{kShiftF1, "Shift-F"}, Family{kCtrlF1, "Ctrl-F"}, Family{kAltF1, "Alt-F"}}) {
    // A family is twelve consecutive codes: 0xA03 lies 2 above kCtrlF1 and becomes "Ctrl-F3".
    if (code >= fam.first && code < fam.first + 12) return fam.prefix + std::to_string(code - fam.first + 1);
  }
  if (code > kAltBit && code < kAltBit + 0x7F)
    return "Alt-" + std::string(1, static_cast<char>(code - kAltBit));
  if (code > kCtrlBit && code < kCtrlBit + 0x7F)
    return "Ctrl-" + std::string(1, static_cast<char>(code - kCtrlBit));
  return "code " + std::to_string(code);
}

}  // namespace quillard::platform::key
