// The repair of COPY.DAT from damaged files: the journal of an interrupted change put back, the data and memo
// files mended, the key files rebuilt, then the check. Each step reports or refuses; nothing crashes, hangs,
// reads out of bounds or writes beyond what the files can hold.

#include <cstddef>
#include <cstdint>

#include "admin/files.h"
#include "fuzz_support.h"
#include "storage/check.h"
#include "storage/storage.h"

using namespace quillard;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const storage::FileDecl& decl = storage::kCopyFile;
  const std::string& folder = fuzz::scratch_folder();
  fuzz::lay_out(folder, decl, fuzz::unpack(data, size));
  platform::PosixFileSystem fs;
  platform::FakeClock clock;
  storage::Storage storage(fs, clock, folder);
  storage.set_stale_hold_time(60);
  storage.set_locked_file_wait(2);
  int code = 0;
  const std::string full_name = storage.full_name(decl.name, code);
  fuzz::run_quietly([&] {
    bool failed = false, refused = false;
    storage::repair_journal(fs, full_name, failed);
    storage::repair_data(fs, full_name, decl, refused);
  });
  fuzz::run_quietly([&] {
    admin::AnyFile file(storage, decl);
    storage::BUILD(file);
    storage::CLOSE(file);
  });
  fuzz::run_quietly([&] {
    admin::AnyFile file(storage, decl);
    storage::check_stored_file(file);
  });
  return 0;
}
