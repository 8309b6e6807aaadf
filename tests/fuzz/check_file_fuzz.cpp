// Opening and checking one of the six files (QUILLARD_FUZZ_FILE: its index in the open order) from damaged
// bytes: the check reports, a station's open refuses or halts, reading every record halts or reads; nothing
// crashes, hangs or reads out of bounds.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "admin/files.h"
#include "fuzz_support.h"
#include "storage/check.h"
#include "storage/storage.h"

using namespace quillard;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const storage::FileDecl& decl = fuzz::declared_file_by_index(QUILLARD_FUZZ_FILE);
  fuzz::Station station(decl, fuzz::unpack(data, size));
  storage::Storage& storage = station.storage;
  fuzz::run_quietly([&] {
    admin::AnyFile file(storage, decl);
    storage::check_stored_file(file);
  });
  fuzz::run_quietly([&] {
    admin::AnyFile file(storage, decl);
    if (!fuzz::share(file)) return;
    const std::uint32_t slots = std::min<std::uint32_t>(file.state.data.header.slots, 300);
    for (std::uint32_t r = 1; r <= slots; ++r)
      storage::GET(file, r);
    storage::RECORDS(file);
    storage::CLOSE(file);
  });
  return 0;
}
