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

namespace {

// A descriptor closed when it goes.
struct Closer {
  platform::FileSystem& file_system;
  int descriptor;
  ~Closer() {
    if (descriptor >= 0) file_system.close(descriptor);
  }
};

// The whole journal open in `fd` (of `size` bytes) read into `j`; false, with the reason in `result`, when it
// cannot be or is far larger than any change keeps.
bool read_journal(platform::FileSystem& fs, int fd, std::int64_t size, const std::string& name,
                  std::vector<unsigned char>& j, Rollback& result) {
  if (fd < 0 || size < 0) {
    result.failure = reason(name, fd < 0 ? fd : size);
    return false;
  }
  if (size > kLargest) {
    result.failure = name.substr(name.rfind('/') + 1) + ": " + std::to_string(size) +
                     " bytes, more than any change keeps: not a journal of this program";
    return false;
  }
  j.resize(static_cast<std::size_t>(size));
  long n = fs.pread(fd, j.data(), j.size(), 0);
  if (n < 0) {
    result.failure = reason(name, n);
    return false;
  }
  j.resize(static_cast<std::size_t>(n));
  return true;
}

// One piece of a journal: the bytes a write overwrote, in the journal's buffer.
struct Piece {
  unsigned char which;
  std::int64_t offset;
  const unsigned char* bytes;
  std::size_t length;
};

// The header of the journal in `j`; false when it was cut short or is not a journal's.
bool read_journal_header(const std::vector<unsigned char>& j, JournalHeader& header) {
  if (j.size() < kJournalHeaderSize) return false;
  header = layout::decode<JournalHeader>(j.data());
  return header.signature == JournalHeader{}.signature &&
         header.checksum == journal_checksum(j.data(), kChecked);
}

// The pieces after the header, up to the first one cut short.
std::vector<Piece> read_pieces(const std::vector<unsigned char>& j) {
  std::vector<Piece> pieces;
  for (std::size_t at = kJournalHeaderSize; at + kPieceHead + kPieceSum <= j.size();) {
    JournalPieceHead head = layout::decode<JournalPieceHead>(j.data() + at);
    std::size_t length = head.length;
    if (length > j.size() - at - kPieceHead - kPieceSum) break;
    if (layout::decode<JournalChecksum>(j.data() + at + kPieceHead + length).sum !=
        journal_checksum(j.data() + at, kPieceHead + length))
      break;
    pieces.push_back({head.file, static_cast<std::int64_t>(head.offset), j.data() + at + kPieceHead, length});
    at += kPieceHead + length + kPieceSum;
  }
  return pieces;
}

// Whether the data file's header is as the change found it or as the change was writing it: otherwise the
// file has been changed since, and the journal is no longer its own (`result.stale`). False, with the reason
// in `result`, when the data file cannot be opened.
bool journal_is_the_files(platform::FileSystem& fs, const std::string& data_full_name,
                          const JournalHeader& header, Rollback& result) {
  // The stamp is read alone: its time and its date, side by side in the header.
  constexpr layout::Place time = layout::place_of<DataHeader>([](auto& h) -> auto& { return h.stamp.time; });
  constexpr layout::Place date = layout::place_of<DataHeader>([](auto& h) -> auto& { return h.stamp.date; });
  static_assert(date.at == time.end());
  unsigned char now[kHeaderSize] = {};
  int f = fs.open(data_full_name, platform::OpenMode::kReadOnly);
  if (f < 0) {
    result.failure = reason(data_full_name, f);
    return false;
  }
  long got = fs.pread(f, now + time.at, date.end() - time.at, static_cast<std::int64_t>(time.at));
  fs.close(f);
  const Stamp stamp = DataHeader::decode(now).stamp;
  if (got != static_cast<long>(date.end() - time.at) || (stamp != header.before && stamp != header.after)) {
    result.stale = true;
  }
  return true;
}

// One file as it was before the change: its pieces put back, the latest first, then its length. 0, or the
// negative errno of the write or cut that failed.
long put_back_file(platform::FileSystem& fs, int f, const std::vector<Piece>& pieces, unsigned char which,
                   std::uint64_t length) {
  long failed = 0;
  for (auto p = pieces.rbegin(); p != pieces.rend() && failed >= 0; ++p) {
    if (p->which == which) {
      long w = fs.pwrite(f, p->bytes, p->length, p->offset);
      if (w < 0 || static_cast<std::size_t>(w) != p->length) failed = w < 0 ? w : -ENOSPC;
    }
  }
  std::int64_t now = failed < 0 ? 0 : fs.size(f);
  if (failed >= 0 && now > static_cast<std::int64_t>(length)) {
    failed = fs.truncate(f, static_cast<std::int64_t>(length));
  }
  return failed;
}

// The data file and the memo file as they were before the change; false, with the reason in `result`, when
// one of them could not be put back.
bool put_back(platform::FileSystem& fs, const std::string& data_full_name, const std::string& memo_full_name,
              const JournalHeader& header, const std::vector<Piece>& pieces, Rollback& result) {
  const std::string files[2] = {data_full_name, memo_full_name};
  const std::uint64_t lengths[2] = {header.data_length, header.memo_length};
  for (unsigned char which : {kData, kMemo}) {
    if (lengths[which] == kJournalNoFile || files[which].empty()) continue;
    int f = fs.open(files[which], platform::OpenMode::kReadWrite);
    if (f < 0) {
      result.failure = reason(files[which], f);
      return false;
    }
    long failed = put_back_file(fs, f, pieces, which, lengths[which]);
    fs.close(f);
    if (failed < 0) {
      result.failure = reason(files[which], failed);
      return false;
    }
  }
  return true;
}

}  // namespace

Rollback roll_back(platform::FileSystem& fs, const std::string& data_full_name,
                   const std::string& memo_full_name) {
  Rollback result;
  const std::string name = journal_name(data_full_name);
  int fd = fs.open(name, platform::OpenMode::kReadWrite);
  if (fd == -ENOENT) return result;
  Closer closer{fs, fd};
  std::int64_t size = fd < 0 ? 0 : fs.size(fd);
  if (fd >= 0 && size == 0) return result;
  result.found = true;
  std::vector<unsigned char> j;
  if (!read_journal(fs, fd, size, name, j, result)) return result;

  // A journal cut short before its header was whole guarded no write; one that is no longer the file's own
  // is not put back. Either is only emptied.
  JournalHeader header;
  if (read_journal_header(j, header)) {
    result.record = header.record;
    const std::vector<Piece> pieces = read_pieces(j);
    if (!journal_is_the_files(fs, data_full_name, header, result)) return result;
    if (!result.stale) {
      if (!put_back(fs, data_full_name, memo_full_name, header, pieces, result)) return result;
      result.applied = true;
    }
  }
  if (int r = fs.truncate(fd, 0); r < 0) result.failure = reason(name, r);
  return result;
}

}  // namespace quillard::storage
