/*
 * Checks the exchange with a terminal at the start and end of a session. TerminalCaps says what
 * the terminal can do, terminal_queries builds the questions from it, and take_answers moves the
 * answers out of the typed input into a TerminalReport. From the caps and the report,
 * terminal_setup makes two strings: enter switches modes on the way in, and leave undoes those
 * switches. The tests compare these strings byte for byte or by parts, and no real terminal is
 * needed.
 */
#include "platform/terminal_modes.h"

#include <gtest/gtest.h>

#include <string>

namespace quillard::platform {
namespace {

// Finds the part anywhere in the string, so a check with it says nothing about position or
// repetition.
bool has(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// Sets only the name; the other capabilities keep the defaults of TerminalCaps, which the expected
// strings below depend on.
TerminalCaps xterm() {
  TerminalCaps caps;
  caps.term = "xterm-256color";
  return caps;
}

TEST(TerminalAnswers, AreTakenOutOfTheInputAndTheKeysTypedMeanwhileStay) {
  TerminalReport r;
  // Six answers and a closing DA1 answer, "\x1b[?62;22c", stand between typed keys. The Up key,
  // "\x1b[A", also starts with an escape but must stay in the input, along with a and b.
  std::string input =
      "a\x1b[?1049;2$y\x1b[?7;1$y\x1b[?66;0$y\x1b[>4;1m\x1b[?5u\x1bP1$r4 "
      "q\x1b\\\x1b]12;rgb:0000/0000/0000\x1b\\"
      "\x1b[Ab\x1b[?62;22c";
  EXPECT_TRUE(take_answers(input, r));
  EXPECT_EQ(input, "a\x1b[Ab");
  EXPECT_TRUE(r.answered);
  EXPECT_EQ(r.modes.at(1049), 2);
  EXPECT_EQ(r.modes.at(7), 1);
  EXPECT_EQ(r.modes.at(66), 0);
  EXPECT_EQ(r.modify_other_keys, 1);
  EXPECT_EQ(r.kitty_flags, 5);
  EXPECT_EQ(r.cursor_style, 4);
  EXPECT_TRUE(r.cursor_colour);
}

TEST(TerminalAnswers, AnAnswerCutShortWaitsForItsRest) {
  TerminalReport r;
  std::string input = "x\x1b[?10";
  // The unfinished sequence is left in the input, so appending the next read completes it: "?10"
  // and "49;1$y" become mode 1049 with value 1.
  EXPECT_FALSE(take_answers(input, r));
  EXPECT_EQ(input, "x\x1b[?10");
  input += "49;1$y\x1b[?1;2c";
  EXPECT_TRUE(take_answers(input, r));
  EXPECT_EQ(input, "x");
  EXPECT_EQ(r.modes.at(1049), 1);
}

TEST(TerminalSetup, GivesBackExactlyWhatTheTerminalHad) {
  TerminalReport r;
  r.answered = true;
  // Mode values are those of a DECRPM answer: 0 not recognised, 1 set, 2 reset, 3 permanently set,
  // 4 permanently reset.
  r.modes = {{1049, 2}, {7, 1}, {25, 1}, {66, 2}};
  r.modify_other_keys = 2;  // started with modifyOtherKeys 2: left as it is
  // Zero flags is still an answer, so enter pushes the kitty keyboard mode and leave pops it; a
  // report without this answer gets neither.
  r.kitty_flags = 0;
  r.cursor_style = 4;
  r.cursor_colour = true;
  TerminalSetup s = terminal_setup(xterm(), r);
  EXPECT_EQ(s.enter, "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b=\x1b[>1u");
  EXPECT_FALSE(has(s.leave, "\x1b[>4")) << "modifyOtherKeys was 2 and stays 2";
  EXPECT_TRUE(has(s.leave, "\x1b[4 q")) << "the cursor style it had";
  EXPECT_TRUE(has(s.leave, "\x1b]112\x07")) << "the cursor colour reset";
  EXPECT_TRUE(has(s.leave, "\x1b[<u\x1b>\x1b[?25h\x1b[?7h\x1b[?1049l")) << "in reverse order";

  r.modify_other_keys = 1;
  s = terminal_setup(xterm(), r);
  EXPECT_TRUE(has(s.enter, "\x1b[>4;2m"));
  EXPECT_TRUE(has(s.leave, "\x1b[>4;1m")) << "modifyOtherKeys back to 1";
  EXPECT_FALSE(has(s.leave, "\x1b[>4;0m"));
}

TEST(TerminalSetup, ChangesOnlyTheModesThatNeedIt) {
  TerminalReport r;
  r.answered = true;
  r.modes = {{1049, 1}, {7, 2}, {25, 4}, {66, 1}};  // on already, off already, fixed, on already
  TerminalSetup s = terminal_setup(xterm(), r);
  EXPECT_FALSE(has(s.enter, "1049")) << s.enter;
  EXPECT_FALSE(has(s.enter, "?7"));
  EXPECT_FALSE(has(s.enter, "?25"));
  EXPECT_FALSE(has(s.enter, "\x1b="));
  // A mode that enter did not switch must not be switched by leave either, or the terminal would
  // end up different from how it began.
  EXPECT_FALSE(has(s.leave, "1049") || has(s.leave, "?7h") || has(s.leave, "?25h") || has(s.leave, "\x1b>"));
}

TEST(TerminalSetup, SendsNothingATerminalDidNotSayItKnows) {
  // The Linux console: not asked; no modified-key requests, no cursor style or colour.
  TerminalCaps linux_console;
  linux_console.term = "linux";
  linux_console.answers_queries = false;
  linux_console.alternate_screen = false;
  EXPECT_EQ(terminal_queries(linux_console), "");
  TerminalSetup s = terminal_setup(linux_console, TerminalReport{});
  // Without any answers, wrapping, the cursor and the keypad are still switched; only the
  // alternate screen is left out, because the caps rule it out.
  EXPECT_EQ(s.enter, "\x1b[?7l\x1b[?25l\x1b=");
  EXPECT_FALSE(has(s.leave, "\x1b[>") || has(s.leave, "\x1b[<u") || has(s.leave, " q") ||
               has(s.leave, "\x1b]"));
  EXPECT_TRUE(has(s.leave, "\x1b[2J")) << "without an alternate screen the screen is cleared";

  // An xterm that answered only DA1: modifyOtherKeys reset to the terminal's own setting, no kitty.
  TerminalReport only_da1;
  only_da1.answered = true;
  s = terminal_setup(xterm(), only_da1);
  EXPECT_TRUE(has(s.enter, "\x1b[>4;2m"));
  EXPECT_TRUE(has(s.leave, "\x1b[>4m"));
  EXPECT_FALSE(has(s.enter, "\x1b[>1u"));
  EXPECT_FALSE(has(s.leave, "\x1b]112"));

  // The queries of a terminal of the xterm family end with DA1.
  std::string q = terminal_queries(xterm());
  // Terminals answer in order and nearly all know DA1, so its answer marks the end of the others,
  // even where some queries got none.
  EXPECT_EQ(q.substr(q.size() - 3), "\x1b[c");
  EXPECT_TRUE(has(q, "\x1b[?1049$p") && has(q, "\x1b[?4m") && has(q, "\x1b[?u"));
}

TEST(TerminalCaps, TerminfoSaysWhatATerminalCanDo) {
  TerminalCaps vt100 = TerminalCaps::from_terminfo("vt100");
  // The entries come from the terminfo database of the machine, which may lack this one.
  if (!vt100.described) GTEST_SKIP() << "no terminfo entry for vt100";
  EXPECT_LT(vt100.colours, 8);
  EXPECT_FALSE(vt100.alternate_screen);
  EXPECT_FALSE(vt100.answers_queries);
  EXPECT_FALSE(vt100.unusable());
  TerminalCaps x = TerminalCaps::from_terminfo("xterm-256color");
  EXPECT_GE(x.colours, 256);
  EXPECT_TRUE(x.alternate_screen && x.blink && x.cursor_visibility && x.answers_queries);
  TerminalCaps dumb = TerminalCaps::from_terminfo("dumb");
  // ASSERT rather than EXPECT, because the reason is dereferenced on the next line and exists only
  // for an unusable terminal.
  ASSERT_TRUE(dumb.unusable());
  EXPECT_TRUE(has(*dumb.unusable(), "cannot place the cursor"));
  TerminalCaps unknown = TerminalCaps::from_terminfo("no-such-terminal-here");
  ASSERT_TRUE(unknown.unusable());
  EXPECT_TRUE(has(*unknown.unusable(), "no description"));
}

}  // namespace
}  // namespace quillard::platform
