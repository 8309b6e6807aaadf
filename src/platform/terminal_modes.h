#pragma once

#include <map>
#include <optional>
#include <string>

namespace quillard::platform {

// What the terminal's description (terminfo, for TERM) says it can do.
struct TerminalCaps {
  std::string term;               // TERM
  bool described = true;          // terminfo has an entry for it
  bool cursor_addressing = true;  // cup: the cursor can be put anywhere
  bool hardcopy = false;          // hc: a printing terminal
  int colours = 8;                // colors
  bool alternate_screen = true;   // smcup
  bool blink = true;              // blink
  bool cursor_visibility = true;  // civis and cnorm
  // The terminal is of the xterm family, which answers (or quietly ignores) the queries of its control
  // sequences; the Linux console and the VT terminals would show them as text.
  bool answers_queries = true;

  // Reads terminfo for `term` (TERM when null). Without an entry, `described` is false.
  static TerminalCaps from_terminfo(const char* term);

  // Why the program cannot be shown usefully on this terminal; nullopt when it can.
  std::optional<std::string> unusable() const;
};

// The modes the program changes, as the terminal reported them at start.
struct TerminalReport {
  bool answered = false;                 // the terminal answered the last query (DA1)
  std::map<int, int> modes;              // DECRQM: mode -> 0 unknown, 1 set, 2 reset, 3/4 permanently so
  std::optional<int> modify_other_keys;  // XTQMODKEYS: modifyOtherKeys in use
  std::optional<int> kitty_flags;        // the kitty keyboard protocol's flags in use
  std::optional<int> cursor_style;       // DECRQSS for DECSCUSR: the cursor style in use
  bool cursor_colour = false;            // the cursor colour can be asked for, so it can be set (OSC 12)
};

// The DEC private modes the program changes: alternate screen, autowrap, cursor shown, application keypad.
constexpr int kAlternateScreenMode = 1049;
constexpr int kAutowrapMode = 7;
constexpr int kCursorShownMode = 25;
constexpr int kKeypadMode = 66;

// The queries sent at start, the primary device attributes (DA1, which every such terminal answers) last, so
// that its answer says the others are all in. Empty for a terminal that does not answer queries.
std::string terminal_queries(const TerminalCaps& caps);

// Takes the terminal's answers out of `input`, leaving what else is there (keys typed meanwhile) in order; an
// answer cut short stays for the next call. True once the DA1 answer was taken.
bool take_answers(std::string& input, TerminalReport& report);

// What the program sends to take the terminal and to give it back: each mode changed only where the terminal
// has it and uses it otherwise, and given back as the terminal had it; a request the terminal did not answer
// is sent only in its conventional form to terminals of the xterm family.
struct TerminalSetup {
  std::string enter;
  std::string leave;
};
TerminalSetup terminal_setup(const TerminalCaps& caps, const TerminalReport& report);

}  // namespace quillard::platform
