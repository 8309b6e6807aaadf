#pragma once

// What the field editors share to act on keys: a handler per key, found in a table of the editor's own, and
// the loop that draws the field, reads a key and calls its handler until one says the field is left.
//
//   class TextEntry {                                  // the field being edited
//     Outcome left(int code);                          // one handler per kind of key
//     static const KeyBinding<TextEntry> kKeys[];      // {key::kLeft, &TextEntry::left}, ...
//   };

#include <cstddef>
#include <optional>

#include "screen/ui.h"

namespace quillard::screen::edit {

// What a key handler says: nothing (editing goes on), or the direction in which the field was left.
using Outcome = std::optional<Direction>;
inline constexpr Outcome kGoOn = std::nullopt;

// Left forward when the field completed, else editing goes on.
inline Outcome forward_if(bool completed) {
  return completed ? Outcome(Direction::kForward) : kGoOn;
}

// A handler acts on a key and says what follows: for an editor an Outcome; a screen of the system's own (the
// help viewer) names its own result.
template <class State, class Result = Outcome>
using KeyHandler = Result (State::*)(int code);

// A key and the handler that acts on it.
template <class State, class Result = Outcome>
struct KeyBinding {
  int code;
  KeyHandler<State, Result> handler;
};

// The handler bound to the key; nullptr when the table has none for it.
template <class State, class Result, std::size_t N>
KeyHandler<State, Result> handler_for(const KeyBinding<State, Result> (&table)[N], int code) {
  for (const KeyBinding<State, Result>& binding : table)
    if (binding.code == code) return binding.handler;
  return nullptr;
}

// Draws the field, reads a key and lets the state act on it, until the field is left.
template <class State>
Direction run(State& state, Ui& ui) {
  for (;;) {
    state.draw();
    if (Outcome done = state.on_key(ui.read_field_key())) return *done;
  }
}

}  // namespace quillard::screen::edit
