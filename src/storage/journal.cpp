#include "storage/journal.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "storage/data_file.h"
#include "storage/internal.h"

namespace quillard::storage {

namespace {

// A piece cut short (the machine stopped while it was written) guarded a write that never happened.
constexpr std::size_t kChecked = layout::place<&JournalHeader::checksum>.at;
constexpr std::size_t kPieceHead = kJournalPieceHeadSize;
constexpr std::size_t kPieceSum = kJournalChecksumSize;
// A change of a text keeps a few kilobytes (five blocks, a slot, the headers); a journal far larger is none.
constexpr std::int64_t kLargest = std::int64_t{1} << 20;
enum Which : unsigned char { kData = 0, kMemo = 1 };

std::string reason(const std::string& file, long err) {
  std::string name = file.substr(file.rfind('/') + 1);
  return name + ": " + std::strerror(static_cast<int>(-err));
}

}  // namespace

std::uint32_t journal_checksum(const unsigned char* p, std::size_t n) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (std::size_t i = 0; i < n; ++i)
    h = (h ^ p[i]) * 16777619u;
  return h;
}

std::string journal_name(const std::string& data_full_name) {
  return internal::with_extension(data_full_name, "JNL");
}

Journal::Journal(const Handle& file, const Handle& data, const Handle& memo, std::uint32_t record,
                 const Stamp& before, const Stamp& after)
    : file_(file), data_(&data), memo_(memo.is_open() ? &memo : nullptr) {
  JournalHeader header;
  header.record = record;
  header.data_length = static_cast<std::uint64_t>(data.length());
  header.memo_length = memo_ != nullptr ? static_cast<std::uint64_t>(memo.length()) : kJournalNoFile;
  header.before = before;
  header.after = after;
  unsigned char h[kJournalHeaderSize];
  layout::encode(header, h);
  header.checksum = journal_checksum(h, kChecked);
  layout::encode(header, h);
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
  std::vector<unsigned char> piece(kPieceHead + count + kPieceSum);
  std::size_t n = target.read(piece.data() + kPieceHead, count, offset);
  if (n == 0) return;  // beyond the end: cutting the file to its old length takes it back
  layout::encode(JournalPieceHead{&target == data_ ? kData : kMemo, static_cast<std::uint64_t>(offset),
                                  static_cast<std::uint32_t>(n)},
                 piece.data());
  layout::encode(JournalChecksum{journal_checksum(piece.data(), kPieceHead + n)},
                 piece.data() + kPieceHead + n);
  file_.write(piece.data(), kPieceHead + n + kPieceSum, end_);
  end_ += static_cast<std::int64_t>(kPieceHead + n + kPieceSum);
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
  JournalHeader header;
  bool whole = j.size() >= kJournalHeaderSize;
  if (whole) {
    header = layout::decode<JournalHeader>(j.data());
    whole = header.signature == JournalHeader{}.signature &&
            header.checksum == journal_checksum(j.data(), kChecked);
  }
  if (whole) {
    result.record = header.record;
    for (std::size_t at = kJournalHeaderSize; at + kPieceHead + kPieceSum <= j.size();) {
      JournalPieceHead head = layout::decode<JournalPieceHead>(j.data() + at);
      std::size_t length = head.length;
      if (length > j.size() - at - kPieceHead - kPieceSum) break;
      if (layout::decode<JournalChecksum>(j.data() + at + kPieceHead + length).sum !=
          journal_checksum(j.data() + at, kPieceHead + length))
        break;
      pieces.push_back(
          {head.file, static_cast<std::int64_t>(head.offset), j.data() + at + kPieceHead, length});
      at += kPieceHead + length + kPieceSum;
    }
  }
  if (whole) {
    // The header as the change found it, or as the change was writing it: otherwise the file has been changed
    // since, and the journal is no longer its own.
    // The stamp is read alone: its time and its date, side by side in the header.
    constexpr layout::Place time =
        layout::place_of<DataHeader>([](auto& h) -> auto& { return h.stamp.time; });
    constexpr layout::Place date =
        layout::place_of<DataHeader>([](auto& h) -> auto& { return h.stamp.date; });
    static_assert(date.at == time.end());
    unsigned char now[kHeaderSize] = {};
    int f = fs.open(data_full_name, platform::OpenMode::kReadOnly);
    if (f < 0) {
      result.failure = reason(data_full_name, f);
      return result;
    }
    long got = fs.pread(f, now + time.at, date.end() - time.at, static_cast<std::int64_t>(time.at));
    fs.close(f);
    const Stamp stamp = DataHeader::decode(now).stamp;
    if (got != static_cast<long>(date.end() - time.at) || (stamp != header.before && stamp != header.after)) {
      result.stale = true;
      whole = false;
    }
  }
  if (whole) {
    // The files as they were before the change: the pieces put back, the latest first, then the lengths.
    const std::string files[2] = {data_full_name, memo_full_name};
    const std::uint64_t lengths[2] = {header.data_length, header.memo_length};
    for (unsigned char which : {kData, kMemo}) {
      if (lengths[which] == kJournalNoFile || files[which].empty()) continue;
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
