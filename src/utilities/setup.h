#pragma once

#include "program/program.h"

namespace quillard::utilities {

// The station setup form: keeps record 1 of STATION.DAT (the station's name, AM and FM call letters, two
// address lines and telephone number). Adds the record when there is none yet; a change is checked against
// the record as it was when the form opened, so that another station's change is shown ("CHANGED BY ANOTHER
// STATION") instead of being overwritten. The request code is 0 when the record was written.
void SETUP(program::Program& p);

}  // namespace quillard::utilities
