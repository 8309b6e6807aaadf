/*
 * Turns the words after the program's name into one AdminRequest and carries it out. run_admin
 * parses first, so a bad command line ends with the usage text before a command has started. The
 * parser also resolves the file name to its declaration, which is why the export and import
 * branches can dereference the pointer. The usage text lists backup and restore too, but the
 * parser answers those with "unknown command": run_backup_command has to see the arguments first.
 */
#include "admin/command.h"

#include <ostream>

#include "admin/check.h"
#include "admin/transfer.h"

namespace quillard::admin {

namespace {

// The separator goes in front of a name once `names` holds something, so no comma is left at the
// end.
std::string file_names() {
  std::string names;
  for (const storage::FileDecl* decl : declared_files())
    names += (names.empty() ? "" : ", ") + std::string(decl->name);
  return names;
}

}  // namespace

std::optional<AdminRequest> parse_admin_arguments(const std::vector<std::string>& args, std::string& error) {
  if (args.empty()) {
    error = "no command given";
    return std::nullopt;
  }
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    // With more arguments this does not return but falls through to the last lines: `help check`
    // gives "help takes no arguments".
    if (args.size() == 1) return AdminRequest{AdminCommand::kHelp, nullptr};
  } else if (command == "check") {
    if (args.size() == 1) return AdminRequest{AdminCommand::kCheck, nullptr};
    if (args.size() == 2 && args[1] == "--repair") return AdminRequest{AdminCommand::kRepair, nullptr};
    error = "check takes only --repair";
    return std::nullopt;
  } else if (command == "export" || command == "import") {
    // The count is tested first because args[1] exists only from two arguments on; `export` alone
    // gets the list of names to choose from.
    if (args.size() != 2) {
      error = command + " takes one file: " + file_names();
      return std::nullopt;
    }
    const storage::FileDecl* file = declared_file(args[1]);
    if (file == nullptr) {
      error = "\"" + args[1] + "\" is not one of the program's files: " + file_names();
      return std::nullopt;
    }
    // `command` is one of two words here, so what is not export is import.
    return AdminRequest{command == "export" ? AdminCommand::kExport : AdminCommand::kImport, file};
  } else {
    error = "unknown command \"" + command + "\"";
    return std::nullopt;
  }
  error = command + " takes no arguments";
  return std::nullopt;
}

std::string admin_usage() {
  return "usage: quillard                    run the program on the files of the current folder\n"
         "       quillard check [--repair]   check every data, key and memo file of the folder;\n"
         "                                   --repair mends what the live records show to be right\n"
         "       quillard export FILE        write the records of FILE as CSV on standard output\n"
         "       quillard import FILE        add the records of CSV on standard input to FILE\n"
         "       quillard backup FOLDER      copy the data, key and memo files into FOLDER, consistently\n"
         "       quillard restore ARCHIVE    put a backup made by BACK.EXE back (no station may have the files open)\n"
         "       quillard report KIND ...    print a production order or an affidavit (quillard report --help)\n"
         "       quillard --keytest          show the code of every key pressed\n"
         "FILE is one of " +
         file_names() +
         " (any case, .DAT optional).\n"
         "Exit codes: 0 done, 1 problems found or rows refused, 2 usage, 255 halted on a damaged file.\n";
}

int run_admin(const std::vector<std::string>& args, AdminContext& context) {
  std::string error;
  std::optional<AdminRequest> request = parse_admin_arguments(args, error);
  if (!request) {
    context.err << "quillard: " << error << '\n' << admin_usage();
    return kExitUsage;
  }
  // There is no default, so a compiler can warn when a new AdminCommand has no case; the return
  // below covers a value outside the enumerators.
  switch (request->command) {
    case AdminCommand::kHelp:
      context.out << admin_usage();
      return kExitDone;
    case AdminCommand::kCheck:
      return check_command(context, false);
    case AdminCommand::kRepair:
      return check_command(context, true);
    case AdminCommand::kExport:
      return export_command(context, *request->file);
    case AdminCommand::kImport:
      return import_command(context, *request->file);
  }
  return kExitUsage;
}

}  // namespace quillard::admin
