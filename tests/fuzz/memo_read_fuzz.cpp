// Reading the memos of COPY.DAT from a damaged data file and memo file: the key files are rebuilt from the
// data first, as at program start, then every record is read with its memo, in record order and in key
// order. Broken chains end in the damaged-memo halt, never a crash, a hang or a read out of bounds.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "admin/files.h"
#include "fuzz_support.h"
#include "platform/error_codes.h"
#include "storage/storage.h"

using namespace quillard;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const storage::FileDecl& decl = storage::kCopyFile;
  const std::string& folder = fuzz::scratch_folder();
  fuzz::Packed packed = fuzz::unpack(data, size);
  for (std::uint8_t chunk = 1; chunk < fuzz::kMemoChunk; ++chunk)
    packed.present[chunk] = false;  // the key files come from the rebuild
  fuzz::lay_out(folder, decl, packed);
  platform::PosixFileSystem fs;
  platform::FakeClock clock;
  storage::Storage storage(fs, clock, folder);
  storage.set_stale_hold_time(60);
  storage.set_locked_file_wait(2);
  fuzz::run_quietly([&] {
    admin::AnyFile file(storage, decl);
    int code = storage::SHARE(file);
    if (code == platform::kKeyFileMustBeRebuilt) {
      storage::BUILD(file);
      storage::CLOSE(file);
      code = storage::SHARE(file);
    }
    if (code != 0 && code != platform::kFileOpenedReadOnly) return;
    const std::uint32_t slots = std::min<std::uint32_t>(file.state.data.header.slots, 300);
    for (std::uint32_t r = 1; r <= slots; ++r)
      storage::GET(file, r);
    storage::Key key(file, 0);
    storage::SET(key);
    for (std::uint32_t i = 0; i <= slots && storage.error_code() == 0 && !storage::AT_EOF(file); ++i)
      storage::NEXT(file);
    storage::CLOSE(file);
  });
  return 0;
}
