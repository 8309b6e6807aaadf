/*
 * Checks the text of a dump entry, how it is added to the dump file, and where the machine facts
 * in it come from. Entries are formatted from SystemFacts and a list of open files, so the layout
 * can be tested with made-up values. The facts themselves are tested twice, by parsing fixed texts
 * and by gathering them from the running machine.
 */
#include "screen/dump_file.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <string>

#include "platform/system_info.h"
#include "system_screens_support.h"

namespace quillard::screen {
namespace {

// The processor number is printed behind a fixed "80", so 0 gives 800. Memory figures are
// right-aligned in seven columns, but a longer one such as 12345678 is printed whole and pushes
// the line out.
TEST(DumpFile, WithoutOpenFilesThereIsNoListOfThem) {
  platform::SystemFacts f;
  f.machine = "aarch64";
  f.processor = 0;
  f.coprocessor = "";
  f.os_major = 5;
  f.os_minor = 15;
  f.conventional = {12345678, 1};
  std::string entry = format_dump_entry("REPORT\r\n", f, {});
  EXPECT_EQ(entry,
            "REPORT\r\n"
            "COMPUTER  :aarch64 800 \r\n"
            "OPER. SYS.:5.15\r\n"
            "CONV MEM  :12345678       1\r\n"
            "RAM VM    :      0       0\r\n"
            "DISK VM   :      0       0\r\n"
            "ALL       :      0       0\r\n"
            "-------------------\r\n");
}

TEST(DumpFile, LongFileNamesAreCutAndKindsToFourLetters) {
  DumpOpenFile f{12, 0xAB, "OTHERS", {'C', 'R', 'L'}, std::string(100, 'n')};
  std::string entry = format_dump_entry("", platform::SystemFacts{}, {f});
  EXPECT_NE(entry.find(" 12: AB OTHE CRL " + std::string(78, 'n') + "\r\n"), std::string::npos) << entry;
}

// The first call creates the file and the second adds to its end. A missing folder is not created;
// the call reports it with a negative result.
TEST(DumpFile, AppendsAndCreates) {
  testing::TempDir dir;
  platform::PosixFileSystem fs;
  EXPECT_EQ(append_to_file(fs, dir.file("QUILLARD.DMP"), "one\r\n"), 0);
  EXPECT_EQ(append_to_file(fs, dir.file("QUILLARD.DMP"), "two\r\n"), 0);
  EXPECT_EQ(testing::read_file(dir.file("QUILLARD.DMP")), "one\r\ntwo\r\n");
  EXPECT_LT(append_to_file(fs, dir.file("no/such/folder/QUILLARD.DMP"), "x"), 0);
}

TEST(SystemFactsTest, ReadFromProcTexts) {
  // Starting at 9 shows that both numbers are written even when the text lacks them: "4" has to
  // set minor to 0.
  unsigned major = 9, minor = 9;
  platform::parse_os_release("6.1.0-18-amd64", major, minor);
  EXPECT_EQ(major, 6u);
  EXPECT_EQ(minor, 1u);
  platform::parse_os_release("4", major, minor);
  EXPECT_EQ(major, 4u);
  EXPECT_EQ(minor, 0u);
  platform::parse_os_release("weird", major, minor);
  EXPECT_EQ(major, 0u);
  const std::string meminfo = "MemTotal:       16000000 kB\nMemAvailable:    8000 kB\nSwapFree: 0 kB\n";
  EXPECT_EQ(platform::proc_kb_field(meminfo, "MemAvailable"), 8000u * 1024);
  // The product is 16384000000, too large for 32 bits, hence the ull.
  EXPECT_EQ(platform::proc_kb_field(meminfo, "MemTotal"), 16000000ull * 1024);
  EXPECT_EQ(platform::proc_kb_field(meminfo, "Cached"), 0u);
}

// Real figures differ from run to run, so the checks here are bounds and sums; exact names are
// expected on x86_64 only.
TEST(SystemFactsTest, ThisMachine) {
  platform::PosixFileSystem fs;
  platform::SystemFacts f = platform::SystemFacts::gather(fs);
  struct utsname u {};
  ASSERT_EQ(uname(&u), 0);
  if (std::string(u.machine) == "x86_64") {
    EXPECT_EQ(f.machine, "PC-AT");
    EXPECT_EQ(f.processor, 686u);
    EXPECT_EQ(f.coprocessor, "8087");
  }
  EXPECT_GT(f.os_major, 0u);
  EXPECT_GT(f.conventional.used, 0u);  // the program's resident memory
  EXPECT_GT(f.conventional.free, 0u);  // the machine's available memory
  EXPECT_EQ(f.all.used, f.conventional.used + f.ram_vm.used + f.disk_vm.used);
}

}  // namespace
}  // namespace quillard::screen
