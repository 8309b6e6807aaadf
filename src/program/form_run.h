#pragma once

// The cycle of a form over its open screen: the copy form, the text editor, the pick-list forms, the station
// setup, the report prompts, the needed-date selection and the information screen run it. Every form's field
// 1 is an invisible control reached at the start and backwards from the first field; Esc there, or Ctrl-Esc
// anywhere, leaves the form. Ctrl-Enter copies the screen into its variables and passes on through every
// field after the current one. A form that deletes shows the record on field 1 and goes straight to its
// confirmation, where Enter leads on to the write and any other key beeps. Every other field completed is the
// form's own step.
//
// What differs between the forms is a FormMode (its message line, its write and confirmation fields, one
// more end key) and the FormSteps it implements.

#include "program/program.h"
#include "program/record_update.h"
#include "storage/storage.h"

namespace quillard::program {

// Field 1 of every form.
constexpr int kFormStart = 1;

struct FormMode {
  // The element id of the message line, shown centred in `message_width` before each field entry; 0: none.
  int message = 0;
  int message_width = 30;
  // A pass started by Ctrl-Enter leaves the message line as the previous step set it while the next field is
  // this one or a later one.
  int message_kept_from = kFormStart + 1;
  // Each completed field sets the message text for the request code (Added, Changed, Press Enter to Delete).
  bool sets_message_text = true;
  // The control that writes the record, and the pause that confirms a delete (0: the form deletes nothing).
  int write = 0;
  int confirm = 0;
  // One more key that ends field entry, handed to FormSteps::end_key before anything else (0: none).
  int end_key = 0;
};

enum class FormEnd {
  kLeft,   // Esc on field 1, or Ctrl-Esc
  kEnded,  // a step of the form ended it
};

// What a form does beyond the cycle. Each step returns true when the form ends.
class FormSteps {
 public:
  // A completed field other than field 1 and the confirmation, with the key that completed it.
  virtual bool completed(int /*field*/, int /*code*/) { return false; }
  // The mode's end key was typed.
  virtual bool end_key() { return false; }
  // The message line has just been shown.
  virtual void message_shown() {}

 protected:
  ~FormSteps() = default;
};

// Runs the cycle over the screen on top until the form ends.
FormEnd run_form(Program& p, const FormMode& mode, FormSteps& steps);

// What the write of a form that has just been opened over the file's record keeps: the record as opened,
// the request code as the operation, and the record's number (none for an add). The fields are shown.
RecordUpdate open_record_update(Program& p, storage::File& file);

// Another station changed the record since the form read it: its version, now in the record buffer, is
// shown with the message and the beep, and the cursor goes to `field`. A pass started by Ctrl-Enter stops
// here, so that the user sees it before anything is written.
void show_changed_record(Program& p, int field);

// The write of a form that ends once its record is written: true when it is (the request code is then kDone),
// or when it was a delete of a record another station deleted meanwhile. Otherwise the form goes on: another
// station's change is shown with the cursor in `changed_field`; a write the file layer refused (the stop
// screen has shown why) stops a pass and leaves the cursor in `refused_field` (0: where the cycle takes it).
bool write_form(Program& p, storage::File& file, RecordUpdate& u, int changed_field, int refused_field);

}  // namespace quillard::program
