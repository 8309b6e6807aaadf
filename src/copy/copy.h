#pragma once

// Copy tracking: the five copy lists, the copy form, the ad-copy text editor and the needed-date selection.
//
// A list shows the copies of COPY.DAT in the order of one of its keys, 15 at a time, and adds, changes and
// deletes them through the copy form. It leaves the request code as it found it and the record buffer blank.
//
// The copy form and the text editor are called with the request code program::kAdd (blank record buffer and
// memo, no current record), kChange or kDelete (the copy read by its record number, which is the file's
// current record). They return kDone when they wrote the file, with the copy written in the record buffer and
// as the current record after an add or change; otherwise the request code is left as it was.

#include "program/program.h"

namespace quillard::copy {

// The lists, one per key of COPY.DAT.
void COMPANYNAME(program::Program& p);  // by client, then needed date
void DATENEEDED(program::Program& p);   // by needed date; only the copies of the needed-date selection
void SALESPERSON(program::Program& p);  // by account executive
void ANNOUNCER(program::Program& p);    // by announcer
void PRODUCT(program::Program& p);      // by product, then client

// The copy form: every field of one copy, the pick-list lookups, and the record-update protocol.
void COPY_UPDATE(program::Program& p);

// The text of the commercial (the copy's memo), 20 lines of 60 characters beside a ruler of reading
// seconds. It writes the whole copy when the text is saved.
void MEMO_EDIT(program::Program& p);

// Asks for the needed-date selection (all dates, or one date) and shows the needed-date list for it, as often
// as the user likes; returns when the window is left.
void DATESELECT(program::Program& p);

}  // namespace quillard::copy
