#pragma once

// The four pick lists: the browses of copywriters, announcers, account executives and products, and the forms
// that add, change and delete one name.
//
// A browse runs in maintenance mode (from the "Pick Lists" pull-down) or, when the request code is
// program::kLookup, as a lookup for a form: the form puts the typed name into the pick-list file's name
// field, reads that record by key, sets the request code to 4 and calls the browse. Enter on a name then
// returns with the chosen record in the record buffer and the request code 0; Esc (or Ctrl-Esc) returns with
// the request code as it was given.
//
// A form is called with the request code kAdd (blank record buffer, no current record), kChange or kDelete
// (the record read by its record number, which is the file's current record). It returns kDone when it wrote
// the file, with the record written in the record buffer and as the current record after an add or change;
// otherwise the request code is left as it was.

#include "program/program.h"

namespace quillard::picklists {

// The browses.
void WRITERLOOK(program::Program& p);    // WRITER.DAT, the copywriters
void ANNOUNCELIST(program::Program& p);  // ANNOUNCE.DAT, the announcers
void ACCOUNT(program::Program& p);       // SALESPER.DAT, the account executives
void PRODLIST(program::Program& p);      // PRODUCT.DAT, the products

// The forms.
void WRITELOOK(program::Program& p);
void ANNOUNCELOOK(program::Program& p);
void UPDACCEXEC(program::Program& p);
void PRODUCTLOOK(program::Program& p);

}  // namespace quillard::picklists
