#include "platform/terminal_modes.h"

#include <term.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace quillard::platform {

namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool has_string(const char* name) {
  char* s = tigetstr(name);
  return s != nullptr && s != reinterpret_cast<char*>(-1) && *s != '\0';
}

// The terminals that show a query they do not know as text: the Linux and BSD consoles, the VT terminals
// older than the xterm family, and the dumb ones.
bool shows_queries(std::string_view term) {
  for (std::string_view family : {"linux", "con", "cons", "vt", "dumb", "ansi", "pcansi", "wsvt", "sun"})
    if (starts_with(term, family)) return true;
  return false;
}

// The numbers of a parameter string "1;2;3" (an empty number is -1).
std::vector<int> numbers(std::string_view params) {
  std::vector<int> out;
  int n = -1;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      n = (n < 0 ? 0 : n * 10) + (c - '0');
      if (n > 1'000'000) n = 1'000'000;
    } else if (c == ';') {
      out.push_back(n);
      n = -1;
    }
  }
  out.push_back(n);
  return out;
}

// A DEC private mode changed to `want` and given back as the terminal had it.
void dec_mode(TerminalSetup& setup, std::string& leave_first, const TerminalReport& report, int mode,
              bool want, bool available) {
  if (!available) return;
  std::string set = "\x1b[?" + std::to_string(mode) + (want ? "h" : "l");
  std::string back = "\x1b[?" + std::to_string(mode) + (want ? "l" : "h");
  auto it = report.modes.find(mode);
  if (it != report.modes.end()) {
    int state = it->second;
    if (state != 1 && state != 2) return;  // unknown or fixed: nothing to change
    if ((state == 1) == want) return;      // already as the program wants it
  }
  setup.enter += set;
  leave_first.insert(0, back);
}

}  // namespace

TerminalCaps TerminalCaps::from_terminfo(const char* term) {
  TerminalCaps caps;
  if (term == nullptr) term = std::getenv("TERM");
  caps.term = term == nullptr ? "" : term;
  caps.answers_queries = !caps.term.empty() && !shows_queries(caps.term);
  int err = 0;
  if (caps.term.empty() || setupterm(caps.term.c_str(), -1, &err) != 0) {
    caps.described = false;
    return caps;
  }
  caps.cursor_addressing = has_string("cup");
  caps.hardcopy = tigetflag("hc") > 0;
  caps.colours = tigetnum("colors");
  if (caps.colours < 0) caps.colours = 0;
  caps.alternate_screen = has_string("smcup");
  caps.blink = has_string("blink");
  caps.cursor_visibility = has_string("civis") && has_string("cnorm");
  del_curterm(cur_term);
  return caps;
}

std::optional<std::string> TerminalCaps::unusable() const {
  if (term.empty())
    return std::string("the terminal's type is not set (TERM): set it, for example TERM=xterm-256color");
  if (!described)
    return "the terminal \"" + term +
           "\" (TERM) has no description on this system (terminfo): set TERM to the terminal's type, "
           "for example TERM=xterm-256color, or install its description";
  if (hardcopy || !cursor_addressing)
    return "the terminal \"" + term +
           "\" (TERM) cannot place the cursor, so it cannot show the program's screens";
  return std::nullopt;
}

std::string terminal_queries(const TerminalCaps& caps) {
  if (!caps.answers_queries) return {};
  std::string q;
  for (int mode : {kAlternateScreenMode, kAutowrapMode, kCursorShownMode, kKeypadMode})
    q += "\x1b[?" + std::to_string(mode) + "$p";  // DECRQM
  q += "\x1b[?4m";                                // XTQMODKEYS: modifyOtherKeys
  q += "\x1b[?u";                                 // the kitty keyboard flags
  q += "\x1bP$q q\x1b\\";                         // DECRQSS: the cursor style
  q += "\x1b]12;?\x07";                           // the cursor colour
  q += "\x1b[c";                                  // DA1, answered last
  return q;
}

namespace {

// An answer in a control sequence (CSI body final): DECRQM's mode report, XTQMODKEYS, the kitty flags, and
// DA1, which says all answers are in. False when it is none of them (a key, say).
bool take_csi_answer(std::string_view body, char final, TerminalReport& report, bool& done) {
  if (final == 'y' && starts_with(body, "?") && body.size() > 1 && body.back() == '$') {
    std::vector<int> n = numbers(body.substr(1, body.size() - 2));
    if (n.size() == 2 && n[0] >= 0) report.modes[n[0]] = n[1] < 0 ? 0 : n[1];
  } else if (final == 'm' && starts_with(body, ">4")) {
    std::vector<int> n = numbers(body.substr(1));
    report.modify_other_keys = n.size() >= 2 && n[1] >= 0 ? n[1] : 0;
  } else if (final == 'u' && starts_with(body, "?")) {
    std::vector<int> n = numbers(body.substr(1));
    report.kitty_flags = n[0] < 0 ? 0 : n[0];
  } else if (final == 'c' && starts_with(body, "?")) {
    report.answered = true;
    done = true;
  } else {
    return false;
  }
  return true;
}

// An answer in a string (OSC or DCS body): the cursor colour, or DECRQSS's cursor style.
void take_string_answer(char kind, std::string_view body, TerminalReport& report) {
  if (kind == ']' && starts_with(body, "12;")) report.cursor_colour = true;
  if (kind == 'P' && starts_with(body, "1$r") && body.size() > 5 && body.substr(body.size() - 2) == " q") {
    std::vector<int> n = numbers(body.substr(3, body.size() - 5));
    if (n[0] >= 0) report.cursor_style = n[0];
  }
}

// Where a string that starts at `from` ends (at BEL or ST), and where what follows it begins; npos while
// its end has not come.
struct StringEnd {
  std::size_t end = std::string::npos;
  std::size_t after = 0;
};

StringEnd string_end(std::string_view input, std::size_t from) {
  for (std::size_t j = from; j < input.size(); ++j) {
    if (input[j] == '\x07') return {j, j + 1};
    if (input[j] == '\x1b' && j + 1 < input.size() && input[j + 1] == '\\') return {j, j + 2};
  }
  return {};
}

// The position of a control sequence's final byte, searched from `from`; the input's size while it has not
// come.
std::size_t csi_final(std::string_view input, std::size_t from) {
  std::size_t j = from;
  while (j < input.size() && (static_cast<unsigned char>(input[j]) < 0x40 || input[j] > 0x7E))
    ++j;
  return j;
}

}  // namespace

bool take_answers(std::string& input, TerminalReport& report) {
  bool done = false;
  std::string rest;
  std::size_t i = 0;
  while (i < input.size()) {
    if (input[i] != '\x1b') {
      rest += input[i++];
      continue;
    }
    if (i + 1 >= input.size()) break;  // perhaps the start of an answer: wait for the rest
    const char kind = input[i + 1];
    if (kind == '[') {
      const std::size_t j = csi_final(input, i + 2);
      if (j >= input.size()) break;
      const std::string_view body(input.data() + i + 2, j - i - 2);
      if (!take_csi_answer(body, input[j], report, done)) rest.append(input, i, j + 1 - i);
      i = j + 1;
      continue;
    }
    if (kind == ']' || kind == 'P') {
      const StringEnd e = string_end(input, i + 2);
      if (e.end == std::string::npos) {
        if (input.size() - i > 256) {  // not an answer after all: a key, and what follows it
          rest += input[i++];
          continue;
        }
        break;
      }
      take_string_answer(kind, std::string_view(input.data() + i + 2, e.end - i - 2), report);
      i = e.after;
      continue;
    }
    rest += input[i++];
  }
  rest.append(input, i, std::string::npos);
  input = std::move(rest);
  return done;
}

TerminalSetup terminal_setup(const TerminalCaps& caps, const TerminalReport& report) {
  TerminalSetup s;
  std::string leave;  // built from the end: each change's undoing goes in front of the ones before it
  dec_mode(s, leave, report, kAlternateScreenMode, true, caps.alternate_screen);
  dec_mode(s, leave, report, kAutowrapMode, false, true);
  dec_mode(s, leave, report, kCursorShownMode, false, caps.cursor_visibility);
  // The application keypad (DECKPAM, ESC =; given back with DECKPNM, ESC >).
  {
    auto it = report.modes.find(kKeypadMode);
    bool change = it == report.modes.end() || it->second == 2;
    if (change) {
      s.enter += "\x1b=";
      leave.insert(0, "\x1b>");
    }
  }
  // Modified-key reports: modifyOtherKeys 2, given back as it was, or reset to the terminal's own setting
  // (CSI > 4 m) where it could not say; the kitty protocol only where the terminal has it (its stack of flags
  // gives back exactly what was there).
  bool xterm_family = caps.answers_queries && report.answered;
  if (report.modify_other_keys) {
    if (*report.modify_other_keys != 2) {
      s.enter += "\x1b[>4;2m";
      leave.insert(0, "\x1b[>4;" + std::to_string(*report.modify_other_keys) + "m");
    }
  } else if (xterm_family) {
    s.enter += "\x1b[>4;2m";
    leave.insert(0, "\x1b[>4m");
  }
  if (report.kitty_flags) {
    s.enter += "\x1b[>1u";
    leave.insert(0, "\x1b[<u");
  }
  // Given back after the program's own cursor shape and colours: the cursor style as it was, the colours and
  // the cursor colour reset.
  std::string reset = "\x1b[0m";
  if (report.cursor_style) {
    reset += "\x1b[" + std::to_string(*report.cursor_style) + " q";
  } else if (xterm_family) {
    reset += "\x1b[0 q";
  }
  if (report.cursor_colour) reset += "\x1b]112\x07";
  // Without an alternate screen the program's screen is cleared before the shell comes back.
  if (!caps.alternate_screen) reset += "\x1b[H\x1b[2J";
  s.leave = reset + leave;
  // The kitty pop and modifyOtherKeys go first at the end; the modes after the reset of colours.
  return s;
}

}  // namespace quillard::platform
