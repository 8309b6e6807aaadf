/*
 * Turns one flat fuzz input into a declared file's set of files on disk, and back. A target
 * usually unpacks its bytes, lays the result out in the scratch folder and runs storage work there
 * under the quiet halt handler. The chunk number is the shared index: it selects the same slot in
 * the name list, the contents and the presence flags. Set-up failures abort, so they are not
 * mistaken for refused input.
 */
#include "fuzz_support.h"

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "admin/files.h"
#include "platform/critical_error.h"
#include "platform/exit.h"
#include "storage/key_file.h"

namespace quillard::fuzz {

std::vector<std::string> chunk_names(const storage::FileDecl& decl) {
  std::vector<std::string> names(kChunks);
  std::string stem(decl.name.substr(0, decl.name.rfind('.')));
  names[kDataChunk] = std::string(decl.name);
  std::vector<std::string> keys = admin::key_file_names(decl);
  // Slots 1 to 5 hold key names; the bound keeps a sixth key from taking the memo slot.
  for (std::size_t k = 0; k < keys.size() && k + 1 < kMemoChunk; ++k)
    names[k + 1] = keys[k];
  if (decl.has_memo()) {
    names[kMemoChunk] = stem + ".MEM";
    names[kJournalChunk] = stem + ".JNL";
  }
  return names;
}

Packed unpack(const std::uint8_t* data, std::size_t size) {
  Packed packed;
  std::size_t at = 0;
  while (at + 5 <= size) {
    std::uint8_t chunk = data[at];
    std::uint32_t length = static_cast<std::uint32_t>(data[at + 1]) | static_cast<std::uint32_t>(data[at + 2]) << 8 |
                           static_cast<std::uint32_t>(data[at + 3]) << 16 |
                           static_cast<std::uint32_t>(data[at + 4]) << 24;
    at += 5;
    // A length beyond the input is cut to what is left: 100 claimed with 3 bytes remaining gives
    // 3, and the loop then ends.
    std::size_t n = std::min<std::size_t>(length, size - at);
    // An unknown chunk number is skipped together with its bytes, so the next header is still read
    // from the right place.
    if (chunk < kChunks) {
      packed.files[chunk].assign(reinterpret_cast<const char*>(data + at), n);
      packed.present[chunk] = true;
    }
    at += n;
  }
  return packed;
}

std::string pack(const Packed& packed) {
  std::string out;
  for (std::uint8_t chunk = 0; chunk < kChunks; ++chunk) {
    if (!packed.present[chunk]) continue;
    auto length = static_cast<std::uint32_t>(packed.files[chunk].size());
    out += static_cast<char>(chunk);
    // Lowest byte first, as unpack reads it: 300 becomes 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
      out += static_cast<char>((length >> shift) & 0xFF);
    out += packed.files[chunk];
  }
  return out;
}

namespace {

struct Scratch {
  Scratch() {
    constexpr rlim_t kLargestFile = rlim_t{256} << 20;
    struct rlimit limit{kLargestFile, kLargestFile};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) abort();
    // The signal's default action would kill the process; ignored, the oversized write returns an
    // error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    std::string pattern = (std::filesystem::temp_directory_path() / "quillard-fuzz-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) abort();
    path = buffer.data();
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

}  // namespace

const std::string& scratch_folder() {
  static Scratch scratch;
  return scratch.path;
}

void lay_out(const std::string& folder, const storage::FileDecl& decl, const Packed& packed) {
  std::error_code ec;
  // Everything in the folder goes, whatever its name, so one input's leftovers cannot affect the
  // next.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    std::filesystem::remove_all(entry.path(), ec);
  std::vector<std::string> names = chunk_names(decl);
  for (std::uint8_t chunk = 0; chunk < kChunks; ++chunk) {
    // A present but empty chunk still creates a zero-length file, which differs from a missing
    // one.
    if (names[chunk].empty() || !packed.present[chunk]) continue;
    platform::PosixFileSystem fs;
    int fd = fs.open(folder + "/" + names[chunk], platform::OpenMode::kCreate);
    if (fd < 0) abort();
    if (!packed.files[chunk].empty() &&
        fs.pwrite(fd, packed.files[chunk].data(), packed.files[chunk].size(), 0) !=
            static_cast<long>(packed.files[chunk].size())) {
      abort();
    }
    fs.close(fd);
  }
}

void run_quietly(const std::function<void()>& work) {
  platform::HaltHandler previous = platform::set_halt_handler([](int, const std::string&, int) {});
  try {
    work();
  } catch (const platform::ProgramExit&) {
  }
  platform::set_halt_handler(std::move(previous));
}

const storage::FileDecl& declared_file_by_index(int index) {
  return *admin::declared_files().at(static_cast<std::size_t>(index));
}

}  // namespace quillard::fuzz
