// The snapshot points of a headless key script: taken out of the bursts around them, run while the program
// waits with nothing typed ahead, never seen as a key.

#include "platform/headless_console.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/keys.h"

namespace quillard::platform {
namespace {

// The codes of the keys the console gives a program that waits for each in turn, until the script runs out.
// `read`, when given, is filled as the keys come (a snapshot hook can look at it).
std::vector<int> read_all(HeadlessConsole& console, std::vector<int>* read = nullptr) {
  std::vector<int> local;
  std::vector<int>& codes = read != nullptr ? *read : local;
  try {
    for (;;) {
      console.wait_input(250);
      while (std::optional<KeyEvent> event = console.take_key())
        codes.push_back(event->code);
    }
  } catch (const ScriptEnded&) {
  }
  return codes;
}

TEST(HeadlessSnapshot, RunsWhereTheScriptSaysAndIsNeverAKey) {
  struct Case {
    const char* title;
    std::function<void(HeadlessConsole&)> script;
    std::vector<int> keys;
    std::vector<std::size_t> keys_before_each;  // how many keys the program had read at each snapshot
  };
  const Case cases[] = {
      {"in a burst",
       [](HeadlessConsole& c) {
         c.keys({'a', kSnapshot, 'b'});
       },
       {'a', 'b'},
       {1}},
      {"at the front and at the end",
       [](HeadlessConsole& c) {
         c.keys({kSnapshot, 'a', kSnapshot});
       },
       {'a'},
       {0, 1}},
      {"on its own and as a key",
       [](HeadlessConsole& c) { c.key('a').snapshot().key(kSnapshot).key('b'); },
       {'a', 'b'},
       {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    FakeClock clock;
    HeadlessConsole console(clock);
    std::vector<int> read;
    std::vector<std::size_t> at;
    bool typed_ahead = false;
    console.set_snapshot_hook([&] {
      at.push_back(read.size());
      typed_ahead = typed_ahead || console.peek_key() != nullptr;
    });
    c.script(console);
    read_all(console, &read);
    EXPECT_EQ(read, c.keys);
    EXPECT_EQ(at, c.keys_before_each);
    EXPECT_FALSE(typed_ahead) << "the rest of a burst comes after the snapshot, not with it";
  }
}

TEST(HeadlessSnapshot, APeekOrAPollDoesNotReachIt) {
  FakeClock clock;
  HeadlessConsole console(clock);
  int snapshots = 0;
  console.set_snapshot_hook([&] { ++snapshots; });
  console.keys({'a', kSnapshot, 'b'});
  ASSERT_TRUE(console.wait_input(250));
  ASSERT_EQ(console.take_key()->code, 'a');
  EXPECT_EQ(console.peek_key(), nullptr);
  EXPECT_FALSE(console.wait_input(0)) << "a look at what has arrived waits for nothing";
  EXPECT_EQ(snapshots, 0);
  ASSERT_TRUE(console.wait_input(250));
  EXPECT_EQ(snapshots, 1);
  EXPECT_EQ(console.take_key()->code, 'b');
}

TEST(HeadlessSnapshot, ComesAfterAPauseHasPassed) {
  FakeClock clock;
  HeadlessConsole console(clock);
  std::int64_t at_ms = -1;
  console.set_snapshot_hook([&] { at_ms = clock.monotonic_ms(); });
  const std::int64_t start = clock.monotonic_ms();
  console.pause(1000).snapshot().key('a');
  EXPECT_EQ(read_all(console), std::vector<int>{'a'});
  EXPECT_EQ(at_ms - start, 1000);
}

TEST(HeadlessSnapshot, WithoutAHookTheScriptGoesOn) {
  FakeClock clock;
  HeadlessConsole console(clock);
  console.snapshot().keys({'a', kSnapshot, key::kEnter});
  EXPECT_EQ(read_all(console), (std::vector<int>{'a', key::kEnter}));
}

}  // namespace
}  // namespace quillard::platform
