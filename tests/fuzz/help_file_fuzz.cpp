// The help-file reader over damaged help files: the index is loaded, and every window it names is read (and
// one at a position taken from the input), in whichever layout the signature gives. A damaged window is
// refused; nothing crashes, hangs or reads out of bounds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/file_system.h"
#include "screen/help_file.h"

using namespace quillard;

namespace {

// At most this many windows are read per input, so that an index of thousands of entries stays quick.
constexpr std::size_t kMostWindows = 64;

struct BytesReader final : screen::HelpReader {
  explicit BytesReader(std::string_view bytes) : bytes_(bytes) {}
  long read(void* buffer, std::size_t count, std::int64_t offset) override {
    if (offset < 0 || static_cast<std::uint64_t>(offset) > bytes_.size()) return 0;
    std::size_t n = std::min(count, bytes_.size() - static_cast<std::size_t>(offset));
    std::copy_n(bytes_.data() + offset, n, static_cast<char*>(buffer));
    return static_cast<long>(n);
  }
  std::string_view bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::scratch_folder() + "/QL.HLP";
  platform::PosixFileSystem fs;
  int fd = fs.open(path, platform::OpenMode::kCreate);
  if (fd < 0) return 0;
  fs.truncate(fd, 0);
  if (size > 0) fs.pwrite(fd, data, size, 0);
  fs.close(fd);

  screen::HelpFile help;
  if (help.load(fs, path) == screen::HelpFile::Status::kOk) {
    std::size_t n = std::min(help.index().size(), kMostWindows);
    for (std::size_t i = 0; i < n; ++i) {
      const auto& entry = help.index()[i];
      screen::HelpWindow window;
      help.read_window(fs, std::string_view(entry.name.data(), entry.name.size()), window);
    }
    help.find("COPYFORM");
  }
  // A window at a position of the input's choosing, in both layouts.
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  BytesReader reader(bytes);
  std::int64_t position = size >= 4 ? (data[0] | data[1] << 8) % static_cast<std::int64_t>(size) : 0;
  for (screen::HelpLayout layout : {screen::HelpLayout::kFirst, screen::HelpLayout::kSecond})
    screen::read_help_window(reader, layout, position, static_cast<std::int64_t>(size));
  screen::decode_first_layout(bytes, 80 * 25 * 2);
  screen::decode_second_layout(bytes, 80 * 25 * 2);
  return 0;
}
