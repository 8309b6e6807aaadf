// The program's own options: --version, and the data folder from --data or QUILLARD_DATA, for the admin
// commands as for the program.

#include "backup_fixture.h"

namespace quillard::e2e {
namespace {

// Starts the real program with different arguments, current folders and QUILLARD_DATA values, and
// reads its exit status and output. The check command serves as the probe, since it succeeds where
// the data files are and fails in a folder without them.
std::string quillard() {
  return binary_dir() + "/quillard";
}

TEST(CommandLine, VersionSaysTheProgramAndItsVersion) {
  ProgramRun r = run(quillard(), {"--version"}, "/");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "quillard 1.1\n");
}

TEST(CommandLine, TheDataFolderComesFromDataOrQuillardData) {
  TempDir data;
  make_data(data.path(), 2);
  TempDir elsewhere;
  // Keeps a QUILLARD_DATA from the tester's own environment out of the runs that are meant to go
  // without it.
  const std::pair<std::string, std::string> no_setting{"QUILLARD_DATA", ""};
  ProgramRun here = run(quillard(), {"check"}, elsewhere.path(), "", {no_setting});
  EXPECT_NE(here.status, 0) << "no data files in the current folder:\n" << here.output;

  ProgramRun option = run(quillard(), {"--data", data.path(), "check"}, elsewhere.path(), "", {no_setting});
  EXPECT_EQ(option.status, 0) << option.output;
  ProgramRun joined = run(quillard(), {"--data=" + data.path(), "check"}, elsewhere.path(), "", {no_setting});
  EXPECT_EQ(joined.status, 0) << joined.output;
  ProgramRun setting = run(quillard(), {"check"}, elsewhere.path(), "", {{"QUILLARD_DATA", data.path()}});
  EXPECT_EQ(setting.status, 0) << setting.output;
  // The setting names the folder without data files, where check fails as in the first run, so
  // status 0 shows that the option won.
  ProgramRun both = run(quillard(), {"--data", data.path(), "check"}, elsewhere.path(), "",
                        {{"QUILLARD_DATA", elsewhere.path()}});
  EXPECT_EQ(both.status, 0) << "--data goes before QUILLARD_DATA:\n" << both.output;
}

TEST(CommandLine, AMissingDataFolderIsRefusedNotMade) {
  TempDir parent;
  std::string missing = parent.file("no such folder");
  ProgramRun r = run(quillard(), {"--data", missing, "check"}, "/");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("cannot use the data folder " + missing), std::string::npos) << r.output;
  EXPECT_FALSE(std::filesystem::exists(missing));
  // An option without its value is a usage error with status 2, distinct from the 1 for a folder
  // that cannot be used.
  ProgramRun bare = run(quillard(), {"--data"}, "/");
  EXPECT_EQ(bare.status, 2) << bare.output;
}

}  // namespace
}  // namespace quillard::e2e
