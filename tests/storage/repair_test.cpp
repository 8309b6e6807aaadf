// How the repairs take a data file: one that cannot be opened is said to be so, not to be open at another
// station.

#include <cerrno>
#include <filesystem>

#include "helpers.h"
#include "storage/check.h"

namespace quillard::storage {
namespace {

using namespace testing;

// Refuses to open the data file for writing, as a folder without the right to write does.
class WriteDenied final : public platform::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  int open(const std::string& path, platform::OpenMode mode) override {
    if (mode != platform::OpenMode::kReadOnly && path.ends_with("COPY.DAT")) return -EACCES;
    return ForwardingFileSystem::open(path, mode);
  }
};

TEST(Repair, DataFileThatCannotBeOpenedIsNotSaidToBeOpenElsewhere) {
  TempDir dir;
  {
    Station st(dir.path());
    ASSERT_EQ(CREATE(st.COP), 0);
    ASSERT_EQ(CLOSE(st.COP), 0);
  }
  std::filesystem::remove(dir.file("COPY.MEM"));
  platform::PosixFileSystem posix;
  WriteDenied denied(posix);
  Station st(dir.path(), &denied);
  std::vector<std::string> report;
  EXPECT_EQ(repair_memo_file(st.storage, kCopyFile, report), Mend::kRefused);
  EXPECT_EQ(report,
            std::vector<std::string>{"COPY.DAT: cannot be opened: permission denied (COPY.MEM was not "
                                     "made)"});
  EXPECT_FALSE(std::filesystem::exists(dir.file("COPY.MEM")));
}

}  // namespace
}  // namespace quillard::storage
