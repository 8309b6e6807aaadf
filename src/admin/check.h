#pragma once

// `quillard check [--repair]`: verifies every data file of the folder against its declaration, its slots and
// memo chains, and every key file against the data file; prints one line per problem and a summary line. With
// repair, rebuilds the key files of every data file whose key files are missing or inconsistent, then checks
// again.

#include "admin/files.h"

namespace quillard::admin {

// Returns kExitDone when the folder has no problem (after the repair, when asked for), kExitNotDone
// otherwise.
int check_command(AdminContext& context, bool repair);

}  // namespace quillard::admin
