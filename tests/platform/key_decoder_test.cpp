/*
 * Checks how the bytes a terminal sends become key codes, first one key at a time and then as a
 * stream. The table tests give rows of bytes and an expected result to expect_cases, which decodes
 * each row with the input declared finished and wants one key that uses up the whole row. The
 * buffer tests push bytes into a KeyDecoder and pull keys out with next, which is told either
 * whether the input has ended or the time of reading and how long an unfinished form may wait.
 * Each test builds its own decoder, so the order of the tests does not matter.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace quillard::platform {
namespace {

// Negative, so that neither marker can meet a real code, which is zero or more. Break and refusal
// are told by the kind of the result, and expect_cases leaves the decoded code unchecked for them.
constexpr int kBreak = -1;    // expected: the Ctrl-Break flag
// The Esc-wait test also puts this number into its list of decoded codes for an event of the
// refused kind, so that refusals and codes compare in one vector.
constexpr int kRefused = -2;  // expected: refused with the beep

struct Case {
  // A literal holding just a NUL would turn into an empty string on its way through const char*,
  // so the empty string marks that key and expect_cases puts the one-byte string in its place.
  std::string bytes;  // "" stands for the NUL byte
  int code;
};

// Makes bytes readable in failure messages: those below 0x20 and from 0x7F up become \x and two
// hex digits, so a cursor key shows as \x1b[A. A backslash in the input is copied unchanged, so
// the text is for reading, not for turning back into bytes.
std::string show_bytes(const std::string& bytes) {
  std::string out;
  // Unsigned matters where char is signed: 0xC3 would be negative, pass the test for being below
  // 0x20 and print as a run of f digits cut short by the buffer.
  for (unsigned char c : bytes) {
    if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Decodes one whole key: the bytes must make exactly one key.
void expect_cases(const std::vector<Case>& cases, const DecoderOptions& options = {}) {
  // The rows are independent: decode_key gets the whole sequence each time and nothing carries
  // over from one row to the next.
  for (const Case& c : cases) {
    std::string bytes = c.bytes.empty() ? std::string(1, '\0') : c.bytes;
    // The flag says that no more bytes will come. Without it a lone ESC could not be judged, since
    // it may be the Esc key or the start of a longer form.
    Decoded d = decode_key(bytes, true, options);
    SCOPED_TRACE(show_bytes(bytes));
    // A failed ASSERT returns from this helper only: the rest of the table is skipped, but the
    // test that called it goes on.
    ASSERT_TRUE(d.complete);
    EXPECT_EQ(d.length, bytes.size()) << "the key must take every byte of its sequence";
    if (c.code == kBreak) {
      EXPECT_EQ(d.kind, KeyKind::kBreak);
    } else if (c.code == kRefused) {
      EXPECT_EQ(d.kind, KeyKind::kRefused);
    } else {
      // A sequence without a code still has the ordinary kind and carries kNone, so a row
      // expecting kNone passes through here and not through the refused branch.
      EXPECT_EQ(d.kind, KeyKind::kKey);
      EXPECT_EQ(d.code, c.code) << key::key_name(d.code) << " instead of " << key::key_name(c.code);
    }
  }
}

// One key has several spellings: Home is \x1b[H, \x1bOH and \x1b[1~. The numbers before the tilde
// have gaps, 15 then 17 for F5 and F6, and 21 then 23 for F10 and F11, so a single subtraction
// cannot turn them into function key numbers.
TEST(KeyDecoder, PlainXtermAndVt220) {
  expect_cases({
      {"\x1b[A", key::kUp},     {"\x1b[B", key::kDown},     {"\x1b[C", key::kRight},
      {"\x1b[D", key::kLeft},   {"\x1b[H", key::kHome},     {"\x1b[F", key::kEnd},
      {"\x1bOA", key::kUp},     {"\x1bOD", key::kLeft},     {"\x1bOH", key::kHome},
      {"\x1bOF", key::kEnd},    {"\x1b[1~", key::kHome},    {"\x1b[4~", key::kEnd},
      {"\x1b[2~", key::kIns},   {"\x1b[3~", key::kDel},     {"\x1b[5~", key::kPgUp},
      {"\x1b[6~", key::kPgDn},  {"\x1bOP", key::f(1)},      {"\x1bOQ", key::f(2)},
      {"\x1bOR", key::f(3)},    {"\x1bOS", key::f(4)},      {"\x1b[15~", key::f(5)},
      {"\x1b[17~", key::f(6)},  {"\x1b[18~", key::f(7)},    {"\x1b[19~", key::f(8)},
      {"\x1b[20~", key::f(9)},  {"\x1b[21~", key::f(10)},   {"\x1b[23~", key::f(11)},
      {"\x1b[24~", key::f(12)}, {"\x1b[Z", key::kShiftTab}, {"\x1b[11~", key::f(1)},
      {"\x1b[14~", key::f(4)},
  });
}

// The modifier parameter is 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4, Super 8. So 5 is Ctrl
// alone; 7 is 1 + 2 + 4, Alt with Ctrl, and gives the Alt code; 6 is 1 + 1 + 4, Shift with Ctrl,
// and gives the Ctrl code; 9 is Super, which leaves Home without a code.
TEST(KeyDecoder, XtermModifiedKeys) {
  expect_cases({
      {"\x1b[1;5H", key::kCtrlHome},
      {"\x1b[1;5F", key::kCtrlEnd},
      {"\x1b[1;5D", key::kCtrlLeft},
      {"\x1b[1;5C", key::kCtrlRight},
      {"\x1b[5;5~", key::kCtrlPgUp},
      {"\x1b[6;5~", key::kCtrlPgDn},
      {"\x1b[1;2P", key::shift_f(1)},
      {"\x1b[1;5P", key::ctrl_f(1)},
      {"\x1b[1;3P", key::alt_f(1)},
      {"\x1b[1;5R", key::ctrl_f(3)},
      {"\x1b[15;2~", key::shift_f(5)},
      {"\x1b[24;5~", key::ctrl_f(12)},
      {"\x1b[24;3~", key::alt_f(12)},
      {"\x1b[21;2~", key::shift_f(10)},
      // Alt goes before Ctrl, Ctrl before Shift, as on the PC.
      {"\x1b[1;7P", key::alt_f(1)},
      {"\x1b[1;6H", key::kCtrlHome},
      {"\x1b[1;6P", key::ctrl_f(1)},
      // Shift with a cursor key is the key itself; combinations the PC has no code for give 0.
      {"\x1b[1;2A", key::kUp},
      {"\x1b[1;2H", key::kHome},
      {"\x1b[1;5A", key::kNone},
      {"\x1b[1;5B", key::kNone},
      {"\x1b[3;5~", key::kNone},
      {"\x1b[2;5~", key::kNone},
      {"\x1b[1;3D", key::kNone},
      {"\x1b[1;9H", key::kNone},  // Super
  });
}

// The leading 27 is a fixed marker and the character comes last, so in \x1b[27;5;27~ the first 27
// is the marker and the last one is Esc. Letters may come in either case: 97 with modifier 5 and
// 65 with modifier 6 both give Ctrl-A. Ctrl with 99, the letter c, is the break and not a code.
TEST(KeyDecoder, ModifyOtherKeysInItsFirstForm) {
  // xterm's CSI 27;modifier;code~
  expect_cases({
      {"\x1b[27;5;13~", key::kCtrlEnter},
      {"\x1b[27;2;13~", key::kShiftEnter},
      {"\x1b[27;5;27~", key::kCtrlEsc},
      {"\x1b[27;2;27~", key::kShiftEsc},
      {"\x1b[27;5;127~", key::kCtrlBackspace},
      {"\x1b[27;2;127~", key::kShiftBackspace},
      {"\x1b[27;2;32~", key::kShiftSpace},
      {"\x1b[27;5;32~", key::kCtrlSpace},
      {"\x1b[27;2;9~", key::kShiftTab},
      {"\x1b[27;5;9~", key::kNone},
      {"\x1b[27;5;97~", key::kCtrlA},
      {"\x1b[27;6;65~", key::kCtrlA},
      {"\x1b[27;3;97~", key::kAltA},
      {"\x1b[27;5;50~", key::kCtrl2},
      {"\x1b[27;5;54~", key::kCtrl6},
      {"\x1b[27;5;45~", key::kCtrlMinus},
      {"\x1b[27;5;91~", key::kCtrlLeftBracket},
      {"\x1b[27;5;92~", key::kCtrlBackslash},
      {"\x1b[27;3;48~", key::kAlt0},
      {"\x1b[27;3;61~", key::kAltEquals},
      {"\x1b[27;5;99~", kBreak},
      {"\x1b[27;5;49~", key::kNone},
      {"\x1b[27;3;44~", key::kNone},  // Alt with punctuation has no code
  });
}

// The character comes first here and the modifier second, the other way round from the CSI 27
// form. \x1b[27;5u also begins with 27, but there it is the Esc key itself, and the final u
// instead of ~ tells the two forms apart.
TEST(KeyDecoder, ModifyOtherKeysInItsSecondFormAsTmuxSendsIt) {
  // CSI code;modifier u: what tmux 3.3 with extended-keys sends once the program asks for modified keys.
  expect_cases({
      {"\x1b[13;5u", key::kCtrlEnter},
      {"\x1b[13;2u", key::kShiftEnter},
      {"\x1b[27;5u", key::kCtrlEsc},
      {"\x1b[27;2u", key::kShiftEsc},
      {"\x1b[127;5u", key::kCtrlBackspace},
      {"\x1b[127;2u", key::kShiftBackspace},
      {"\x1b[32;2u", key::kShiftSpace},
      {"\x1b[32;5u", key::kCtrlSpace},
      {"\x1b[97;5u", key::kCtrlA},
      {"\x1b[122;5u", key::kCtrlZ},
      {"\x1b[113;5u", key::kCtrlQ},
      {"\x1b[97;3u", key::kAltA},
      {"\x1b[122;3u", key::kAltZ},
      {"\x1b[48;3u", key::kAlt0},
      {"\x1b[57;3u", key::kAlt9},
      {"\x1b[45;3u", key::kAltMinus},
      {"\x1b[61;3u", key::kAltEquals},
      {"\x1b[54;5u", key::kCtrl6},
      {"\x1b[50;5u", key::kCtrl2},
      {"\x1b[92;5u", key::kCtrlBackslash},
      {"\x1b[99;5u", kBreak},
  });
}

// A parameter may have parts after a colon: 97:65 with Shift gives the shifted A, and 5:3 means
// Ctrl on a key let go, which must give no code or each press would count twice. Lock keys add
// bits to the modifier: 133 is 1 + 4 + 128, Ctrl with Num Lock, and 69 is 1 + 4 + 64, Ctrl with
// Caps Lock. Both must act as plain Ctrl.
TEST(KeyDecoder, KittyProtocol) {
  // The final byte decides what a number means: 13 before u is Enter, 13 before ~ is F3. Code
  // points beyond ASCII go through the code page, so 233 becomes 130, while 8364 has no place
  // there and is refused.
  expect_cases({
      {"\x1b[27u", key::kEsc},
      {"\x1b[13u", key::kEnter},
      {"\x1b[57414u", key::kEnter},  // keypad Enter
      {"\x1b[57414;5u", key::kCtrlEnter},
      {"\x1b[57414;2u", key::kShiftEnter},
      {"\x1b[57411u", key::kKeypadStar},
      {"\x1b[57413u", key::kKeypadPlus},
      {"\x1b[57412u", key::kKeypadMinus},
      {"\x1b[57413;2u", key::kShiftKeypadPlus},
      {"\x1b[57412;2u", key::kShiftKeypadMinus},
      {"\x1b[57411;5u", key::kCtrlPrtSc},
      {"\x1b[57423;5u", key::kCtrlHome},
      {"\x1b[57423u", key::kHome},
      {"\x1b[57424;5u", key::kCtrlEnd},
      {"\x1b[57417;5u", key::kCtrlLeft},
      {"\x1b[57421;5u", key::kCtrlPgUp},
      {"\x1b[57425u", key::kIns},
      {"\x1b[57426u", key::kDel},
      {"\x1b[57399u", '0'},
      {"\x1b[57408u", '9'},
      {"\x1b[57409u", '.'},
      {"\x1b[57410u", '/'},
      {"\x1b[57399;5u", key::kNone},  // Ctrl with a keypad digit
      {"\x1b[57361;5u", key::kCtrlPrtSc},
      {"\x1b[57362;5u", kBreak},  // Ctrl-Pause is Ctrl-Break
      {"\x1b[57362u", key::kNone},
      {"\x1b[97;5:1u", key::kCtrlA},  // pressed
      {"\x1b[97;5:2u", key::kCtrlA},  // repeated
      {"\x1b[97;5:3u", key::kNone},   // let go
      {"\x1b[97:65;2u", 'A'},         // Shift-a with the shifted key
      {"\x1b[49:33;2u", '!'},
      {"\x1b[97;133u", key::kCtrlA},  // Ctrl with Num Lock on
      {"\x1b[97;69u", key::kCtrlA},   // Ctrl with Caps Lock on
      {"\x1b[97;9u", key::kNone},     // Super-a
      {"\x1b[57441u", key::kNone},    // Shift alone
      {"\x1b[57376u", key::kNone},    // F13
      {"\x1b[1;5P", key::ctrl_f(1)},
      {"\x1b[13~", key::f(3)},
      {"\x1b[13;2~", key::shift_f(3)},
      {"\x1b[233u", 130},        // e acute as a code point
      {"\x1b[8364u", kRefused},  // the euro sign
  });
}

// The modifier digit stands straight after the O with no semicolon, so \x1bO5M is Ctrl with the
// keypad's Enter. Case matters, as M is Enter and m is minus. The digits run from p for 0 to y for
// 9, which makes t the 4. The same letters must also work after CSI 1;modifier.
TEST(KeyDecoder, ApplicationKeypad) {
  expect_cases({
      {"\x1bOM", key::kEnter},
      {"\x1bOj", key::kKeypadStar},
      {"\x1bOk", key::kKeypadPlus},
      {"\x1bOm", key::kKeypadMinus},
      {"\x1bO2k", key::kShiftKeypadPlus},
      {"\x1bO2m", key::kShiftKeypadMinus},
      {"\x1bO5M", key::kCtrlEnter},
      {"\x1bO2M", key::kShiftEnter},
      {"\x1bO5j", key::kCtrlPrtSc},
      {"\x1bOp", '0'},
      {"\x1bOy", '9'},
      {"\x1bOt", '4'},
      {"\x1bOn", '.'},
      {"\x1bOo", '/'},
      {"\x1bOX", '='},
      {"\x1bOl", ','},
      {"\x1b[1;2k", key::kShiftKeypadPlus},
      {"\x1b[1;5M", key::kCtrlEnter},
      {"\x1bO2P", key::shift_f(1)},
  });
}

// The Linux console sends a second bracket before the letter for F1 to F5. That bracket is itself
// in the range of bytes that end a CSI sequence, so the form needs its own rule or the letter
// would be left over as typed text. Rxvt marks modifiers by the last byte: ^ for Ctrl, $ for Shift
// and @ for both, where Ctrl wins. A small cursor letter is Ctrl after ESC O but Shift after ESC
// [, so \x1bOd is Ctrl-Left and \x1b[d plain Left.
TEST(KeyDecoder, LinuxConsoleAndRxvt) {
  expect_cases({
      {"\x1b[[A", key::f(1)},        {"\x1b[[B", key::f(2)},         {"\x1b[[C", key::f(3)},
      {"\x1b[[D", key::f(4)},        {"\x1b[[E", key::f(5)},         {"\x1b[25~", key::shift_f(1)},
      {"\x1b[26~", key::shift_f(2)}, {"\x1b[28~", key::shift_f(3)},  {"\x1b[34~", key::shift_f(8)},
      {"\x1b[7~", key::kHome},       {"\x1b[8~", key::kEnd},         {"\x1b[7^", key::kCtrlHome},
      {"\x1b[5^", key::kCtrlPgUp},   {"\x1b[8^", key::kCtrlEnd},     {"\x1b[2$", key::kIns},
      {"\x1b[11^", key::ctrl_f(1)},  {"\x1b[23$", key::shift_f(11)}, {"\x1b[24@", key::ctrl_f(12)},
      {"\x1bOd", key::kCtrlLeft},    {"\x1bOc", key::kCtrlRight},    {"\x1bOa", key::kNone},
      {"\x1b[a", key::kUp},          {"\x1b[d", key::kLeft},
  });
}

// A control byte is the capital letter's code less 64, so \x01 is Ctrl-A and \x1a is Ctrl-Z. Named
// keys come first, though: \x08 is Backspace, the tab byte Tab, the return byte Enter and \x03 the
// break, so in this form Ctrl-H, Ctrl-I and Ctrl-M cannot be told from those keys.
TEST(KeyDecoder, ControlBytes) {
  expect_cases({
      {"", key::kCtrlSpace},  // the NUL byte
      {"\x01", key::kCtrlA},
      {"\x11", key::kCtrlQ},
      {"\x1a", key::kCtrlZ},
      {"\x02", key::ctrl('B')},
      {"\x18", key::ctrl('X')},
      {"\x08", key::kBackspace},
      {"\x7f", key::kBackspace},
      {"\t", key::kTab},
      {"\r", key::kEnter},
      {"\n", key::kCtrlEnter},  // Ctrl-J, the fallback for Ctrl-Enter
      {"\x1c", key::kCtrlBackslash},
      {"\x1d", key::kCtrlEsc},  // Ctrl-], the fallback for Ctrl-Esc
      {"\x1e", key::kCtrl6},
      {"\x1f", key::kCtrlMinus},
      {"\x03", kBreak},
      {"\x1b", key::kEsc},
  });
}

// ESC straight before a character is read as Alt held with it, and letters give the same code in
// either case. A chord with no code, such as ESC and a comma, still takes both bytes; otherwise
// the comma would appear as typed text. ESC before a blank gives the blank itself, and ESC before
// \x01 gives Alt-A.
TEST(KeyDecoder, AltAsAnEscPrefixAndTheFallbacks) {
  // Some literals are split after \x1b because a hex escape runs on through each hex digit that
  // follows: written together, the a or the 0 would become part of the escape.
  expect_cases({
      {"\x1b"
       "a",
       key::kAltA},
      {"\x1bZ", key::kAltZ},
      {"\x1bq", key::alt('Q')},
      {"\x1b"
       "0",
       key::kAlt0},
      {"\x1b"
       "9",
       key::kAlt9},
      {"\x1b-", key::kAltMinus},
      {"\x1b=", key::kAltEquals},
      {"\x1b*", key::kKeypadStar},
      {"\x1b+", key::kKeypadPlus},
      {"\x1b_", key::kKeypadMinus},
      {"\x1b\"", key::kShiftKeypadPlus},
      {"\x1b,", key::kNone},
      {"\x1b\x7f", key::kNone},
      {"\x1b\r", key::kNone},
      {"\x1b\x01", key::kAltA},
      {"\x1b ", ' '},
      {"\x1b\xc3\xa9", key::kNone},  // Alt-e-acute
  });
}

// A UTF-8 character becomes one key with its code page 437 number, so \xc3\xa9 is a single 130.
// Two characters may share a number, as sharp s and beta share 225. A byte that forms no UTF-8 is
// tried as Latin-1: \xe9 alone gives 130 too, while \x80 finds no place and is refused.
TEST(KeyDecoder, TypedCharacters) {
  expect_cases({
      {"a", 'a'},
      {"A", 'A'},
      {" ", ' '},
      {"~", '~'},
      {"\xc3\xa9", 130},           // e acute
      {"\xc3\xb1", 164},           // n tilde
      {"\xc3\xbc", 129},           // u umlaut
      {"\xc3\x87", 128},           // C cedilla
      {"\xc2\xa3", 156},           // pound sign
      {"\xc2\xbd", 171},           // one half
      {"\xc3\x9f", 225},           // sharp s
      {"\xce\xb2", 225},           // Greek beta, drawn the same
      {"\xc2\xb0", 248},           // degree sign
      {"\xe2\x82\xac", kRefused},  // euro sign
      {"\xe4\xb8\xad", kRefused},  // a Chinese character
      {"\xf0\x9f\x98\x80", kRefused},
      {"\xe9", 130},  // Latin-1 e acute, not UTF-8
      {"\xff", 152},  // Latin-1 y umlaut
      {"\x80", kRefused},
  });
}

// An unknown sequence has to be taken up to its end. If just the ESC were dropped, [200~ would
// arrive as five typed characters. The answer strings that start with ESC ] or ESC P run on past
// ordinary letters until BEL or ESC backslash closes them.
TEST(KeyDecoder, SequencesThatNameNoKeyAreTakenWholeAndGiveNoCode) {
  expect_cases({
      {"\x1b[200~", key::kNone},  // bracketed paste markers
      {"\x1b[201~", key::kNone},
      {"\x1b[99z", key::kNone},
      {"\x1b[?1;2c", key::kNone},  // a terminal's reply
      {"\x1b[?1u", key::kNone},
      {"\x1b[12;40R", key::kNone},  // a cursor position report
      {"\x1b[I", key::kNone},       // focus
      {"\x1b[1;5E", key::kNone},    // keypad 5 without Num Lock
      {"\x1bOE", key::kNone},
      {"\x1b[99~", key::kNone},
      {"\x1b]12;rgb:0000/0000/0000\x07", key::kNone},  // answers that come after the program stopped waiting
      {"\x1b]12;rgb:ffff/ffff/ffff\x1b\\", key::kNone},
      {"\x1bP1$r2 q\x1b\\", key::kNone},
      {"\x1b[?1049;2$y", key::kNone},
      {"\x1b[>4;2m", key::kNone},
      {"\x1bP", key::alt('P')},  // Alt-P, with nothing after it
  });
  // An answer string that is still coming waits; Alt-P typed before other keys is Alt-P and the keys.
  EXPECT_FALSE(decode_key("\x1b]12;rgb:00", false).complete);
  // ESC P both opens an answer string and is Alt-P. These bytes arrive at 100 and are read at 200,
  // well past the wait of 30, and no terminator has come, so the decoder must fall back to Alt-P
  // and give a and b as keys of their own.
  KeyDecoder decoder;
  decoder.push("\x1bPab", 100);
  std::vector<int> codes;
  while (std::optional<KeyEvent> e = decoder.next(200, 30))
    codes.push_back(e->code);
  EXPECT_EQ(codes, (std::vector<int>{key::alt('P'), 'a', 'b'}));
}

// The option takes away the codes of F11 and F12, plain or with Ctrl or Shift, but the sequences
// are still consumed whole. F10 and a reported Ctrl-Enter are not touched by it.
TEST(KeyDecoder, WithoutTheEnhancedKeyboardF11AndF12GiveNoCode) {
  DecoderOptions old_keyboard;
  old_keyboard.enhanced_keyboard = false;
  expect_cases({{"\x1b[23~", key::kNone},
                {"\x1b[24;5~", key::kNone},
                {"\x1b[23;2~", key::kNone},
                {"\x1b[21~", key::f(10)},
                {"\x1bOP", key::f(1)},
                {"\x1b[13;5u", key::kCtrlEnter}},
               old_keyboard);
}

// Every code of the key table comes from some key a terminal can send.
TEST(KeyDecoder, EveryCodeOfTheKeyTableHasAKey) {
  // The codes are written as plain numbers, so a key constant whose value changes makes a row fail
  // instead of moving along with it. The first 35 rows go from 256 to 290 without a gap.
  std::vector<Case> cases = {
      {"\x1b[27u", 256},
      {"\r", 257},
      {"\x7f", 258},
      {"\t", 259},
      {"\x1bOj", 260},
      {"\x1b[H", 261},
      {"\x1b[A", 262},
      {"\x1b[5~", 263},
      {"\x1bOm", 264},
      {"\x1b[D", 265},
      {"\x1b[C", 266},
      {"\x1bOk", 267},
      {"\x1b[F", 268},
      {"\x1b[B", 269},
      {"\x1b[6~", 270},
      {"\x1b[2~", 271},
      {"\x1b[3~", 272},
      {"\x1b[27;2u", 273},
      {"\x1b[13;2u", 274},
      {"\x1b[127;2u", 275},
      {"\x1b[Z", 276},
      {"\x1bO2m", 277},
      {"\x1bO2k", 278},
      {"\x1b[27;5u", 279},
      {"\x1b[13;5u", 280},
      {"\x1b[127;5u", 281},
      {"\x1b[57361;5u", 282},
      {"\x1b[1;5H", 283},
      {"\x1b[5;5~", 284},
      {"\x1b[1;5D", 285},
      {"\x1b[1;5C", 286},
      {"\x1b[1;5F", 287},
      {"\x1b[6;5~", 288},
      {"\x1b[32;2u", 289},
      {"", 290},
      {"\x1b-", 1069},
      {"\x1b=", 1085},
      {"\x1b[50;5u", 562},
      {"\x1b[54;5u", 566},
      {"\x1b[45;5u", 557},
      {"\x1b[91;5u", 603},
      {"\x1c", 604},
  };
  auto add = [&](std::string bytes, int code) { cases.push_back({std::move(bytes), code}); };
  // What follows the introducer for F1 to F12, at index n - 1. The first four are a single letter,
  // the others a number and a tilde.
  const char* fkeys[] = {"P", "Q", "R", "S", "15~", "17~", "18~", "19~", "20~", "21~", "23~", "24~"};
  for (int n = 1; n <= 12; ++n) {
    std::string f = fkeys[n - 1];
    // Length is enough to tell the two kinds apart: P has one character, 15~ has three.
    bool tilde = f.size() > 1;
    // Puts the modifier where each kind of key carries it. A number key loses its tilde first, so
    // 15~ with 5 becomes \x1b[15;5~. A letter key needs a 1 as its first parameter, so P with 5
    // becomes \x1b[1;5P.
    auto with_mod = [&](int mod) {
      return tilde ? "\x1b[" + f.substr(0, f.size() - 1) + ";" + std::to_string(mod) + "~"
                   : "\x1b[1;" + std::to_string(mod) + f;
    };
    // Each modifier has its own base, to which the number of the function key is added: 0x800
    // plain, 0xE00 Shift, 0xA00 Ctrl and 0xC00 Alt. Ctrl-F12 is 0xA00 + 12 = 2572.
    add(tilde ? "\x1b[" + f : "\x1bO" + f, 0x800 + n);
    add(with_mod(2), 0xE00 + n);
    add(with_mod(5), 0xA00 + n);
    add(with_mod(3), 0xC00 + n);
  }
  // The base is added to the capital letter: for a, Ctrl gives 512 + 65 = 577 and Alt gives 1024 +
  // 65 = 1089.
  for (char c = 'a'; c <= 'z'; ++c) {
    // Ctrl-C comes out as the break, so it has no code to compare. Ctrl-J is left out too; its
    // control byte is read as Ctrl-Enter.
    if (c != 'c' && c != 'j') add("\x1b[" + std::to_string(static_cast<int>(c)) + ";5u", 512 + c - 'a' + 'A');
    // ESC has to be a std::string before the letter is added, since a literal plus a char would
    // move the pointer instead of joining text.
    add(std::string("\x1b") + c, 1024 + c - 'a' + 'A');
  }
  for (char d = '0'; d <= '9'; ++d)
    add(std::string("\x1b") + d, 1024 + d);
  // Printable ASCII keeps its own number. The loop ends at 126 because 127 is Backspace, which has
  // its row above as 258.
  for (int ch = 32; ch <= 126; ++ch)
    add(std::string(1, static_cast<char>(ch)), ch);
  expect_cases(cases);
}

// Holds the constants and the small functions that build codes to their numbers without any
// decoding. The last two rows show that the functions accept small letters: 512 + 65 = 577 for
// Ctrl with a, 1024 + 90 = 1114 for Alt with z.
TEST(KeyDecoder, KeyCodesHaveTheirNumbers) {
  const std::pair<int, int> codes[] = {
      {key::kEsc, 256},           {key::kEnter, 257},
      {key::kTab, 259},           {key::kDel, 272},
      {key::kShiftEsc, 273},      {key::kShiftKeypadPlus, 278},
      {key::kCtrlEsc, 279},       {key::kCtrlEnter, 280},
      {key::kCtrlSpace, 290},     {key::f(1), 2049},
      {key::f(12), 2060},         {key::shift_f(1), 3585},
      {key::ctrl_f(12), 2572},    {key::alt_f(1), 3073},
      {key::kCtrlA, 577},         {key::kCtrlZ, 602},
      {key::kAltA, 1089},         {key::kAltZ, 1114},
      {key::kAlt0, 1072},         {key::kAlt9, 1081},
      {key::kAltMinus, 1069},     {key::kAltEquals, 1085},
      {key::kCtrl2, 562},         {key::kCtrl6, 566},
      {key::kCtrlMinus, 557},     {key::kCtrlLeftBracket, 603},
      {key::kCtrlBackslash, 604}, {key::kCtrlRightBracket, 605},
      {key::ctrl('a'), 577},      {key::alt('z'), 1114},
  };
  for (auto [constant, number] : codes)
    EXPECT_EQ(constant, number) << key::key_name(constant);
}

// --- The buffer ---

std::vector<KeyEvent> drain(KeyDecoder& decoder, bool at_end) {
  // Takes keys until next has none to give. With at_end false an unfinished form stays in the
  // decoder and pending() remains true; with at_end true the remainder is forced out as keys.
  std::vector<KeyEvent> keys;
  while (std::optional<KeyEvent> k = decoder.next(at_end))
    keys.push_back(*k);
  return keys;
}

TEST(KeyDecoderBuffer, SeveralKeysInOneReadComeOutInOrderWithTheirBytes) {
  KeyDecoder decoder;
  // Five keys of 1, 3, 2, 7 and 3 bytes with nothing between them, so each key's end must be found
  // from its own form. The events have to carry exactly those bytes.
  decoder.push("a\x1b[A\xc3\xa9\x1b[13;5u\x1bOM");
  std::vector<KeyEvent> keys = drain(decoder, false);
  // Stops the test on a wrong count, because the lines below index the vector.
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0], (KeyEvent{KeyKind::kKey, 'a', "a"}));
  EXPECT_EQ(keys[1], (KeyEvent{KeyKind::kKey, key::kUp, "\x1b[A"}));
  EXPECT_EQ(keys[2], (KeyEvent{KeyKind::kKey, 130, "\xc3\xa9"}));
  EXPECT_EQ(keys[3], (KeyEvent{KeyKind::kKey, key::kCtrlEnter, "\x1b[13;5u"}));
  EXPECT_EQ(keys[4], (KeyEvent{KeyKind::kKey, key::kEnter, "\x1bOM"}));
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoderBuffer, ASequenceSplitAcrossReadsWaitsForItsRest) {
  struct Split {
    std::vector<std::string> parts;
    int code;
  };
  // Each key is cut where what has come so far could still grow, including after a lone ESC,
  // within the parameters and inside a UTF-8 character.
  const Split splits[] = {
      {{"\x1b", "[1;5H"}, key::kCtrlHome},
      {{"\x1b[", "1;5H"}, key::kCtrlHome},
      {{"\x1b[1;", "5H"}, key::kCtrlHome},
      {{"\x1b[13;5", "u"}, key::kCtrlEnter},
      {{"\x1bO", "P"}, key::f(1)},
      {{"\x1bO", "2", "k"}, key::kShiftKeypadPlus},
      {{"\x1b[[", "A"}, key::f(1)},
      {{"\xc3", "\xa9"}, 130},
      {{"\xe2\x94", "\x80"}, 196},  // a box character typed
      {{"\x1b[27;5;", "13~"}, key::kCtrlEnter},
  };
  for (const Split& s : splits) {
    KeyDecoder decoder;
    // Goes through the parts but the last one. Writing i + 1 on the left avoids size() - 1, which
    // would wrap round for an empty list.
    for (std::size_t i = 0; i + 1 < s.parts.size(); ++i) {
      decoder.push(s.parts[i]);
      // A call that finds no whole key must leave the bytes where they are, or the next part would
      // have nothing to join.
      EXPECT_FALSE(decoder.next(false).has_value()) << show_bytes(s.parts[i]);
      EXPECT_TRUE(decoder.pending());
    }
    decoder.push(s.parts.back());
    std::optional<KeyEvent> k = decoder.next(false);
    ASSERT_TRUE(k.has_value());
    if (k->kind == KeyKind::kKey) {
      EXPECT_EQ(k->code, s.code);
    }
    EXPECT_FALSE(decoder.pending());
  }
}

TEST(KeyDecoderBuffer, WhenTheEscWaitRunsOutTheStartOfASequenceIsWhatItIs) {
  struct Ending {
    const char* bytes;
    std::vector<int> codes;
  };
  // Once the input has ended, an open CSI form falls apart into Esc and the characters after it,
  // so \x1b[1;5 gives five keys. ESC O differs: its two bytes are already a chord, so it gives the
  // single key Alt-O.
  const Ending endings[] = {
      {"\x1b", {key::kEsc}},
      {"\x1b[", {key::kEsc, '['}},
      {"\x1b[1;5", {key::kEsc, '[', '1', ';', '5'}},
      {"\x1bO", {key::alt('O')}},
      {"\x1b\x1b", {key::kEsc, key::kEsc}},
      {"\x1b[[", {key::kEsc, '[', '['}},
      {"\xc3",
       {kRefused}},  // a lone UTF-8 lead byte is taken as Latin-1, and A tilde is not in the code page
      {"\xc3\xa9\xc3", {130, kRefused}},
  };
  for (const Ending& e : endings) {
    // This decoder is never told that the input is over, so it must hold on to the open part: of
    // \xc3\xa9\xc3 it gives the 130 and keeps the last byte.
    KeyDecoder decoder;
    decoder.push(e.bytes);
    drain(decoder, false);
    EXPECT_TRUE(decoder.pending()) << "the last key waits for the rest of its form: " << show_bytes(e.bytes);
    // A second decoder gets the same bytes and is told that they are all there is. It must come
    // out empty.
    KeyDecoder whole;
    whole.push(e.bytes);
    std::vector<int> all;
    for (const KeyEvent& k : drain(whole, true))
      all.push_back(k.kind == KeyKind::kRefused ? kRefused : k.code);
    EXPECT_EQ(all, e.codes) << show_bytes(e.bytes);
    EXPECT_FALSE(whole.pending());
  }
}

TEST(KeyDecoderBuffer, AMalformedSequenceGivesItsBytesBack) {
  struct Malformed {
    const char* bytes;
    std::vector<int> codes;
  };
  // A byte that cannot belong to the form breaks it off. ESC then counts as the Esc key, the bytes
  // after it are read again as typed, and the breaking byte starts afresh. That is why the arrow
  // key behind the unfinished \x1b[1;5 is still recognised.
  const Malformed cases[] = {
      {"\x1b[1\x01x", {key::kEsc, '[', '1', key::kCtrlA, 'x'}},
      {"\x1b[1;5\x1b[A", {key::kEsc, '[', '1', ';', '5', key::kUp}},
      {"\x1b\x1b[A", {key::kEsc, key::kUp}},
      {"\x1bO\x01", {key::alt('O'), key::kCtrlA}},
  };
  for (const Malformed& m : cases) {
    KeyDecoder decoder;
    decoder.push(m.bytes);
    std::vector<int> codes;
    for (const KeyEvent& k : drain(decoder, true))
      codes.push_back(k.code);
    EXPECT_EQ(codes, m.codes) << show_bytes(m.bytes);
  }
}

// Whatever arrives, every byte ends up in exactly one key, in order: nothing lost, nothing read twice.
TEST(KeyDecoderBuffer, NothingIsLostOrHalfRead) {
  // Joined at random these give whole, broken and nested forms: \xe2, \x82 and \xac in a row are
  // the euro sign, and in another order they are stray bytes. The NUL needs the constructor with a
  // length, since a literal would end before it.
  const std::string pieces[] = {
      "\x1b", "[",    "O",     "1",     ";",     "5",    "u",    "~",    "A",
      "a",    "\x7f", "\r",    "\xc3",  "\xa9",  "\xe2", "\x82", "\xac", "27",
      "\x03", ":",    "\x1b[", "57414", "\x1bO", "[",    "Z",    "\n",   std::string(1, '\0'),
      "?",    "$",    "^"};
  // The seed is fixed and the engine's numbers are used directly, without a distribution whose
  // results may differ between libraries, so a failing round comes back the same on the next run.
  std::mt19937 random(1991);
  for (int round = 0; round < 300; ++round) {
    std::string input;
    int n = static_cast<int>(random() % 40);
    for (int i = 0; i < n; ++i)
      input += pieces[random() % std::size(pieces)];
    KeyDecoder decoder;
    std::string out;
    // Fed in random slices, decoded as they come, the rest at the end.
    for (std::size_t at = 0; at < input.size();) {
      // Slices are 1 to 6 bytes long, so the loop always moves on. The last one may reach past the
      // end, where substr just gives what is left.
      std::size_t len = 1 + random() % 6;
      decoder.push(input.substr(at, len));
      at += len;
      for (const KeyEvent& k : drain(decoder, false))
        out += k.bytes;
    }
    for (const KeyEvent& k : drain(decoder, true))
      out += k.bytes;
    // Joining the bytes of the keys and comparing them with the input finds loss, repetition and
    // wrong order in one step. Which codes came out is not examined here.
    EXPECT_EQ(out, input) << show_bytes(input);
    EXPECT_FALSE(decoder.pending());
  }
}

}  // namespace
}  // namespace quillard::platform

namespace quillard::platform {
namespace {

// Bytes pushed with their times of arrival, read (all at once, however late) at `read_at`.
struct TimedCase {
  const char* what;
  std::vector<std::pair<std::string, std::int64_t>> pieces;
  // On the same clock as the arrival times. Reading much later than the last arrival must not
  // change how the bytes are grouped.
  std::int64_t read_at;
  std::vector<int> codes;  // the keys that come out; a form still open at read_at gives none
};

TEST(KeyDecoder, DecodesByWhenTheBytesArrivedNotWhenTheyAreRead) {
  // With a wait of 30, ESC at 1000 and q at 2000 are too far apart for a chord and give two keys,
  // while the same two bytes in one piece are Alt-Q, though both rows are read at 5000. A sequence
  // cut between 100 and 110 is within the wait and is joined.
  const TimedCase cases[] = {
      {"Esc, then q a second later, read after both", {{"\x1b", 1000}, {"q", 2000}}, 5000, {key::kEsc, 'q'}},
      {"Alt-Q typed as one chord", {{"\x1bq", 1000}}, 5000, {key::alt('Q')}},
      {"Esc, Esc and q typed during a pause",
       {{"\x1b", 1000}, {"\x1b", 1300}, {"q", 1600}},
       9000,
       {key::kEsc, key::kEsc, 'q'}},
      {"Esc, then Return later: two keys, not Alt-Return",
       {{"\x1b", 100}, {"\r", 400}},
       900,
       {key::kEsc, key::kEnter}},
      {"a sequence in two pieces close together", {{"\x1b[1;", 100}, {"5H", 110}}, 900, {key::kCtrlHome}},
      {"Esc then a whole sequence later", {{"\x1b", 100}, {"\x1b[A", 500}}, 900, {key::kEsc, key::kUp}},
      {"a lone Esc still within the wait", {{"\x1b", 100}}, 110, {}},
      {"a lone Esc past the wait", {{"\x1b", 100}}, 131, {key::kEsc}},
      {"keys typed ahead together", {{"ab\x1b[B", 100}}, 900, {'a', 'b', key::kDown}},
  };
  for (const TimedCase& c : cases) {
    // The pieces are all pushed before the first read, so their arrival times are the one thing
    // that can keep them apart.
    KeyDecoder decoder;
    for (const auto& [bytes, at] : c.pieces)
      decoder.push(bytes, at);
    std::vector<int> codes;
    // The wait of 30 separates the two rows with a lone ESC from 100: read at 110 it is 10 old and
    // gives nothing yet, read at 131 it is 31 old and is the Esc key.
    while (std::optional<KeyEvent> e = decoder.next(c.read_at, 30))
      codes.push_back(e->code);
    EXPECT_EQ(codes, c.codes) << c.what;
  }
}

TEST(KeyDecoder, AnOpenFormIsCompleteOnceTheWaitFromItsLastByteIsOver) {
  KeyDecoder decoder;
  decoder.push("\x1b[", 100);
  EXPECT_FALSE(decoder.next(120, 30));
  // The last byte came at 100, so the open form counts as finished at 100 + 30 = 130. The A at 125
  // is still in time to join it, and the whole key can then be had at 126 without more waiting.
  EXPECT_EQ(decoder.complete_at(30), 130);
  decoder.push("A", 125);
  std::optional<KeyEvent> e = decoder.next(126, 30);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, key::kUp);
  EXPECT_FALSE(decoder.pending());
}

// The fallbacks of the keys that terminals without modified-key reports (the Linux console, PuTTY) cannot
// send, in every form a terminal sends them.
TEST(KeyDecoder, FallbacksForTheCtrlKeysOfTerminalsWithoutModifiedKeys) {
  // The shifted characters take the place of the Ctrl keys only together with Alt; a bare (
  // remains 40. Xterm's reports carry modifier 4, which is 1 + 1 + 2 for Shift and Alt, along with
  // the character already shifted, such as 40 for (, so the Shift bit must not change the result.
  expect_cases({
      {"\x1b(", key::kCtrlHome},            // Alt-(
      {"\x1b[27;4;40~", key::kCtrlHome},    // Alt-Shift-9 as xterm reports it
      {"\x1b)", key::kCtrlEnd},             // Alt-)
      {"\x1b{", key::kCtrlLeft},            // Alt-{
      {"\x1b[123;3u", key::kCtrlLeft},      // Alt-{ reported
      {"\x1b}", key::kCtrlRight},           // Alt-}
      {"\x1b[27;4;125~", key::kCtrlRight},  // Alt-Shift-] as xterm reports it
      {"\x1b<", key::kCtrlPgUp},            // Alt-<
      {"\x1b>", key::kCtrlPgDn},            // Alt->
      {"\x1b[27;4;62~", key::kCtrlPgDn},    // Alt-Shift-. as xterm reports it
      {"(", '('},                           // the characters themselves stay characters
      {"\x1b"
       "b",
       key::alt('B')},  // the Alt letters keep their codes
      {"\x15", key::ctrl('U')},
  });
}

}  // namespace
}  // namespace quillard::platform
