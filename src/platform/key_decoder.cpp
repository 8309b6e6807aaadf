#include "platform/key_decoder.h"

#include <array>
#include <vector>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace quillard::platform {

namespace {

constexpr unsigned char kEscByte = 0x1B;
constexpr int kBreakCode = -1;  // in the key table: the combination is Ctrl-Break

// The keys a terminal reports by name (everything that is not a character).
enum class Named {
  kEsc,
  kEnter,
  kBackspace,
  kTab,
  kSpace,
  kKeypadStar,
  kKeypadMinus,
  kKeypadPlus,
  kKeypadEnter,
  kHome,
  kUp,
  kPgUp,
  kLeft,
  kRight,
  kEnd,
  kDown,
  kPgDn,
  kIns,
  kDel,
  kBegin,
  kPrtSc,
  kPause,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
};

// The key codes of each named key alone and with Shift, Ctrl and Alt. Alt goes before Ctrl and Ctrl before
// Shift when several are held, as on the PC. 0: the combination has no code.
struct NamedRow {
  Named key;
  int plain, shift, ctrl, alt;
};

constexpr NamedRow kNamedKeys[] = {
    {Named::kEsc, key::kEsc, key::kShiftEsc, key::kCtrlEsc, 0},
    {Named::kEnter, key::kEnter, key::kShiftEnter, key::kCtrlEnter, 0},
    {Named::kBackspace, key::kBackspace, key::kShiftBackspace, key::kCtrlBackspace, 0},
    {Named::kTab, key::kTab, key::kShiftTab, 0, 0},
    {Named::kSpace, ' ', key::kShiftSpace, key::kCtrlSpace, ' '},
    {Named::kKeypadStar, key::kKeypadStar, key::kKeypadStar, key::kCtrlPrtSc, 0},
    {Named::kKeypadMinus, key::kKeypadMinus, key::kShiftKeypadMinus, key::kKeypadMinus, 0},
    {Named::kKeypadPlus, key::kKeypadPlus, key::kShiftKeypadPlus, key::kKeypadPlus, 0},
    {Named::kKeypadEnter, key::kEnter, key::kShiftEnter, key::kCtrlEnter, 0},
    {Named::kHome, key::kHome, key::kHome, key::kCtrlHome, 0},
    {Named::kUp, key::kUp, key::kUp, 0, 0},
    {Named::kPgUp, key::kPgUp, key::kPgUp, key::kCtrlPgUp, 0},
    {Named::kLeft, key::kLeft, key::kLeft, key::kCtrlLeft, 0},
    {Named::kRight, key::kRight, key::kRight, key::kCtrlRight, 0},
    {Named::kEnd, key::kEnd, key::kEnd, key::kCtrlEnd, 0},
    {Named::kDown, key::kDown, key::kDown, 0, 0},
    {Named::kPgDn, key::kPgDn, key::kPgDn, key::kCtrlPgDn, 0},
    {Named::kIns, key::kIns, key::kIns, 0, 0},
    {Named::kDel, key::kDel, key::kDel, 0, 0},
    {Named::kBegin, 0, 0, 0, 0},
    {Named::kPrtSc, 0, 0, key::kCtrlPrtSc, 0},
    {Named::kPause, 0, 0, kBreakCode, 0},
};

struct Mods {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  bool other = false;  // Super, Hyper: no PC key has them

  // From the terminal's modifier parameter: 1 + a bit mask (Shift 1, Alt 2, Ctrl 4, Super 8, Hyper 16, Meta
  // 32, Caps Lock 64, Num Lock 128). Meta counts as Alt; the lock keys do not count.
  static Mods from_param(int param) {
    Mods m;
    if (param < 1) return m;
    int bits = param - 1;
    m.shift = bits & 1;
    m.alt = (bits & 2) || (bits & 32);
    m.ctrl = bits & 4;
    m.other = (bits & 8) || (bits & 16);
    return m;
  }
};

Decoded key_of(int code, std::size_t length) {
  if (code == kBreakCode) return {true, KeyKind::kBreak, 0, length};
  return {true, KeyKind::kKey, code, length};
}
Decoded refused(std::size_t length) {
  return {true, KeyKind::kRefused, 0, length};
}
Decoded need_more() {
  return {false, KeyKind::kKey, 0, 0};
}

int named_code(Named name, Mods mods, const DecoderOptions& options) {
  if (mods.other) return 0;
  if (name >= Named::kF1) {
    int n = static_cast<int>(name) - static_cast<int>(Named::kF1) + 1;
    if (n > 10 && !options.enhanced_keyboard) return 0;
    if (mods.alt) return key::alt_f(n);
    if (mods.ctrl) return key::ctrl_f(n);
    if (mods.shift) return key::shift_f(n);
    return key::f(n);
  }
  for (const NamedRow& row : kNamedKeys) {
    if (row.key != name) continue;
    if (mods.alt) return row.alt;
    if (mods.ctrl) return row.ctrl;
    if (mods.shift) return row.shift;
    return row.plain;
  }
  return 0;
}

bool is_letter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char32_t c) {
  return c >= '0' && c <= '9';
}

// The Alt forms of characters that are not letters or digits. The PC gives Alt with punctuation no code, so a
// few of them stand in for the keypad keys that many terminals cannot send apart from the main keys, and for
// the Ctrl keys that terminals without modified-key reports (the Linux console, PuTTY) send as the plain key:
// the bracket pairs, Alt-( and Alt-) for the field (Ctrl-Home, Ctrl-End), Alt-{ and Alt-} for a word
// (Ctrl-Left, Ctrl-Right), Alt-< and Alt-> for the list (Ctrl-PgUp, Ctrl-PgDn).
int alt_punctuation(char32_t c) {
  switch (c) {
    case '-':
      return key::kAltMinus;
    case '=':
      return key::kAltEquals;
    case '*':
      return key::kKeypadStar;  // fallback for keypad *
    case '+':
      return key::kKeypadPlus;  // fallback for keypad +
    case '_':
      return key::kKeypadMinus;  // fallback for keypad -
    case '"':
      return key::kShiftKeypadPlus;  // fallback for Shift-keypad + (the ditto key of the text editor)
    case '(':
      return key::kCtrlHome;  // fallback for Ctrl-Home (blank the field)
    case ')':
      return key::kCtrlEnd;  // fallback for Ctrl-End (blank to the field's end)
    case '{':
      return key::kCtrlLeft;  // fallback for Ctrl-Left (a word left)
    case '}':
      return key::kCtrlRight;  // fallback for Ctrl-Right (a word right)
    case '<':
      return key::kCtrlPgUp;  // fallback for Ctrl-PgUp (the first page)
    case '>':
      return key::kCtrlPgDn;  // fallback for Ctrl-PgDn (the last page)
    default:
      return 0;
  }
}

int ctrl_punctuation(char32_t c) {
  switch (c) {
    case '2':
    case '@':
      return key::kCtrl2;
    case '6':
    case '^':
      return key::kCtrl6;
    case '-':
    case '_':
      return key::kCtrlMinus;
    case '[':
      return key::kCtrlLeftBracket;
    case '\\':
      return key::kCtrlBackslash;
    case ']':
      return key::kCtrlEsc;  // fallback for Ctrl-Esc (Ctrl-[ is Esc itself)
    default:
      return 0;
  }
}

// A character typed with modifiers. `shifted` is the character Shift made of it when the terminal says so.
Decoded character(char32_t c, char32_t shifted, Mods mods, std::size_t length,
                  const DecoderOptions& options) {
  switch (c) {
    case 13:
      return key_of(named_code(Named::kEnter, mods, options), length);
    case 9:
      return key_of(named_code(Named::kTab, mods, options), length);
    case 27:
      return key_of(named_code(Named::kEsc, mods, options), length);
    case 8:
    case 127:
      return key_of(named_code(Named::kBackspace, mods, options), length);
    case 32:
      return key_of(named_code(Named::kSpace, mods, options), length);
    default:
      break;
  }
  if (mods.other || c < 32) return key_of(0, length);
  char32_t e = (mods.shift && shifted >= 32) ? shifted : c;
  if (is_letter(e)) {
    char upper = static_cast<char>(e >= 'a' ? e - 'a' + 'A' : e);
    if (mods.alt) return key_of(key::alt(upper), length);
    if (mods.ctrl) {
      if (upper == 'C') return key_of(kBreakCode, length);
      if (upper == 'J') return key_of(key::kCtrlEnter, length);  // Ctrl-J is the fallback for Ctrl-Enter
      return key_of(key::ctrl(upper), length);
    }
    return key_of(static_cast<int>(mods.shift && shifted < 32 ? upper : e), length);
  }
  if (e < 0x7F) {
    if (mods.alt) return key_of(is_digit(e) ? key::alt(static_cast<char>(e)) : alt_punctuation(e), length);
    if (mods.ctrl) return key_of(ctrl_punctuation(e), length);
    return key_of(static_cast<int>(e), length);
  }
  if (mods.alt || mods.ctrl) return key_of(0, length);
  std::optional<std::uint8_t> ch = unicode_to_cp437(e);
  if (!ch) return refused(length);
  return key_of(*ch, length);
}

// The control bytes 0-31 and 127, typed alone.
Decoded control_byte(unsigned char b, const DecoderOptions& options) {
  switch (b) {
    case 0x00:
      return key_of(key::kCtrlSpace, 1);
    case 0x08:
      return key_of(key::kBackspace, 1);  // the Backspace of terminals that send ^H
    case 0x09:
      return key_of(key::kTab, 1);
    case 0x0D:
      return key_of(key::kEnter, 1);
    case 0x7F:
      return key_of(key::kBackspace, 1);
    case 0x1C:
      return key_of(key::kCtrlBackslash, 1);
    case 0x1D:
      return key_of(key::kCtrlEsc, 1);  // Ctrl-]
    case 0x1E:
      return key_of(key::kCtrl6, 1);
    case 0x1F:
      return key_of(key::kCtrlMinus, 1);
    default:
      break;
  }
  Mods ctrl;
  ctrl.ctrl = true;
  return character(static_cast<char32_t>('a' + b - 1), 0, ctrl, 1, options);
}

// UTF-8 at the front of `bytes` (first byte 0x80 or above).
Decoded utf8(std::string_view bytes, bool at_end, Mods mods, std::size_t prefix,
             const DecoderOptions& options) {
  auto b0 = static_cast<unsigned char>(bytes[0]);
  std::size_t len = b0 >= 0xC2 && b0 <= 0xDF   ? 2
                    : b0 >= 0xE0 && b0 <= 0xEF ? 3
                    : b0 >= 0xF0 && b0 <= 0xF4 ? 4
                                               : 0;
  bool valid = len > 0;
  for (std::size_t i = 1; valid && i < len; ++i) {
    if (i >= bytes.size()) {
      if (!at_end) return need_more();
      valid = false;
      break;
    }
    valid = (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80;
  }
  if (!valid) {
    // Not UTF-8: a terminal set to Latin-1 sends the character's own code.
    return character(b0, 0, mods, prefix + 1, options);
  }
  char32_t c = b0 & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i)
    c = (c << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  return character(c, 0, mods, prefix + len, options);
}

// A parameter of a control sequence, with its sub-parameters (separated by colons). -1: not given.
struct Param {
  std::array<int, 3> sub{-1, -1, -1};
  int value(int fallback) const { return sub[0] < 0 ? fallback : sub[0]; }
};

struct Sequence {
  char prefix = 0;  // a private prefix: < = > ?
  bool intermediates = false;
  std::vector<Param> params;
  char final = 0;

  int param(std::size_t i, int fallback) const {
    return i < params.size() ? params[i].value(fallback) : fallback;
  }
  int sub(std::size_t i, std::size_t j) const { return i < params.size() ? params[i].sub[j] : -1; }
};

constexpr std::size_t kLongestSequence = 48;

enum class Scan { kComplete, kIncomplete, kMalformed };

// Reads the parameters, intermediates and final byte of a control sequence starting at bytes[start].
Scan scan_sequence(std::string_view bytes, std::size_t start, Sequence& seq, std::size_t& end) {
  std::size_t i = start;
  if (i < bytes.size() && bytes[i] >= '<' && bytes[i] <= '?') seq.prefix = bytes[i++];
  Param current;
  std::size_t sub = 0;
  bool any = false;
  for (;; ++i) {
    if (i >= bytes.size()) return i - start > kLongestSequence ? Scan::kMalformed : Scan::kIncomplete;
    if (i - start > kLongestSequence) return Scan::kMalformed;
    char c = bytes[i];
    if (c >= '0' && c <= '9') {
      int& v = current.sub[sub];
      if (v < 0) v = 0;
      if (v < 1'000'000) v = v * 10 + (c - '0');
      any = true;
    } else if (c == ':') {
      if (sub + 1 < current.sub.size()) ++sub;
      any = true;
    } else if (c == ';') {
      seq.params.push_back(current);
      current = Param{};
      sub = 0;
      any = true;
    } else {
      break;
    }
  }
  if (any) seq.params.push_back(current);
  // rxvt puts '$' straight after the number of a key with Shift; elsewhere '$' is an intermediate byte.
  if (bytes[i] == '$' && seq.prefix == 0 && any) {
    seq.final = '$';
    end = i + 1;
    return Scan::kComplete;
  }
  for (; i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F; ++i)
    seq.intermediates = true;
  if (i >= bytes.size()) return Scan::kIncomplete;
  if (bytes[i] < 0x40 || bytes[i] > 0x7E) return Scan::kMalformed;
  seq.final = bytes[i];
  end = i + 1;
  return Scan::kComplete;
}

// The keys named by the final letter of CSI 1;mod X and SS3 X.
std::optional<Named> letter_key(char final) {
  switch (final) {
    case 'A':
      return Named::kUp;
    case 'B':
      return Named::kDown;
    case 'C':
      return Named::kRight;
    case 'D':
      return Named::kLeft;
    case 'H':
      return Named::kHome;
    case 'F':
      return Named::kEnd;
    case 'E':
      return Named::kBegin;
    case 'P':
      return Named::kF1;
    case 'Q':
      return Named::kF2;
    case 'R':
      return Named::kF3;
    case 'S':
      return Named::kF4;
    default:
      return std::nullopt;
  }
}

// The keys of CSI n ~ (VT220, xterm, rxvt and the Linux console). `shift` is set for the Linux console's
// shifted function keys, which it sends as F13 and up.
std::optional<Named> tilde_key(int n, bool& shift) {
  shift = false;
  switch (n) {
    case 1:
    case 7:
      return Named::kHome;
    case 2:
      return Named::kIns;
    case 3:
      return Named::kDel;
    case 4:
    case 8:
      return Named::kEnd;
    case 5:
      return Named::kPgUp;
    case 6:
      return Named::kPgDn;
    case 11:
      return Named::kF1;
    case 12:
      return Named::kF2;
    case 13:
      return Named::kF3;
    case 14:
      return Named::kF4;
    case 15:
      return Named::kF5;
    case 17:
      return Named::kF6;
    case 18:
      return Named::kF7;
    case 19:
      return Named::kF8;
    case 20:
      return Named::kF9;
    case 21:
      return Named::kF10;
    case 23:
      return Named::kF11;
    case 24:
      return Named::kF12;
    default:
      break;
  }
  constexpr std::array<int, 8> kShifted = {25, 26, 28, 29, 31, 32, 33, 34};  // Shift-F1 to Shift-F8
  for (std::size_t i = 0; i < kShifted.size(); ++i) {
    if (kShifted[i] == n) {
      shift = true;
      return static_cast<Named>(static_cast<int>(Named::kF1) + static_cast<int>(i));
    }
  }
  return std::nullopt;
}

// The keypad in application mode (SS3 x) and the same finals after CSI: a named key or a character.
struct KeypadKey {
  std::optional<Named> named;
  char32_t ch = 0;
};

std::optional<KeypadKey> keypad_key(char final) {
  switch (final) {
    case 'j':
      return KeypadKey{Named::kKeypadStar};
    case 'k':
      return KeypadKey{Named::kKeypadPlus};
    case 'm':
      return KeypadKey{Named::kKeypadMinus};
    case 'M':
      return KeypadKey{Named::kKeypadEnter};
    case 'l':
      return KeypadKey{std::nullopt, ','};
    case 'n':
      return KeypadKey{std::nullopt, '.'};
    case 'o':
      return KeypadKey{std::nullopt, '/'};
    case 'X':
      return KeypadKey{std::nullopt, '='};
    default:
      break;
  }
  if (final >= 'p' && final <= 'y')
    return KeypadKey{std::nullopt, static_cast<char32_t>('0' + (final - 'p'))};
  return std::nullopt;
}

// A keypad character: with Shift it is the character, with Ctrl or Alt it has no code.
Decoded keypad_character(char32_t c, Mods mods, std::size_t length, const DecoderOptions& options) {
  if (mods.ctrl || mods.alt || mods.other) return key_of(0, length);
  return character(c, 0, Mods{}, length, options);
}

// The kitty keyboard protocol's own key numbers (private use area).
Decoded kitty_key(int code, Mods mods, std::size_t length, const DecoderOptions& options) {
  if (code >= 57399 && code <= 57408)
    return keypad_character(static_cast<char32_t>('0' + code - 57399), mods, length, options);
  switch (code) {
    case 57409:
      return keypad_character('.', mods, length, options);
    case 57410:
      return keypad_character('/', mods, length, options);
    case 57411:
      return key_of(named_code(Named::kKeypadStar, mods, options), length);
    case 57412:
      return key_of(named_code(Named::kKeypadMinus, mods, options), length);
    case 57413:
      return key_of(named_code(Named::kKeypadPlus, mods, options), length);
    case 57414:
      return key_of(named_code(Named::kKeypadEnter, mods, options), length);
    case 57415:
      return keypad_character('=', mods, length, options);
    case 57416:
      return keypad_character(',', mods, length, options);
    case 57417:
      return key_of(named_code(Named::kLeft, mods, options), length);
    case 57418:
      return key_of(named_code(Named::kRight, mods, options), length);
    case 57419:
      return key_of(named_code(Named::kUp, mods, options), length);
    case 57420:
      return key_of(named_code(Named::kDown, mods, options), length);
    case 57421:
      return key_of(named_code(Named::kPgUp, mods, options), length);
    case 57422:
      return key_of(named_code(Named::kPgDn, mods, options), length);
    case 57423:
      return key_of(named_code(Named::kHome, mods, options), length);
    case 57424:
      return key_of(named_code(Named::kEnd, mods, options), length);
    case 57425:
      return key_of(named_code(Named::kIns, mods, options), length);
    case 57426:
      return key_of(named_code(Named::kDel, mods, options), length);
    case 57361:
      return key_of(named_code(Named::kPrtSc, mods, options), length);
    case 57362:
      return key_of(named_code(Named::kPause, mods, options), length);
    default:
      return key_of(0, length);  // F13 and up, media keys, modifier keys alone
  }
}

// CSI n ~ (and rxvt's $ ^ @ for Shift, Ctrl and both): the editing keys and function keys by number, or
// xterm's modifyOtherKeys, CSI 27;mod;char ~.
Decoded tilde_sequence(const Sequence& seq, std::size_t length, const DecoderOptions& options) {
  int n = seq.param(0, 0);
  if (seq.final == '~' && n == 27 && seq.params.size() >= 3) {
    return character(static_cast<char32_t>(seq.param(2, 0)), 0, Mods::from_param(seq.param(1, 1)), length,
                     options);
  }
  bool shifted = false;
  std::optional<Named> name = tilde_key(n, shifted);
  if (!name) return key_of(0, length);
  Mods mods = Mods::from_param(seq.param(1, 1));
  if (seq.final == '$') mods.shift = true;
  if (seq.final == '^') mods.ctrl = true;
  if (seq.final == '@') mods.ctrl = mods.shift = true;
  mods.shift = mods.shift || shifted;
  return key_of(named_code(*name, mods, options), length);
}

// CSI code;mod u: kitty, and xterm's modifyOtherKeys with formatOtherKeys.
Decoded u_sequence(const Sequence& seq, std::size_t length, const DecoderOptions& options) {
  int code = seq.param(0, 0);
  Mods mods = Mods::from_param(seq.param(1, 1));
  if (seq.sub(1, 1) == 3) return key_of(0, length);  // a key being let go
  if (code >= 57344 && code <= 63743) return kitty_key(code, mods, length, options);
  int shifted = seq.sub(0, 1);
  return character(static_cast<char32_t>(code), shifted < 0 ? 0 : static_cast<char32_t>(shifted), mods,
                   length, options);
}

// CSI 1;mod X: a key with modifiers. Any other first number is no key (a cursor position report, say).
Decoded modified_sequence(const Sequence& seq, std::size_t length, const DecoderOptions& options) {
  if (seq.param(0, 1) != 1) return key_of(0, length);
  Mods mods = Mods::from_param(seq.param(1, 1));
  if (std::optional<Named> name = letter_key(seq.final))
    return key_of(named_code(*name, mods, options), length);
  if (std::optional<KeypadKey> kp = keypad_key(seq.final)) {
    if (kp->named) return key_of(named_code(*kp->named, mods, options), length);
    return keypad_character(kp->ch, mods, length, options);
  }
  return key_of(0, length);
}

Decoded csi(const Sequence& seq, std::size_t length, const DecoderOptions& options) {
  // Replies to queries and private sequences are no keys; nor are the bracketed-paste markers.
  if (seq.prefix != 0 || seq.intermediates) return key_of(0, length);
  switch (seq.final) {
    case '~':
    case '$':
    case '^':
    case '@':
      return tilde_sequence(seq, length, options);
    case 'u':
      return u_sequence(seq, length, options);
    case 'Z':
      return key_of(key::kShiftTab, length);
    case 'a':
    case 'b':
    case 'c':
    case 'd': {  // rxvt: Shift with an arrow
      std::optional<Named> name = letter_key(static_cast<char>(seq.final - 'a' + 'A'));
      Mods mods;
      mods.shift = true;
      return key_of(named_code(*name, mods, options), length);
    }
    default:
      return modified_sequence(seq, length, options);
  }
}

Decoded ss3(char final, Mods mods, std::size_t length, const DecoderOptions& options) {
  if (std::optional<Named> name = letter_key(final)) return key_of(named_code(*name, mods, options), length);
  if (std::optional<KeypadKey> kp = keypad_key(final)) {
    if (kp->named) return key_of(named_code(*kp->named, mods, options), length);
    return keypad_character(kp->ch, mods, length, options);
  }
  if (final >= 'a' && final <= 'd') {  // rxvt: Ctrl with an arrow
    Mods ctrl;
    ctrl.ctrl = true;
    return key_of(named_code(*letter_key(static_cast<char>(final - 'a' + 'A')), ctrl, options), length);
  }
  return key_of(0, length);
}

Decoded lone_esc() {
  return key_of(key::kEsc, 1);
}

// The longest string (OSC, DCS) a terminal answers with that is waited for.
constexpr std::size_t kLongestAnswer = 512;

// A terminal's answer string, ESC ] ... and ESC P ... up to BEL (OSC only) or ESC \ (the cursor colour and
// style answers, come late): taken whole, no key. Without its end it is Alt-] or Alt-P and what follows, once
// no more bytes come.
std::optional<Decoded> answer_string(std::string_view bytes, bool at_end) {
  bool osc = bytes[1] == ']';
  for (std::size_t i = 2; i < bytes.size() && i < kLongestAnswer; ++i) {
    if (osc && bytes[i] == '\x07') return key_of(0, i + 1);
    if (bytes[i] == '\x1b') {
      if (i + 1 >= bytes.size()) break;
      if (bytes[i + 1] == '\\') return key_of(0, i + 2);
      return std::nullopt;  // another Esc: not a string
    }
  }
  if (!at_end && bytes.size() < kLongestAnswer) return need_more();
  return std::nullopt;
}

// Esc followed by at least one more byte.
Decoded escape(std::string_view bytes, bool at_end, const DecoderOptions& options) {
  auto b1 = static_cast<unsigned char>(bytes[1]);
  if (b1 == ']' || b1 == 'P') {
    if (std::optional<Decoded> answer = answer_string(bytes, at_end)) return *answer;
  }
  Mods alt;
  alt.alt = true;
  if (b1 == '[') {
    if (bytes.size() >= 3 && bytes[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A ... ESC [ [ E
      if (bytes.size() < 4) return at_end ? lone_esc() : need_more();
      char f = bytes[3];
      if (f >= 'A' && f <= 'E') {
        return key_of(
            named_code(static_cast<Named>(static_cast<int>(Named::kF1) + (f - 'A')), Mods{}, options), 4);
      }
      return lone_esc();
    }
    Sequence seq;
    std::size_t end = 0;
    switch (scan_sequence(bytes, 2, seq, end)) {
      case Scan::kComplete:
        return csi(seq, end, options);
      case Scan::kIncomplete:
        return at_end ? lone_esc() : need_more();
      case Scan::kMalformed:
        return lone_esc();
    }
  }
  if (b1 == 'O') {
    if (bytes.size() < 3) return at_end ? key_of(key::alt('O'), 2) : need_more();
    std::size_t i = 2;
    int mod = 0;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && i < 6)
      mod = mod * 10 + (bytes[i++] - '0');
    if (i >= bytes.size()) return at_end ? key_of(key::alt('O'), 2) : need_more();
    char final = bytes[i];
    if (final < 0x40 || final > 0x7E) return key_of(key::alt('O'), 2);
    return ss3(final, Mods::from_param(mod == 0 ? 1 : mod), i + 1, options);
  }
  if (b1 == kEscByte) return lone_esc();  // Esc twice: each is Esc
  if (b1 >= 0x80) return utf8(bytes.substr(1), at_end, alt, 1, options);
  if (b1 == 0x08 || b1 == 0x7F || b1 == 0x09 || b1 == 0x0D || b1 == 0x00)
    return key_of(0, 2);  // Alt-Backspace ...
  if (b1 < 0x20) {
    if (b1 >= 0x1C) return key_of(0, 2);
    return character(static_cast<char32_t>('a' + b1 - 1), 0, alt, 2,
                     options);  // Ctrl-Alt-letter is Alt-letter
  }
  return character(b1, 0, alt, 2, options);
}

}  // namespace

Decoded decode_key(std::string_view bytes, bool at_end, const DecoderOptions& options) {
  auto b0 = static_cast<unsigned char>(bytes[0]);
  if (b0 == kEscByte) {
    if (bytes.size() == 1) return at_end ? lone_esc() : need_more();
    return escape(bytes, at_end, options);
  }
  if (b0 < 0x20 || b0 == 0x7F) return control_byte(b0, options);
  if (b0 < 0x80) return key_of(b0, 1);
  return utf8(bytes, at_end, Mods{}, 0, options);
}

void KeyDecoder::push(std::string_view bytes) {
  std::int64_t last = arrived_.empty() ? 0 : arrived_.back();
  buffer_.append(bytes);
  arrived_.insert(arrived_.end(), bytes.size(), last);
}

void KeyDecoder::push(std::string_view bytes, std::int64_t arrived_ms) {
  buffer_.append(bytes);
  arrived_.insert(arrived_.end(), bytes.size(), arrived_ms);
}

std::optional<KeyEvent> KeyDecoder::take(std::size_t burst, bool at_end) {
  Decoded d = decode_key(std::string_view(buffer_).substr(0, burst), at_end, options_);
  if (!d.complete) return std::nullopt;
  KeyEvent event{d.kind, d.code, buffer_.substr(0, d.length)};
  buffer_.erase(0, d.length);
  arrived_.erase(arrived_.begin(), arrived_.begin() + static_cast<std::ptrdiff_t>(d.length));
  return event;
}

std::optional<KeyEvent> KeyDecoder::next(bool at_end) {
  if (buffer_.empty()) return std::nullopt;
  return take(buffer_.size(), at_end);
}

std::optional<KeyEvent> KeyDecoder::next(std::int64_t now_ms, std::int64_t wait_ms) {
  if (buffer_.empty()) return std::nullopt;
  std::size_t burst = 1;
  while (burst < buffer_.size() && arrived_[burst] - arrived_[burst - 1] <= wait_ms)
    ++burst;
  bool closed = burst < buffer_.size() || now_ms - arrived_[burst - 1] >= wait_ms;
  return take(burst, closed);
}

}  // namespace quillard::platform
