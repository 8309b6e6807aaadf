#pragma once

// `quillard check [--repair]`: verifies every data file of the folder against its declaration, its slots and
// memo chains, and every key file against the data file; prints one line per problem and a summary line. With
// repair, rebuilds the key files of every data file whose key files are missing or inconsistent, then checks
// again.

#include "utilities/admin_files.h"

namespace quillard::utilities {

// Returns kAdminDone when the folder has no problem (after the repair, when asked for), kAdminProblems
// otherwise.
int check_command(AdminContext& context, bool repair);

}  // namespace quillard::utilities
