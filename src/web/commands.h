#pragma once

// The commands of the browser view for the command line: `serve`, `due` and `passwd`.

#include <optional>
#include <string>
#include <vector>

#include "platform/settings.h"

namespace quillard::web {

// `quillard due [DAYS] [--csv]`: the due list of the current folder on standard output. 0, or 1 when the
// files cannot be read, 2 for bad arguments.
int run_due(const std::vector<std::string>& args, const platform::Settings& settings);

// Runs the command named by args[0] when it is one of these, with the installation settings; nullopt
// otherwise.
std::optional<int> run_web_command(const std::vector<std::string>& args, const platform::Settings& settings);

}  // namespace quillard::web
