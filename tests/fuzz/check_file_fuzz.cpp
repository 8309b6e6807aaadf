// Opening and checking one of the six files (QUILLARD_FUZZ_FILE: its index in the open order) from damaged
// bytes: the check reports, a station's open refuses or halts, reading every record halts or reads; nothing
// crashes, hangs or reads out of bounds.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "admin/files.h"
#include "fuzz_support.h"
#include "platform/error_codes.h"
#include "storage/check.h"
#include "storage/storage.h"

using namespace quillard;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const storage::FileDecl& decl = fuzz::declared_file_by_index(QUILLARD_FUZZ_FILE);
  const std::string& folder = fuzz::scratch_folder();
  fuzz::lay_out(folder, decl, fuzz::unpack(data, size));
  platform::PosixFileSystem fs;
  platform::FakeClock clock;
  storage::Storage storage(fs, clock, folder);
  storage.set_stale_hold_time(60);
  storage.set_locked_file_wait(2);
  fuzz::run_quietly([&] {
    admin::AnyFile file(storage, decl);
    storage::check_stored_file(file);
  });
  fuzz::run_quietly([&] {
    admin::AnyFile file(storage, decl);
    int code = storage::SHARE(file);
    if (code != 0 && code != platform::kFileOpenedReadOnly) return;
    const std::uint32_t slots = std::min<std::uint32_t>(file.state.data.header.slots, 300);
    for (std::uint32_t r = 1; r <= slots; ++r)
      storage::GET(file, r);
    storage::RECORDS(file);
    storage::CLOSE(file);
  });
  return 0;
}
