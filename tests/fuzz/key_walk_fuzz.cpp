// Walking the keys of COPY.DAT over damaged key files (and data): every key from the start and from the end,
// positioned by a record's value, skipped over; each walk ends with end of file, a refusal or a halt, never a
// crash, a hang or a read out of bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "admin/files.h"
#include "fuzz_support.h"
#include "platform/error_codes.h"
#include "storage/storage.h"

using namespace quillard;

namespace {

// More steps than a key file of the largest input can hold entries (an entry takes more than 13 bytes): a walk
// that goes on longer is going round in a loop of damaged links, and a report reading to the end would never
// end.
constexpr int kMostSteps = 65536 / 13;

void walk_to_end(storage::File& file, void (*step)(storage::File&), bool (*at_end)(storage::File&)) {
  storage::Storage& s = file.storage();
  int steps = 0;
  while (s.error_code() == 0 && !at_end(file)) {
    if (++steps > kMostSteps) std::abort();
    step(file);
  }
}

void walk(storage::File& file, storage::Key& key) {
  storage::SET(key);
  walk_to_end(file, storage::NEXT, storage::AT_EOF);
  storage::SET(key);
  walk_to_end(file, storage::PREVIOUS, storage::AT_BOF);
  // From the value of the first record: the entries around it.
  storage::GET(file, 1);
  storage::SET(key, key);
  for (int i = 0; i < 4; ++i)
    storage::NEXT(file);
  storage::SET(key, key, 1);
  storage::PREVIOUS(file);
  storage::SKIP(file, 3);
  storage::SKIP(file, -5);
  storage::NEXT(file);
  storage::GET(file, key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const storage::FileDecl& decl = storage::kCopyFile;
  const std::string& folder = fuzz::scratch_folder();
  fuzz::lay_out(folder, decl, fuzz::unpack(data, size));
  platform::PosixFileSystem fs;
  platform::FakeClock clock;
  storage::Storage storage(fs, clock, folder);
  storage.set_stale_hold_time(60);
  storage.set_locked_file_wait(2);
  fuzz::run_quietly([&] {
    admin::AnyFile file(storage, decl);
    int code = storage::SHARE(file);
    if (code != 0 && code != platform::kFileOpenedReadOnly) return;
    for (std::size_t k = 0; k < decl.keys.size(); ++k) {
      storage::Key key(file, k);
      walk(file, key);
    }
    storage::CLOSE(file);
  });
  return 0;
}
