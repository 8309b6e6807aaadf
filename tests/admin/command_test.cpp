/*
 * Tests how the words of a command line become a request, and what the user gets when they do not.
 * A table runs the parser alone, from words to command and file; the second test runs whole
 * commands in an empty folder and looks at the exit code, both outputs and the folder itself.
 */
#include "admin/command.h"

#include <gtest/gtest.h>

#include "admin/helpers.h"

namespace quillard::admin {
namespace {

TEST(AdminCommand, ArgumentsMakeACommandOrAUsageError) {
  struct Case {
    std::vector<std::string> args;
    std::optional<AdminCommand> command;
    // Stays null for the commands that take no file, and for the rejected rows, where it is not
    // compared.
    const storage::FileDecl* file = nullptr;
  } cases[] = {
      {{"check"}, AdminCommand::kCheck},
      {{"check", "--repair"}, AdminCommand::kRepair},
      {{"export", "COPY.DAT"}, AdminCommand::kExport, &storage::kCopyFile},
      {{"export", "copy"}, AdminCommand::kExport, &storage::kCopyFile},
      {{"import", "Announce.Dat"}, AdminCommand::kImport, &storage::kAnnounceFile},
      {{"import", "salesper"}, AdminCommand::kImport, &storage::kSalesperFile},
      {{"export", "STATION"}, AdminCommand::kExport, &storage::kStationFile},
      {{"export", "writer.dat"}, AdminCommand::kExport, &storage::kWriterFile},
      {{"export", "PRODUCT"}, AdminCommand::kExport, &storage::kProductFile},
      {{"--help"}, AdminCommand::kHelp},
      {{}, std::nullopt},
      {{"check", "--fix"}, std::nullopt},
      {{"check", "--repair", "x"}, std::nullopt},
      {{"export"}, std::nullopt},
      {{"export", "COPY.K01"}, std::nullopt},
      {{"export", "COPY.MEM"}, std::nullopt},
      {{"export", "./COPY.DAT"}, std::nullopt},
      {{"export", "/tmp/COPY.DAT"}, std::nullopt},
      {{"export", "COPY.TXT"}, std::nullopt},
      {{"import", "COPY", "ANNOUNCE"}, std::nullopt},
      {{"--help", "check"}, std::nullopt},
      {{"rebuild"}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string error;
    std::optional<AdminRequest> request = parse_admin_arguments(c.args, error);
    std::string shown = c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    // A mismatch ends the test here, so the lines below do not read a command that is not there.
    ASSERT_EQ(request.has_value(), c.command.has_value()) << shown << ": " << error;
    if (request) {
      EXPECT_EQ(request->command, *c.command) << shown;
      // Compares addresses: "copy" and "COPY.DAT" must both lead to the same declaration.
      EXPECT_EQ(request->file, c.file) << shown;
    } else {
      EXPECT_FALSE(error.empty()) << shown;
    }
  }
}

TEST(AdminCommand, UsageErrorsExitWithTwoAndTouchNothing) {
  testing::AdminFolder folder;
  testing::Outcome bad = folder.run({"export", "NOTES.DAT"});
  EXPECT_EQ(bad.code, kExitUsage);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("\"NOTES.DAT\" is not one of the program's files"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("usage: quillard"), std::string::npos);
  testing::Outcome help = folder.run({"--help"});
  EXPECT_EQ(help.code, kExitDone);
  EXPECT_EQ(help.out, admin_usage());
  EXPECT_EQ(help.err, "");
  // The folder starts out empty, so one file in it would mean that a command had made something.
  EXPECT_TRUE(std::filesystem::is_empty(folder.dir.path()));
}

}  // namespace
}  // namespace quillard::admin
