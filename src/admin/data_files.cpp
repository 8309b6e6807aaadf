/*
 * Turns the storage declarations into groups of file names and copies open files block by block.
 * The groups are built once, on the first call of program_files, and group_of searches that same
 * list, so the pointers it returns stay good for the rest of the run.
 */
#include "admin/data_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "storage/key_file.h"

namespace quillard::admin {

using platform::OpenMode;

namespace {

// Cuts at the last dot: "COPY.DAT" with "MEM" gives "COPY.MEM". A name without a dot is kept
// whole, since substr takes npos as everything.
std::string with_extension(std::string_view name, std::string_view extension) {
  std::string base(name.substr(0, name.rfind('.')));
  return base + "." + std::string(extension);
}

FileGroup group_for(const storage::FileDecl& decl) {
  FileGroup g;
  g.decl = &decl;
  g.data = std::string(decl.name);
  for (std::size_t k = 0; k < decl.keys.size(); ++k) {
    storage::KeyLayout layout = storage::layout_of(decl, decl.keys[k]);
    g.keys.push_back(with_extension(decl.name, storage::key_extension(k + 1, layout.is_index())));
  }
  if (decl.has_memo()) {
    g.memo = with_extension(decl.name, "MEM");
    g.journal = with_extension(decl.name, "JNL");
  }
  return g;
}

}  // namespace

std::vector<std::string> FileGroup::names() const {
  std::vector<std::string> all{data};
  all.insert(all.end(), keys.begin(), keys.end());
  // Left out when empty, or group_of would find a group for an empty name.
  if (!memo.empty()) all.push_back(memo);
  if (!journal.empty()) all.push_back(journal);
  return all;
}

const std::vector<FileGroup>& program_files() {
  static const std::vector<FileGroup> groups = {
      group_for(storage::kCopyFile),    group_for(storage::kAnnounceFile), group_for(storage::kSalesperFile),
      group_for(storage::kStationFile), group_for(storage::kWriterFile),   group_for(storage::kProductFile),
  };
  return groups;
}

const FileGroup* group_of(std::string_view name) {
  for (const FileGroup& g : program_files()) {
    for (const std::string& n : g.names()) {
      if (n == name) return &g;
    }
  }
  return nullptr;
}

std::string path_in(const std::string& folder, std::string_view name) {
  std::string path = folder;
  // "/data" and "/data/" both lead to "/data/COPY.DAT".
  if (path.empty() || path.back() != '/') path += '/';
  return path + std::string(name);
}

std::string errno_text(int negative_errno) {
  return std::strerror(-negative_errno);
}

int copy_file(platform::FileSystem& fs, int fd, const std::string& into, std::int64_t& bytes) {
  bytes = 0;
  int out = fs.open(into, OpenMode::kCreate);
  if (out < 0) return out;
  // A longer file already there would otherwise keep its old tail after the copied bytes. A
  // failure here skips the loop but still reaches the close.
  int result = fs.truncate(out, 0);
  std::vector<unsigned char> buffer(64 * 1024);
  while (result == 0) {
    // `bytes` is the offset of both the read and the write as well as the total handed back, so a
    // short read simply makes the next round start where it ended.
    long n = fs.pread(fd, buffer.data(), buffer.size(), bytes);
    if (n < 0) {
      result = static_cast<int>(n);
      break;
    }
    if (n == 0) break;
    long w = fs.pwrite(out, buffer.data(), static_cast<std::size_t>(n), bytes);
    if (w < 0) {
      result = static_cast<int>(w);
      break;
    }
    bytes += n;
  }
  int closed = fs.close(out);
  // The first failure wins; an error of the close counts only when the copy itself went through.
  return result != 0 ? result : closed;
}

std::string printable(std::string_view name) {
  std::string out;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    // The backslash is escaped too, as \x5C, so that a name really holding the four characters
    // \x1B does not look like an escaped control code.
    if (u >= 0x20 && u < 0x7F && c != '\\') {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    }
  }
  return out;
}

}  // namespace quillard::admin
