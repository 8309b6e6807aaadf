#include <gtest/gtest.h>

#include <filesystem>

#include "platform/system_info.h"

namespace quillard::platform {
namespace {

// PREFIX/bin/quillard finds PREFIX/share/quillard, wherever PREFIX is: nothing of it is compiled in.
TEST(InstalledShareFolder, IsShareQuillardBesideTheFolderOfTheBinary) {
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(installed_share_folder(), (exe.parent_path().parent_path() / "share" / "quillard").string());
}

}  // namespace
}  // namespace quillard::platform
