#include "storage/journal.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "storage/bytes.h"
#include "storage/internal.h"

namespace quillard::storage {

namespace {

// The journal: a header (its signature, the record, the lengths of the data and memo files before the change,
// the change stamps before and after it, a checksum), then one piece per write: which file, the offset, the
// length and the bytes that were there, and a checksum. A piece cut short (the machine stopped while it was
// written) guarded a write that never happened.
constexpr unsigned char kSignature[4] = {'Q', 'J', 'N', '1'};
constexpr std::size_t kHeaderLength = 4 + 4 + 8 + 8 + 16 + 4;
constexpr std::size_t kChecked = kHeaderLength - 4;
constexpr std::size_t kPieceHead = 1 + 8 + 4;
constexpr std::uint64_t kNoFile = ~std::uint64_t{0};
// A change of a text keeps a few kilobytes (five blocks, a slot, the headers); a journal far larger is none.
constexpr std::int64_t kLargest = std::int64_t{1} << 20;
enum Which : unsigned char { kData = 0, kMemo = 1 };

std::uint32_t checksum(const unsigned char* p, std::size_t n) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (std::size_t i = 0; i < n; ++i)
    h = (h ^ p[i]) * 16777619u;
  return h;
}

void put64(unsigned char* p, std::uint64_t v) {
  put32(p, static_cast<std::uint32_t>(v));
  put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}
std::uint64_t get64(const unsigned char* p) {
  return get32(p) | (static_cast<std::uint64_t>(get32(p + 4)) << 32);
}

std::string reason(const std::string& file, long err) {
  std::string name = file.substr(file.rfind('/') + 1);
  return name + ": " + std::strerror(static_cast<int>(-err));
}

}  // namespace

std::string journal_name(const std::string& data_full_name) {
  return internal::with_extension(data_full_name, "JNL");
}

Journal::Journal(const Handle& file, const Handle& data, const Handle& memo, std::uint32_t record,
                 const Stamp& before, const Stamp& after)
    : file_(file), data_(&data), memo_(memo.is_open() ? &memo : nullptr) {
  unsigned char h[kHeaderLength];
  std::memcpy(h, kSignature, 4);
  put32(h + 4, record);
  put64(h + 8, static_cast<std::uint64_t>(data.length()));
  put64(h + 16, memo_ != nullptr ? static_cast<std::uint64_t>(memo.length()) : kNoFile);
  put32(h + 24, before.time);
  put32(h + 28, before.date);
  put32(h + 32, after.time);
  put32(h + 36, after.date);
  put32(h + kChecked, checksum(h, kChecked));
  file_.write(h, sizeof h, 0);
  end_ = static_cast<std::int64_t>(sizeof h);
  data_->undo = this;
  if (memo_ != nullptr) memo_->undo = this;
}

Journal::~Journal() {
  detach();
}

void Journal::detach() {
  if (data_ != nullptr) data_->undo = nullptr;
  if (memo_ != nullptr) memo_->undo = nullptr;
  data_ = memo_ = nullptr;
}

void Journal::keep(const Handle& target, std::size_t count, std::int64_t offset) {
  std::vector<unsigned char> piece(kPieceHead + count + 4);
  std::size_t n = target.read(piece.data() + kPieceHead, count, offset);
  if (n == 0) return;  // beyond the end: cutting the file to its old length takes it back
  piece[0] = &target == data_ ? kData : kMemo;
  put64(piece.data() + 1, static_cast<std::uint64_t>(offset));
  put32(piece.data() + 9, static_cast<std::uint32_t>(n));
  put32(piece.data() + kPieceHead + n, checksum(piece.data(), kPieceHead + n));
  file_.write(piece.data(), kPieceHead + n + 4, end_);
  end_ += static_cast<std::int64_t>(kPieceHead + n + 4);
}

void Journal::commit() {
  detach();
  if (int r = file_.fs->truncate(file_.fd, 0); r < 0) file_.io_failure(-r);
}

bool journal_pending(platform::FileSystem& fs, const std::string& data_full_name) {
  int fd = fs.open(journal_name(data_full_name), platform::OpenMode::kReadOnly);
  if (fd < 0) return false;
  std::int64_t size = fs.size(fd);
  fs.close(fd);
  return size > 0;
}

Rollback roll_back(platform::FileSystem& fs, const std::string& data_full_name,
                   const std::string& memo_full_name) {
  Rollback result;
  const std::string name = journal_name(data_full_name);
  int fd = fs.open(name, platform::OpenMode::kReadWrite);
  if (fd == -ENOENT) return result;
  struct Closer {
    platform::FileSystem& file_system;
    int descriptor;
    ~Closer() {
      if (descriptor >= 0) file_system.close(descriptor);
    }
  } closer{fs, fd};
  std::int64_t size = fd < 0 ? 0 : fs.size(fd);
  if (fd >= 0 && size == 0) return result;
  result.found = true;
  if (fd < 0 || size < 0) {
    result.failure = reason(name, fd < 0 ? fd : size);
    return result;
  }
  if (size > kLargest) {
    result.failure = name.substr(name.rfind('/') + 1) + ": " + std::to_string(size) +
                     " bytes, more than any change keeps: not a journal of this program";
    return result;
  }
  std::vector<unsigned char> j(static_cast<std::size_t>(size));
  long n = fs.pread(fd, j.data(), j.size(), 0);
  if (n < 0) {
    result.failure = reason(name, n);
    return result;
  }
  j.resize(static_cast<std::size_t>(n));

  struct Piece {
    unsigned char which;
    std::int64_t offset;
    const unsigned char* bytes;
    std::size_t length;
  };
  std::vector<Piece> pieces;
  bool whole = j.size() >= kHeaderLength && std::memcmp(j.data(), kSignature, 4) == 0 &&
               get32(j.data() + kChecked) == checksum(j.data(), kChecked);
  if (whole) {
    result.record = get32(j.data() + 4);
    for (std::size_t at = kHeaderLength; at + kPieceHead + 4 <= j.size();) {
      std::size_t length = get32(j.data() + at + 9);
      if (length > j.size() - at - kPieceHead - 4) break;
      if (get32(j.data() + at + kPieceHead + length) != checksum(j.data() + at, kPieceHead + length)) break;
      pieces.push_back(
          {j[at], static_cast<std::int64_t>(get64(j.data() + at + 1)), j.data() + at + kPieceHead, length});
      at += kPieceHead + length + 4;
    }
  }
  if (whole) {
    // The header as the change found it, or as the change was writing it: otherwise the file has been changed
    // since, and the journal is no longer its own.
    unsigned char now[8] = {};
    int f = fs.open(data_full_name, platform::OpenMode::kReadOnly);
    if (f < 0) {
      result.failure = reason(data_full_name, f);
      return result;
    }
    long got = fs.pread(f, now, sizeof now, 75);
    fs.close(f);
    auto same = [&](std::size_t at) { return std::memcmp(now, j.data() + at, 8) == 0; };
    if (got != static_cast<long>(sizeof now) || (!same(24) && !same(32))) {
      result.stale = true;
      whole = false;
    }
  }
  if (whole) {
    // The files as they were before the change: the pieces put back, the latest first, then the lengths.
    const std::string files[2] = {data_full_name, memo_full_name};
    const std::uint64_t lengths[2] = {get64(j.data() + 8), get64(j.data() + 16)};
    for (unsigned char which : {kData, kMemo}) {
      if (lengths[which] == kNoFile || files[which].empty()) continue;
      int f = fs.open(files[which], platform::OpenMode::kReadWrite);
      if (f < 0) {
        result.failure = reason(files[which], f);
        return result;
      }
      long failed = 0;
      for (auto p = pieces.rbegin(); p != pieces.rend() && failed >= 0; ++p) {
        if (p->which == which) {
          long w = fs.pwrite(f, p->bytes, p->length, p->offset);
          if (w < 0 || static_cast<std::size_t>(w) != p->length) failed = w < 0 ? w : -ENOSPC;
        }
      }
      std::int64_t now = failed < 0 ? 0 : fs.size(f);
      if (failed >= 0 && now > static_cast<std::int64_t>(lengths[which])) {
        failed = fs.truncate(f, static_cast<std::int64_t>(lengths[which]));
      }
      fs.close(f);
      if (failed < 0) {
        result.failure = reason(files[which], failed);
        return result;
      }
    }
    result.applied = true;
  }
  if (int r = fs.truncate(fd, 0); r < 0) result.failure = reason(name, r);
  return result;
}

}  // namespace quillard::storage
