#pragma once

// `quillard export FILE` and `quillard import FILE`: the live records of a file as CSV (see admin_csv.h and
// admin_fields.h), and records added from CSV through ADD under the same locks as a station.

#include "admin/files.h"

namespace quillard::admin {

// Writes the live records of the file, in record-number order, as CSV on the context's output: a header row
// of the column names, then one row per record. Returns kExitDone, or kExitNotDone when the file cannot be
// opened or a record holds a value that the CSV cannot give back exactly (each such value is named on the
// error stream), or kExitHalt when the storage layer stopped on damage.
int export_command(AdminContext& context, const storage::FileDecl& file);

// Reads CSV from the context's input and adds every row as a record of the file. The header row names the
// columns, in any order; a column that is missing is blank. A row that cannot be taken is named on the error
// stream with its line number and what is wrong, and nothing of it is written; the other rows are added. A
// missing data file is created first. Returns kExitDone when every row was added, kExitNotDone when a row
// was refused or the input or the file cannot be used, kExitHalt when the storage layer stopped on damage.
int import_command(AdminContext& context, const storage::FileDecl& file);

}  // namespace quillard::admin
