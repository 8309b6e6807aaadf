#pragma once

// What the fuzz targets share: a data folder of the process's own, the files of one declared file packed into
// one input (so that the fuzzer mutates a data file, its key files and its memo together), and the running of
// storage work with a run-time halt taken as the expected end of damaged input.
//
// A packed input is a sequence of chunks: one byte naming the file (0 the data file, 1-5 its key files
// K01-K05, 6 its memo file, 7 its journal), four bytes of length (little-endian), and that many bytes (fewer
// when the input ends first). A file without a chunk is missing; a later chunk for the same file replaces an
// earlier one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "storage/declarations.h"
#include "storage/storage.h"

namespace quillard::fuzz {

inline constexpr std::uint8_t kDataChunk = 0;
inline constexpr std::uint8_t kMemoChunk = 6;
inline constexpr std::uint8_t kJournalChunk = 7;
inline constexpr std::uint8_t kChunks = 8;

// The names of a declared file's files, by chunk: "COPY.DAT", "COPY.K01" ... "COPY.K05", "COPY.MEM",
// "COPY.JNL"; empty for a chunk the file does not have.
std::vector<std::string> chunk_names(const storage::FileDecl& decl);

// The input's chunks, by chunk number; nullopt-like empty optional for a missing file.
struct Packed {
  std::vector<std::string> files = std::vector<std::string>(kChunks);
  std::vector<bool> present = std::vector<bool>(kChunks, false);
};
Packed unpack(const std::uint8_t* data, std::size_t size);
std::string pack(const Packed& packed);

// A folder of this process in the temporary folder, removed when the process ends. Making it also limits the
// size of any file the process writes (256 MiB; a write beyond fails with EFBIG), so that damaged offsets can
// never fill the disk.
const std::string& scratch_folder();

// Writes the chunks as the declared file's files in `folder` (removing those without a chunk, and the work
// and log files a run may leave).
void lay_out(const std::string& folder, const storage::FileDecl& decl, const Packed& packed);

// A station over the scratch folder with the input laid out as the declared file's files: the real file
// system, a fake clock, and a storage context that takes a hold older than a minute as abandoned and waits at
// most two seconds for a locked file.
class Station {
 public:
  Station(const storage::FileDecl& decl, const Packed& packed);
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  platform::PosixFileSystem fs;
  platform::FakeClock clock;
  storage::Storage storage;
};

// Opens the file as a station does (SHARE); true when it is open, for reading and writing or read-only.
bool share(storage::File& file);

// Runs `work`; a run-time halt (damage found, as the program would stop on it) ends it quietly.
void run_quietly(const std::function<void()>& work);

// The declared file of a target built for one file (QUILLARD_FUZZ_FILE, the file's index in the open order).
const storage::FileDecl& declared_file_by_index(int index);

}  // namespace quillard::fuzz
