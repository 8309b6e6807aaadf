/*
 * Runs a form's field cycle and carries its record from opening to writing. Each round refreshes
 * the message line and the end keys, waits for a completed field, then tests the key in a fixed
 * order: the mode's end key, Ctrl-Esc, Ctrl-Enter, field 1, the delete confirmation, and last the
 * form's own step. Beside the cycle, open_record_update takes the image that write_form later
 * passes to write_record.
 */
#include "program/form_run.h"

#include "platform/keys.h"
#include "screen/ui.h"
#include "values/text.h"

namespace quillard::program {

namespace {

namespace key = platform::key;

void show_message_line(Program& p, const FormMode& mode, FormSteps& steps) {
  screen::Ui& ui = p.ui;
  if (mode.message == 0) return;
  // With the default of 2, a pass whose next field is 5 returns here, so message_shown() is not
  // called either.
  if (ui.passing() && ui.next_field() >= mode.message_kept_from) return;
  ui.set_string(mode.message, values::centre(p.message_text.view(), mode.message_width));
  steps.message_shown();
}

void set_end_keys(screen::Ui& ui, const FormMode& mode) {
  if (mode.end_key != 0) {
    ui.set_end_keys({key::kCtrlEnter, key::kCtrlEsc, mode.end_key});
  } else {
    ui.set_end_keys({key::kCtrlEnter, key::kCtrlEsc});
  }
}

}  // namespace

FormEnd run_form(Program& p, const FormMode& mode, FormSteps& steps) {
  screen::Ui& ui = p.ui;
  for (;;) {
    show_message_line(p, mode, steps);
    set_end_keys(ui, mode);
    const int field = ui.field_entry();
    const int code = ui.last_key();
    if (mode.end_key != 0 && code == mode.end_key) {
      if (steps.end_key()) return FormEnd::kEnded;
      continue;
    }
    if (code == key::kCtrlEsc) return FormEnd::kLeft;
    // Comes before completed(), so that a text set during that step, by show_changed_record for
    // example, still stands when the next round shows the message line.
    if (mode.sets_message_text) set_message_text(p);
    if (code == key::kCtrlEnter) {
      ui.pass_through_from_current();  // every following field completes as if Enter was typed
      continue;
    }
    if (field == kFormStart) {
      if (code == key::kEsc) return FormEnd::kLeft;
      if (mode.confirm != 0 && p.request_code == kDelete) ui.select(mode.confirm);  // shown, not edited
    } else if (mode.confirm != 0 && field == mode.confirm) {
      if (code == key::kEnter) {
        ui.select(mode.write);
      } else {
        ui.beep();
      }
    } else if (steps.completed(field, code)) {
      return FormEnd::kEnded;
    }
  }
}

RecordUpdate open_record_update(Program& p, storage::File& file) {
  RecordUpdate u;
  u.opened = image_of(file);
  // Kept apart because write_form sets the request code to kDone, which no longer tells an add
  // from a change or a delete.
  u.operation = p.request_code;
  p.ui.display_fields();
  u.record = u.operation == kAdd ? 0 : storage::POINTER(file);
  return u;
}

void show_changed_record(Program& p, int field) {
  p.message_text.assign(kChangedByAnotherStation);
  p.ui.stop_pass();
  p.ui.select(field);
  p.ui.beep();
  p.ui.display_fields();
}

bool write_form(Program& p, storage::File& file, RecordUpdate& u, int changed_field, int refused_field) {
  switch (write_record(p, file, u)) {
    case WriteResult::kWritten:
    case WriteResult::kGone:
      p.request_code = kDone;
      return true;
    case WriteResult::kChanged:
      show_changed_record(p, changed_field);
      return false;
    case WriteResult::kFailed:
      p.ui.stop_pass();
      if (refused_field != 0) p.ui.select(refused_field);
      return false;
  }
  return false;
}

}  // namespace quillard::program
