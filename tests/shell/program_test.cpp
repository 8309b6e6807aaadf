/*
 * Runs a program on a Station over a fresh data folder, to check what a run-time halt leaves
 * behind (exit code, error code and dump file) and which values the program's globals hold before
 * anything has run.
 */
#include "program/program.h"

#include <fstream>
#include <sstream>

#include "platform/error_codes.h"
#include "platform/keys.h"
#include "program_harness.h"
#include "storage/storage.h"

namespace quillard::testing {
namespace {

TEST(Program, AHaltInAProcedureEndsWith255AndListsTheOpenFilesInTheDump) {
  DataFolder folder;
  Station station(folder.path());
  program::Program& p = *station.p;
  // Leaves the writer file open, so that the dump has an open file to list.
  ASSERT_EQ(storage::CREATE(p.WRI), 0);
  // The keys are queued beforehand, as nobody can press one during the run.
  station.console.key(platform::key::kEnter).key(platform::key::kEnter);
  Outcome out = station.run([](program::Program&) { platform::run_time_error(platform::kInvalidKeyFile, "X"); });
  ASSERT_TRUE(out.exit_code);
  EXPECT_EQ(*out.exit_code, 255);
  // The program's error code is the general halt code; the specific error passed in appears in the
  // dump.
  EXPECT_EQ(p.error_code(), platform::kRunTimeHalt);
  std::ifstream dump(folder.file("QUILLARD.DMP"), std::ios::binary);
  std::stringstream text;
  text << dump.rdbuf();
  EXPECT_NE(text.str().find("ERROR CODE:38 INVALID KEY FILE"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("OPEN FILES:"), std::string::npos);
  EXPECT_NE(text.str().find("FILE O"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("WRITER.K01"), std::string::npos);
}

TEST(Program, GlobalValuesStartEmpty) {
  DataFolder folder;
  Station station(folder.path());
  program::Program& p = *station.p;
  EXPECT_EQ(p.request_code, program::kDone);
  EXPECT_TRUE(p.message_text.blank());
  EXPECT_TRUE(p.last_client.blank());
  EXPECT_EQ(p.last_needed_date.get(), 0);
  EXPECT_TRUE(p.all_dates.blank());
}

}  // namespace
}  // namespace quillard::testing
