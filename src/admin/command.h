#pragma once

// The command line of the admin commands: `quillard check [--repair]`, `quillard export FILE`,
// `quillard import FILE`, `quillard --help`.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "admin/files.h"

namespace quillard::admin {

enum class AdminCommand { kCheck, kRepair, kExport, kImport, kHelp };

struct AdminRequest {
  AdminCommand command = AdminCommand::kHelp;
  const storage::FileDecl* file = nullptr;  // export and import
};

// The request the arguments after the program's name make; nullopt, with the reason in `error`, when they are
// not a command.
std::optional<AdminRequest> parse_admin_arguments(const std::vector<std::string>& args, std::string& error);

// The usage text.
std::string admin_usage();

// Runs the command the arguments name. Bad arguments print the reason and the usage on the error stream and
// give kExitUsage; --help prints the usage on the output.
int run_admin(const std::vector<std::string>& args, AdminContext& context);

}  // namespace quillard::admin
