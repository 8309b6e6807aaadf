#pragma once

#include <string>

// The key codes that the last key reports and that procedures compare against. A typed character is its own
// code (32-254, code page 437); named keys are 256 and up. A code of 0 is a key that has no code: every key
// wait ignores it.
namespace quillard::platform::key {

constexpr int kNone = 0;

constexpr int kEsc = 256;
constexpr int kEnter = 257;  // also keypad Enter
constexpr int kBackspace = 258;
constexpr int kTab = 259;
constexpr int kKeypadStar = 260;
constexpr int kHome = 261;
constexpr int kUp = 262;
constexpr int kPgUp = 263;
constexpr int kKeypadMinus = 264;
constexpr int kLeft = 265;
constexpr int kRight = 266;
constexpr int kKeypadPlus = 267;
constexpr int kEnd = 268;
constexpr int kDown = 269;
constexpr int kPgDn = 270;
constexpr int kIns = 271;
constexpr int kDel = 272;
constexpr int kShiftEsc = 273;
constexpr int kShiftEnter = 274;
constexpr int kShiftBackspace = 275;
constexpr int kShiftTab = 276;
constexpr int kShiftKeypadMinus = 277;
constexpr int kShiftKeypadPlus = 278;
constexpr int kCtrlEsc = 279;
constexpr int kCtrlEnter = 280;
constexpr int kCtrlBackspace = 281;
constexpr int kCtrlPrtSc = 282;
constexpr int kCtrlHome = 283;
constexpr int kCtrlPgUp = 284;
constexpr int kCtrlLeft = 285;
constexpr int kCtrlRight = 286;
constexpr int kCtrlEnd = 287;
constexpr int kCtrlPgDn = 288;
constexpr int kShiftSpace = 289;
constexpr int kCtrlSpace = 290;

// Function keys: F1-F12, and with Shift, Ctrl and Alt.
constexpr int kF1 = 0x801;
constexpr int kShiftF1 = 0xE01;
constexpr int kCtrlF1 = 0xA01;
constexpr int kAltF1 = 0xC01;
constexpr int f(int n) {
  return kF1 + n - 1;
}
constexpr int shift_f(int n) {
  return kShiftF1 + n - 1;
}
constexpr int ctrl_f(int n) {
  return kCtrlF1 + n - 1;
}
constexpr int alt_f(int n) {
  return kAltF1 + n - 1;
}
constexpr int kF2 = f(2);
constexpr int kF10 = f(10);
constexpr int kF12 = f(12);
constexpr int kShiftF12 = shift_f(12);
constexpr int kCtrlF12 = ctrl_f(12);
constexpr int kAltF12 = alt_f(12);

// Ctrl and Alt with a letter (either case), Alt with a digit or one of - and =.
constexpr int kCtrlBit = 512;
constexpr int kAltBit = 1024;
constexpr int ctrl(char letter) {
  return kCtrlBit + (letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter);
}
constexpr int alt(char c) {
  return kAltBit + (c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}
constexpr int kCtrlA = ctrl('A');
constexpr int kCtrlQ = ctrl('Q');
constexpr int kCtrlZ = ctrl('Z');
constexpr int kAltA = alt('A');
constexpr int kAltZ = alt('Z');
constexpr int kAlt0 = alt('0');
constexpr int kAlt9 = alt('9');
constexpr int kAltMinus = alt('-');           // 1069
constexpr int kAltEquals = alt('=');          // 1085
constexpr int kCtrl2 = ctrl('2');             // 562
constexpr int kCtrl6 = ctrl('6');             // 566
constexpr int kCtrlMinus = ctrl('-');         // 557
constexpr int kCtrlLeftBracket = ctrl('[');   // 603
constexpr int kCtrlBackslash = ctrl('\\');    // 604
constexpr int kCtrlRightBracket = ctrl(']');  // 605

// The typed characters.
constexpr int kFirstCharacter = 32;
constexpr int kLastCharacter = 254;
constexpr bool is_character(int code) {
  return code >= kFirstCharacter && code <= kLastCharacter;
}

// The key's name as a user reads it: "Ctrl-Enter", "F1", "Alt-A", "a"; "none" for 0, "code N" for an unknown
// code. Characters above 126 are named by their code.
std::string key_name(int code);

}  // namespace quillard::platform::key
