#pragma once

// The reports: the production order, the affidavit and the co-op affidavit of one client's copies for one
// needed-by date, each with its prompt, its two choice lists and its printing, and the print confirmation.
//
// A prompt (SINGLE, AFFIDAVIT, COOPREP) starts from the last client and the last needed date (COOPREP from a
// blank client), checks a typed company by COP:CLIENTKEY and a typed date by COP:NEEDKEY, opens a choice list
// as a lookup when the value has no copy, and prints at its last field; it stays open for another print and
// leaves the last client and the last needed date as chosen.
//
// A choice list is called with the request code program::kLookup and the wanted value in the copy record
// buffer (COP:CLIENT with COP:NEEDEDBY, or COP:NEEDEDBY); Enter returns the request code 0 with the chosen
// copy in the record buffer, any other way out leaves the request code as it was (also at once for a list
// with no copies).
//
// A printing procedure (PROD_REP, AFF_REP, COOP_REP) asks CONFIRM_PRT first and prints nothing on Esc; it
// prints the copies of the last client with the last needed date to p.printer and leaves the request code as
// it found it. Ctrl-Esc while printing runs out the page and stops.

#include "program/program.h"

namespace quillard::reports {

// The production order.
void SINGLE(program::Program& p);
void GET_CLT(program::Program& p);
void GET_NEED(program::Program& p);
void PROD_REP(program::Program& p);

// The affidavit: SINGLE's prompt and lists, AFF_REP's printing.
void AFFIDAVIT(program::Program& p);
void AFF_REP(program::Program& p);

// The co-op affidavit: the copies whose COP:COOP is "Y".
void COOPREP(program::Program& p);
void GET_CLT_COOP(program::Program& p);
void GET_NEED_COO(program::Program& p);
void COOP_REP(program::Program& p);

// The last question before printing: the caller prints unless the last key is Esc.
void CONFIRM_PRT(program::Program& p);

}  // namespace quillard::reports
