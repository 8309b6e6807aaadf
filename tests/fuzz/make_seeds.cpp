// make_seeds: writes the seed corpora of the fuzz targets, made by the program's own file operations and admin
// commands, into a folder (tests/fuzz/corpus):
//
//   make_seeds tests/fuzz/corpus
//
// check_<FILE>/  the six files, each packed with its key and memo files: new and empty, a few records, and
//                many records with deletions and changed memos
// key_walk/      COPY.DAT with its key files, the latter two sizes, and the larger with the leaves of its client
//                key linked round
// memo_read/     COPY.DAT with its memo file
// repair/        COPY.DAT with its key, memo and journal files (and one with a journal left by a stopped change)
// csv_import/    exports of the copy files, and rows with what an import refuses
// key_decoder/   terminal byte strings of the keys the program knows
// The help file seeds are the help compiler's (make fuzz-seeds).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "admin/command.h"
#include "fuzz_support.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/file_system.h"
#include "storage/files.h"
#include "storage/storage.h"

using namespace quillard;
namespace fsys = std::filesystem;

namespace {

void write_file(const fsys::path& path, const std::string& bytes) {
  fsys::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const fsys::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

fuzz::Packed packed_files(const fsys::path& folder, const storage::FileDecl& decl, bool with_keys) {
  fuzz::Packed packed;
  std::vector<std::string> names = fuzz::chunk_names(decl);
  for (std::uint8_t chunk = 0; chunk < fuzz::kChunks; ++chunk) {
    bool key = chunk != fuzz::kDataChunk && chunk != fuzz::kMemoChunk && chunk != fuzz::kJournalChunk;
    if (names[chunk].empty() || (key && !with_keys) || !fsys::exists(folder / names[chunk])) continue;
    packed.files[chunk] = read_file(folder / names[chunk]);
    packed.present[chunk] = true;
  }
  return packed;
}

std::string name_of(const char* stem, int i) { return std::string(stem) + " " + std::to_string(1000 + i * 7919 % 1000); }

// The six files of a folder with `records` records each (the station file one), and for the larger sizes
// deletions and changed memos, so that free chains of slots and memo blocks are there too.
void make_folder(const std::string& folder, int records) {
  platform::PosixFileSystem fs;
  platform::FakeClock clock;
  storage::Storage storage(fs, clock, folder);
  storage::Files f(storage);
  storage::CREATE(f.COP);
  storage::CREATE(f.ANN);
  storage::CREATE(f.PER);
  storage::CREATE(f.STA);
  storage::CREATE(f.WRI);
  storage::CREATE(f.PRO);
  const std::size_t memo_lengths[] = {0, 1, 40, 252, 253, 600, 1200};
  for (int i = 0; i < records; ++i) {
    f.COP.clear();
    f.COP.CLIENT.assign(name_of("Client", i % 9));
    f.COP.SALESPERSON.assign(name_of("Sales", i % 4));
    f.COP.PRODUCT.assign(name_of("Product", i % 5));
    f.COP.ANNOUNCER.assign(i % 3 == 0 ? "" : name_of("Voice", i % 6));
    f.COP.WRITER.assign(name_of("Writer", i % 2));
    f.COP.COOP.assign(i % 2 ? "Y" : "N");
    f.COP.NEEDEDBY.set(69000 + i % 11);
    f.COP.LENGTH.set(30 + i);
    std::size_t memo = memo_lengths[static_cast<std::size_t>(i) % std::size(memo_lengths)];
    f.COP.MEMO.assign(std::string(memo, static_cast<char>('a' + i % 26)));
    storage::ADD(f.COP);
    f.ANN.NAME.assign(name_of("Voice", i));
    storage::ADD(f.ANN);
    f.PER.SALESPERSON.assign(name_of("Sales", i));
    storage::ADD(f.PER);
    f.WRI.WRITER.assign(name_of("Writer", i));
    storage::ADD(f.WRI);
    f.PRO.PRODUCT.assign(name_of("Product", i));
    storage::ADD(f.PRO);
  }
  if (records > 0) {
    f.STA.STATIONNAME1.assign("WQLD Radio");
    f.STA.AMCALLS.assign("WQLD");
    f.STA.FMCALLS.assign("WQFM");
    f.STA.ADDRESS.assign("1 Main Street");
    f.STA.PHONE.assign("(606) 555-1212");
    storage::ADD(f.STA);
  }
  for (int i = 3; i < records; i += 5) {
    storage::GET(f.COP, static_cast<std::uint32_t>(i));
    storage::DELETE(f.COP);
    storage::GET(f.WRI, static_cast<std::uint32_t>(i));
    storage::DELETE(f.WRI);
  }
  for (int i = 2; i < records; i += 4) {  // memos made longer and shorter
    storage::GET(f.COP, static_cast<std::uint32_t>(i));
    if (storage.error_code() != 0) continue;
    f.COP.MEMO.assign(std::string(i % 8 == 2 ? 900 : 10, 'z'));
    storage::PUT(f.COP);
  }
  if (records > 0) {  // an add that takes a deleted slot and freed memo blocks
    f.COP.clear();
    f.COP.CLIENT.assign("Reused slot");
    f.COP.MEMO.assign(std::string(500, 'r'));
    storage::ADD(f.COP);
  }
  for (storage::File* file : {static_cast<storage::File*>(&f.COP), static_cast<storage::File*>(&f.ANN),
                              static_cast<storage::File*>(&f.PER), static_cast<storage::File*>(&f.STA),
                              static_cast<storage::File*>(&f.WRI), static_cast<storage::File*>(&f.PRO)})
    storage::CLOSE(*file);
}

std::uint32_t get32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

void put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The client key of the files with its leaves linked round, the last to the first, and its first and last
// record numbers naming no record, so that a walk never sees an end.
fuzz::Packed leaves_going_round(fuzz::Packed packed) {
  constexpr std::size_t kNode = 512;
  std::string& key = packed.files[1];
  const std::uint32_t root = get32(key, 0), nodes = get32(key, 8);
  std::uint32_t first = 0, last = 0;
  for (std::uint32_t n = 1; n <= nodes && (n + 1) * kNode <= key.size(); ++n) {
    if (n == root) continue;
    if (get32(key, n * kNode + 5) == 0) first = n;
    if (get32(key, n * kNode + 1) == 0) last = n;
  }
  put32(key, last * kNode + 1, first);
  put32(key, first * kNode + 5, last);
  put32(key, 16, 99999);
  put32(key, 20, 99999);
  return packed;
}

// The folder's copy files with the journal of a change of a copy's text that stopped half way: the machine
// stops after more and more writes of the change until the journal it leaves holds something.
fuzz::Packed stopped_change(const std::string& folder) {
  const fsys::path copy = fsys::path(folder) / "stopped";
  for (std::uint64_t writes = 3; writes < 40; ++writes) {
    std::error_code ec;
    fsys::remove_all(copy, ec);
    fsys::copy(folder, copy, ec);
    platform::PosixFileSystem posix;
    platform::FaultyFileSystem faulty(posix);
    platform::FakeClock clock;
    storage::Storage storage(faulty, clock, copy.string());
    platform::HaltHandler previous = platform::set_halt_handler([](int, const std::string&, int) {});
    try {
      storage::Files f(storage);
      storage::SHARE(f.COP);
      storage::GET(f.COP, 2);
      f.COP.MEMO.assign(std::string(1100, 'q'));
      faulty.stop_after_writes(writes, EIO);
      storage::PUT(f.COP);
    } catch (const platform::ProgramExit&) {
    }
    platform::set_halt_handler(std::move(previous));
    fuzz::Packed packed = packed_files(copy, storage::kCopyFile, true);
    if (packed.present[fuzz::kJournalChunk] && !packed.files[fuzz::kJournalChunk].empty()) {
      fsys::remove_all(copy, ec);
      return packed;
    }
  }
  std::fprintf(stderr, "make_seeds: no stopped change left a journal\n");
  std::exit(1);
}

std::string run_admin(const std::string& folder, const std::vector<std::string>& args, const std::string& input) {
  platform::PosixFileSystem fs;
  platform::FakeClock clock;
  std::istringstream in(input);
  std::ostringstream out, err;
  admin::AdminContext context{fs, clock, folder, in, out, err};
  admin::run_admin(args, context);
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds CORPUS-FOLDER\n");
    return 2;
  }
  const fsys::path corpus = argv[1];
  const fsys::path work = fsys::temp_directory_path() / ("quillard-seeds-" + std::to_string(::getpid()));
  const struct {
    const char* name;
    int records;
  } sizes[] = {{"empty", 0}, {"few", 4}, {"many", 40}};
  for (const auto& size : sizes) {
    fsys::path folder = work / size.name;
    fsys::create_directories(folder);
    make_folder(folder.string(), size.records);
    for (int i = 0; i < 6; ++i) {
      const storage::FileDecl& decl = fuzz::declared_file_by_index(i);
      std::string stem(decl.name.substr(0, decl.name.rfind('.')));
      write_file(corpus / ("check_" + stem) / size.name, fuzz::pack(packed_files(folder, decl, true)));
    }
    if (size.records > 0) {
      write_file(corpus / "key_walk" / size.name, fuzz::pack(packed_files(folder, storage::kCopyFile, true)));
      if (size.records > 20) {
        write_file(corpus / "key_walk" / "leaves_going_round",
                   fuzz::pack(leaves_going_round(packed_files(folder, storage::kCopyFile, true))));
      }
      write_file(corpus / "memo_read" / size.name, fuzz::pack(packed_files(folder, storage::kCopyFile, false)));
      write_file(corpus / "repair" / size.name, fuzz::pack(packed_files(folder, storage::kCopyFile, true)));
      if (size.records > 20)
        write_file(corpus / "repair" / "stopped_change", fuzz::pack(stopped_change(folder.string())));
      write_file(corpus / "csv_import" / (std::string("export_") + size.name),
                 run_admin(folder.string(), {"export", "COPY"}, {}));
    }
  }
  write_file(corpus / "csv_import" / "refused",
             "COP:CLIENT,COP:START,COP:AMCARTNUM,COP:ALL,MEMO\r\n"
             "Good one,1/1/1991,1,,first\r\n"
             "Bad date,13/45/1991,1,,x\r\n"
             "\"multi\r\nline\",1/1/1991,5,,\"memo, too\"\r\n"
             "Say \"hi\",1/1/1991,1,,x\r\n"
             "All,1/1/1991,1,X,x\r\n"
             "Caf\xC3\xA9,02/29/2000,-7,,\"\xE2\x82\xAC\"\r\n"
             "\"unterminated,1/1/1991,1,z\r\n");
  const char* keys[] = {"\x1b[13;5u", "\x1b[27;5u", "\x1b[127;5u", "\x1b[32;2u", "\x1b[Z", "\x1b[1;5H", "\x1b[1~",
                        "\x1b[4~", "\x1b[1;5D", "\x1b[5;5~", "\x1bOP", "\x1b[1;2P", "\x1b[1;5P", "\x1b\x61",
                        "\x01", "\x7f", "\x1b[27;5;13~", "\x1b[57414u", "\x1b[57423;5u", "\x1b[200~x\x1b[201~",
                        "\xc3\xa9\xc3\xb1", "\x1b[[A", "\x1b[24~", "\x1b", "\x03", "abc\r\t"};
  int n = 0;
  for (const char* k : keys) {
    write_file(corpus / "key_decoder" / ("key" + std::to_string(++n)), std::string("\x01") + k);
  }
  std::error_code ec;
  fsys::remove_all(work, ec);
  return 0;
}
