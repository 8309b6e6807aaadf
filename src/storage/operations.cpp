// The record operations: SET, NEXT, PREVIOUS, SKIP, GET, HOLD, RELEASE, ADD, PUT, DELETE, POINTER, RECORDS,
// AT_EOF and AT_BOF, each under the header lock of a shared file.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "storage/internal.h"
#include "storage/journal.h"

namespace quillard::storage {

using internal::HeaderLock;
namespace err = platform;

namespace {

std::vector<unsigned char> key_value(File& file, const KeyFile& key) {
  std::vector<unsigned char> v(key.layout.length);
  key.layout.form(file.record(), v.data());
  return v;
}

// Places the position on an entry of a leaf already read, keeping the entry itself for finding the place
// again.
void anchor(FileState& st, KeyFile& key, const KeyPlace& place, const Node& node) {
  if (place.pos < 0 || place.pos >= node.count()) halt(err::kInvalidKeyFile, key.handle.name);
  const unsigned char* e = node.entry(static_cast<std::size_t>(place.pos), key.entry_length());
  st.at = place;
  st.at_record = entry_number(e);
  st.at_value.assign(entry_value(e), e + key.entry_length());
}

void anchor(FileState& st, KeyFile& key, const KeyPlace& place) {
  anchor(st, key, place, key.node_ref(place.node));
}

// After another station (or this one) changed the file, the place is found again by its entry; an entry that
// is gone leaves the place before the entry that now follows it.
void refind(FileState& st, KeyFile& key) {
  if (st.place == Place::kBeforeStart) return;
  Search s = key.search(st.at_value.data(), st.at_record);
  if (s.result == SearchResult::kFound) {
    st.at = s.place;
    return;
  }
  if (s.result == SearchResult::kPositioned) {
    anchor(st, key, s.place);
    st.place = Place::kGapBefore;
    return;
  }
  KeyPlace last;
  if (key.last(last)) {
    anchor(st, key, last);
    st.place = Place::kGapAfter;
  } else {
    st.place = Place::kBeforeStart;
  }
}

// The entry that NEXT (forward) or PREVIOUS would reach from the place; false when there is none.
bool target(const FileState& st, KeyFile& key, bool forward, KeyPlace& to) {
  switch (st.place) {
    case Place::kBeforeStart:
      return forward ? key.first(to) : key.last(to);
    case Place::kOn:
      to = st.at;
      return forward ? key.next(to) : key.prev(to);
    case Place::kUnconsumed:
      to = st.at;
      return true;
    case Place::kGapBefore:
      to = st.at;
      return forward || key.prev(to);
    case Place::kGapAfter:
      to = st.at;
      return !forward || key.next(to);
  }
  return false;
}

// The buffer a slot's record data is read into before it becomes the current record.
std::vector<unsigned char>& slot_buffer(File& file) {
  file.state.slot_data.resize(file.state.data.data_length());
  return file.state.slot_data;
}

// Keeps the memo buffer as read or written, for PUT to tell whether it has changed.
void keep_memo(File& file) {
  file.state.memo_read.assign(file.memo(), file.memo() + file.memo_size());
}

// Whether the memo buffer differs from the memo as last read or written. The change test of the memo is its
// CRC; comparing the text it was computed from answers the same wherever the CRCs differ, needs no CRC on
// every read, and never takes a changed text for the old one because their CRCs happen to agree.
bool memo_changed(const File& file) {
  const FileState& st = file.state;
  return st.memo_read.size() != file.memo_size() ||
         std::memcmp(st.memo_read.data(), file.memo(), file.memo_size()) != 0;
}

// Makes a live record read into `data` (and its memo) the current record in the buffers.
void load(File& file, std::uint32_t record, const SlotHeader& slot_header,
          const std::vector<unsigned char>& data) {
  FileState& st = file.state;
  std::memcpy(file.record(), data.data(), data.size());
  if (file.memo() != nullptr && st.memo.handle.is_open()) {
    st.memo.read(slot_header.link, file.memo(), file.memo_size());
    keep_memo(file);
  }
  st.saved_record.assign(data.begin(), data.end());
  st.saved_pending = true;
  st.current = record;
  st.valid = true;
  st.slot = slot_header;
}

// The saved key values of the current record, formed from its data as it was read.
void form_saved(File& file) {
  FileState& st = file.state;
  if (!st.saved_pending) return;
  for (KeyFile& k : st.keys)
    k.layout.form(st.saved_record.data(), k.saved.data());
  st.saved_pending = false;
}

void set_hold_mark(FileState& st, std::uint32_t record) {
  st.slot.status = static_cast<std::uint8_t>(st.slot.status | slot::kHeld);
  st.data.write_status(record, st.slot.status);
  st.holding = true;
  st.held = record;
}

// The wait of a read with a hold request for a record that another station holds.
class HoldWait {
 public:
  HoldWait(Storage& s, int seconds) : s_(s), seconds_(seconds) {}

  // One pass: 0 to try again, 43 when the waiting time ran out. The wait starts at the first pass.
  int pass(FileState& st, HeaderLock& lock, std::uint32_t record) {
    platform::Clock& clock = s_.clock();
    std::int64_t now = clock.monotonic_ms();
    if (start_ < 0) start_ = stale_start_ = now;
    if (seconds_ >= 0 && now - start_ >= seconds_ * 1000LL) return err::kRecordAlreadyHeld;
    if (s_.stale_hold_time() > 0 && now - stale_start_ >= s_.stale_hold_time() * 1000LL && !st.read_only) {
      // The other station's hold is taken as abandoned: its mark is cleared, and the time starts again.
      SlotHeader h = st.data.read_slot_header(record);
      st.data.write_status(record, static_cast<std::uint8_t>(h.status & ~slot::kHeld));
      stale_start_ = now;
      return 0;
    }
    lock.release();
    s_.wait_pass({Wait::For::kHeldRecord, &st.full_name, record, start_, now - start_});
    clock.sleep_ms(s_.hold_poll_ms());
    return 0;
  }

 private:
  Storage& s_;
  int seconds_;
  std::int64_t start_ = -1;
  std::int64_t stale_start_ = -1;
};

// After a failed NEXT or PREVIOUS the record buffer holds the current record as it is in the file.
void reread(File& file, bool had_valid, std::uint32_t record) {
  FileState& st = file.state;
  if (!had_valid || record == 0 || record > st.data.header.slots) return;
  SlotHeader h = st.data.read_slot_header(record);
  if (!(h.status & slot::kDeleted)) st.data.read_data(record, file.record());
}

KeyFile* open_key(Key& key) {
  FileState& st = key.file().state;
  if (key.index() >= st.keys.size() || !st.keys[key.index()].handle.is_open()) return nullptr;
  return &st.keys[key.index()];
}

void sequential(File& file, bool forward) {
  Storage& s = file.storage();
  FileState& st = file.state;
  s.set_error(0);
  auto fail = [&](int code) {
    (forward ? st.eof : st.bof) = true;
    s.set_error(code);
  };
  if (st.open == OpenState::kClosed || st.order < 0) return fail(err::kRecordNotAvailable);
  KeyFile& key = st.keys[static_cast<std::size_t>(st.order)];
  if (!key.handle.is_open()) return fail(err::kFileNotOpen);

  bool had_valid = st.valid;
  std::uint32_t had = st.current;
  std::vector<unsigned char>& data = slot_buffer(file);
  bool want_hold = st.hold_pending;
  HoldWait wait(s, st.hold_seconds);
  st.hold_pending = false;
  bool first_pass = true;
  for (;;) {
    HeaderLock lock(file);
    if (int c = internal::refresh(file, lock); c != 0) return fail(c);
    if (!(st.data.header.stamp == st.set_stamp)) {
      refind(st, key);
      st.set_stamp = st.data.header.stamp;
    }
    if (first_pass) internal::release_hold(file);
    first_pass = false;
    st.eof = st.bof = false;
    st.valid = false;
    if (st.data.header.live() == 0) {
      reread(file, had_valid, had);
      return fail(err::kRecordNotAvailable);
    }
    KeyPlace to;
    bool found = target(st, key, forward, to);
    std::uint32_t record = 0;
    SlotHeader slot_header;
    while (found) {
      const Node& leaf = key.node_ref(to.node);
      if (to.pos < 0 || to.pos >= leaf.count()) halt(err::kInvalidKeyFile, key.handle.name);
      record = entry_number(leaf.entry(static_cast<std::size_t>(to.pos), key.entry_length()));
      if (record == 0 || record > st.data.header.slots) halt(err::kInvalidKeyFile, key.handle.name);
      slot_header = st.data.read_slot(record, data.data());
      if (!(slot_header.status & slot::kDeleted)) break;
      found = forward ? key.next(to) : key.prev(to);
    }
    if (!found) {
      // Past the end the position stays; the record there is what the other direction returns next.
      if (st.place == Place::kOn) st.place = forward ? Place::kGapAfter : Place::kGapBefore;
      reread(file, had_valid, had);
      return fail(err::kRecordNotAvailable);
    }
    if (want_hold && (slot_header.status & slot::kHeld)) {
      if (int c = wait.pass(st, lock, record); c != 0) {
        s.set_error(c);
        return;
      }
      continue;
    }
    load(file, record, slot_header, data);
    anchor(st, key, to);
    st.place = Place::kOn;
    if (forward && record == key.header.last_record) st.eof = true;
    if (!forward && record == key.header.first_record) st.bof = true;
    if (want_hold) set_hold_mark(st, record);
    return;
  }
}

// GET: `find` gives the record number to read (0: none).
template <typename Find>
void get(File& file, Find find) {
  Storage& s = file.storage();
  FileState& st = file.state;
  internal::ensure_open(file, "ERROR FROM GET");
  s.set_error(0);
  bool want_hold = st.hold_pending;
  HoldWait wait(s, st.hold_seconds);
  st.hold_pending = false;
  std::vector<unsigned char>& data = slot_buffer(file);
  bool first_pass = true;
  for (;;) {
    HeaderLock lock(file);
    if (int c = internal::refresh(file, lock); c != 0) {
      st.valid = false;
      s.set_error(c);
      return;
    }
    if (first_pass) internal::release_hold(file);
    first_pass = false;
    st.valid = false;
    std::uint32_t record = st.data.header.live() == 0 ? 0 : find();
    if (record == 0 || record > st.data.header.slots) {
      s.set_error(err::kRecordNotFound);
      return;
    }
    SlotHeader slot_header = st.data.read_slot(record, data.data());
    if (slot_header.status & slot::kDeleted) {
      s.set_error(err::kRecordNotFound);
      return;
    }
    if (want_hold && (slot_header.status & slot::kHeld)) {
      if (int c = wait.pass(st, lock, record); c != 0) {
        s.set_error(c);
        return;
      }
      continue;
    }
    load(file, record, slot_header, data);
    if (want_hold) set_hold_mark(st, record);
    return;
  }
}

void set_key(Key& key, Key* start, std::optional<std::uint32_t> record) {
  File& file = key.file();
  Storage& s = file.storage();
  FileState& st = file.state;
  internal::ensure_open(file, "ERROR IN SET");
  s.set_error(0);
  if (start != nullptr && (&start->file() != &file || start->index() != key.index())) {
    s.set_error(err::kInvalidRecordDeclaration);
    return;
  }
  KeyFile* k = open_key(key);
  if (k == nullptr) {
    s.set_error(err::kFileNotOpen);
    return;
  }
  HeaderLock lock(file);
  if (int c = internal::refresh(file, lock); c != 0) {
    s.set_error(c);
    return;
  }
  st.order = static_cast<int>(key.index());
  st.place = Place::kBeforeStart;
  st.eof = st.bof = false;
  st.set_stamp = st.data.header.stamp;
  if (start == nullptr) return;
  std::vector<unsigned char> value = key_value(file, *k);
  Search found = k->search(value.data(), record);
  if (found.result == SearchResult::kFound) {
    anchor(st, *k, found.place);
    st.place = Place::kUnconsumed;
  } else if (found.result == SearchResult::kPositioned) {
    anchor(st, *k, found.place);
    st.place = Place::kGapBefore;
  } else {
    KeyPlace last;
    if (k->last(last)) {
      anchor(st, *k, last);
      st.place = Place::kGapAfter;
    }
    st.eof = true;
  }
}

// 33 when the current record cannot be changed or deleted by this station.
bool changeable(const FileState& st, const SlotHeader& h) {
  if (h.status & slot::kDeleted) return false;
  if ((h.status & slot::kHeld) && !(st.holding && st.held == st.current)) return false;
  return true;
}

// A file open for reading only cannot take a write: the program stops, naming the file.
void refuse_read_only(const FileState& st) {
  if (st.read_only) halt(err::kAccessDenied, st.full_name, err::kAccessDenied);
}

// The journal of a file whose texts are rewritten in place, opened (and made, the first time) when this
// station first changes the file; false when the file keeps no journal.
bool open_journal(File& file, bool make) {
  FileState& st = file.state;
  if (!st.memo.handle.is_open()) return false;  // only a text rewritten in place keeps a journal
  if (st.journal.is_open()) return true;
  platform::FileSystem& fs = file.storage().fs();
  std::string name = journal_name(st.full_name);
  if (!make && fs.exists(name) != 0) return false;
  int fd = fs.open(name, make ? platform::OpenMode::kCreate : platform::OpenMode::kReadWrite);
  st.journal.fs = &fs;
  st.journal.name = name;
  if (fd < 0) st.journal.io_failure(-fd);
  st.journal.fd = fd;
  return true;
}

// A change of a copy's text that another station left half done (its journal is not empty) is put back
// before this station writes; the header is then read again.
void put_back_interrupted(File& file, HeaderLock& lock) {
  FileState& st = file.state;
  if (!open_journal(file, false) || st.journal.size() == 0) return;
  Rollback r = roll_back(file.storage().fs(), st.full_name, st.memo.handle.name);
  if (!r.failure.empty()) halt(err::kInvalidDataFile, st.journal.name);
  if (r.applied) {
    // The files are as they were before the interrupted change: nothing kept from them is trusted.
    st.nodes.clear();
    st.data.handle.forget_length();
    st.memo.handle.forget_length();
    internal::refresh(file, lock);
  }
}

void stamp_header(File& file) {
  FileState& st = file.state;
  st.data.stamp(file.storage().clock());
  st.data.write_header();
  st.known_stamp = st.data.header.stamp;
}

}  // namespace

void SET(Key& key) {
  set_key(key, nullptr, std::nullopt);
}
void SET(Key& key, Key& start) {
  set_key(key, &start, std::nullopt);
}
void SET(Key& key, Key& start, std::uint32_t record) {
  set_key(key, &start, record);
}

void NEXT(File& file) {
  sequential(file, true);
}
void PREVIOUS(File& file) {
  sequential(file, false);
}

void SKIP(File& file, int count) {
  Storage& s = file.storage();
  FileState& st = file.state;
  s.set_error(0);
  if (count == 0 || st.open == OpenState::kClosed || st.order < 0) return;
  KeyFile& key = st.keys[static_cast<std::size_t>(st.order)];
  if (!key.handle.is_open()) return;
  HeaderLock lock(file);
  if (int c = internal::refresh(file, lock); c != 0) {
    s.set_error(c);
    return;
  }
  if (!(st.data.header.stamp == st.set_stamp)) {
    refind(st, key);
    st.set_stamp = st.data.header.stamp;
  }
  st.eof = st.bof = false;
  if (key.header.entries == 0) return;
  bool forward = count > 0;
  long steps = std::labs(static_cast<long>(count));
  KeyPlace to;
  if (st.place == Place::kBeforeStart && !forward) {
    key.last(to);  // counts back from the last entry
  } else if (target(st, key, forward, to)) {
    --steps;
  } else {
    to = st.at;
  }
  for (; steps > 0; --steps) {
    KeyPlace further = to;
    if (!(forward ? key.next(further) : key.prev(further))) break;
    to = further;
  }
  anchor(st, key, to);
  st.place = Place::kOn;
  KeyPlace beyond = to;
  if (forward && !key.next(beyond)) st.eof = true;
  if (!forward && !key.prev(beyond)) st.bof = true;
}

void GET(File& file, std::uint32_t record) {
  get(file, [record] { return record; });
}

void GET(File& file, Key& key) {
  if (&key.file() != &file) {
    file.storage().set_error(err::kInvalidRecordDeclaration);
    return;
  }
  internal::ensure_open(file, "ERROR FROM GET");
  KeyFile* k = open_key(key);
  if (k == nullptr) {
    file.state.valid = false;
    file.storage().set_error(err::kFileNotOpen);
    return;
  }
  get(file, [&file, k]() -> std::uint32_t {
    std::vector<unsigned char> value = key_value(file, *k);
    Search found = k->search(value.data());
    return found.result == SearchResult::kFound ? found.record : 0;
  });
}

void HOLD(File& file) {
  HOLD(file, -1);
}

void HOLD(File& file, int seconds) {
  internal::ensure_open(file, "ERROR IN HOLD");
  file.state.hold_pending = true;
  file.state.hold_seconds = seconds < 0 ? -1 : seconds;
  file.storage().set_error(0);
}

void RELEASE(File& file) {
  Storage& s = file.storage();
  FileState& st = file.state;
  s.set_error(0);
  if (st.open == OpenState::kClosed || !st.valid) {
    s.set_error(err::kRecordNotAvailable);
    return;
  }
  st.hold_pending = false;
  if (!st.holding) return;
  HeaderLock lock(file);
  internal::refresh(file, lock);
  internal::release_hold(file);
}

void ADD(File& file) {
  Storage& s = file.storage();
  FileState& st = file.state;
  internal::ensure_open(file, "ERROR IN ADD");
  s.set_error(0);
  refuse_read_only(st);
  HeaderLock lock(file);
  if (int c = internal::refresh(file, lock); c != 0) {
    s.set_error(c);
    return;
  }
  put_back_interrupted(file, lock);
  st.data.check_counts();
  std::vector<std::vector<unsigned char>> values;
  for (KeyFile& k : st.keys)
    values.push_back(key_value(file, k));
  for (std::size_t i = 0; i < st.keys.size(); ++i) {
    KeyFile& k = st.keys[i];
    if (!k.handle.is_open() || k.layout.allows_duplicates()) continue;
    if (!k.layout.indexes_blanks() && k.blank_value(values[i].data())) continue;
    if (k.contains(values[i].data())) {
      s.set_error(err::kCreatesDuplicateKey);
      return;
    }
  }
  const std::optional<SlotHeader> free_slot = st.data.check_free_head();
  std::uint32_t link = 0;
  if (file.memo() != nullptr && st.memo.handle.is_open()) {
    keep_memo(file);
    link = st.memo.write_new(file.memo(), file.memo_size());
  }
  std::uint32_t slots_before = st.data.header.slots;
  std::uint32_t record = st.data.add(link, file.record(), free_slot);
  // A record in a new last slot has a higher number than every record with an entry.
  bool highest = record > slots_before;
  stamp_header(file);
  for (std::size_t i = 0; i < st.keys.size(); ++i) {
    KeyFile& k = st.keys[i];
    if (!k.handle.is_open()) continue;
    k.insert(record, values[i].data(), highest);
    k.saved = values[i];
  }
  st.saved_pending = false;
  st.current = record;
  st.valid = true;
  st.slot = {slot::kAdded, link};
}

void PUT(File& file) {
  Storage& s = file.storage();
  FileState& st = file.state;
  s.set_error(0);
  if (st.open == OpenState::kClosed || !st.valid) {
    s.set_error(err::kRecordNotAvailable);
    return;
  }
  HeaderLock lock(file);
  if (int c = internal::refresh(file, lock); c != 0) {
    s.set_error(c);
    return;
  }
  if (!st.read_only) put_back_interrupted(file, lock);
  st.data.check_counts();
  SlotHeader h = st.open == OpenState::kShared ? st.data.read_slot_header(st.current) : st.slot;
  if (!changeable(st, h)) {
    s.set_error(err::kRecordNotAvailable);
    return;
  }
  refuse_read_only(st);
  form_saved(file);
  std::vector<std::vector<unsigned char>> values;
  std::vector<bool> changed;
  for (KeyFile& k : st.keys) {
    values.push_back(key_value(file, k));
    changed.push_back(values.back() != k.saved);
  }
  for (std::size_t i = 0; i < st.keys.size(); ++i) {
    KeyFile& k = st.keys[i];
    if (!changed[i] || !k.handle.is_open() || k.layout.allows_duplicates()) continue;
    if (!k.layout.indexes_blanks() && k.blank_value(values[i].data())) continue;
    if (k.contains(values[i].data())) {
      s.set_error(err::kCreatesDuplicateKey);
      return;
    }
  }
  // A text rewritten in place overwrites the old one block by block: until the record is written too, a
  // journal keeps what was there, so that a change cut off halfway can be put back whole.
  std::uint32_t link = h.link;
  // The chain of a text made empty: freed once the record no longer names it.
  std::optional<MemoChain> emptied;
  std::optional<Journal> undo;
  if (file.memo() != nullptr && st.memo.handle.is_open() && memo_changed(file)) {
    // The old chain is followed in full (inside the file, no circle, none of it on the free chain) before
    // the journal or a block is written.
    std::optional<MemoChain> old;
    if (link != 0) old = st.memo.check_free(link);
    // The change's stamp is taken first, so that the journal knows the header it is going to write.
    Stamp before = st.data.header.stamp;
    st.data.stamp(file.storage().clock());
    open_journal(file, true);
    undo.emplace(st.journal, st.data.handle, st.memo.handle, st.current, before, st.data.header.stamp);
    const char* text = file.memo();
    if (link != 0 && std::all_of(text, text + file.memo_size(), [](char c) { return c == ' '; })) {
      emptied = std::move(old);
      link = 0;
    } else {
      link = st.memo.rewrite(link, text, file.memo_size(), old ? &*old : nullptr);
    }
    keep_memo(file);
  }
  SlotHeader written{static_cast<std::uint8_t>((h.status | slot::kChanged) & ~slot::kHeld), link};
  st.data.write_slot(st.current, written, file.record());
  if (undo) {
    st.data.write_header();
    st.known_stamp = st.data.header.stamp;
    if (emptied) st.memo.free(*emptied);
    undo->commit();
  } else {
    stamp_header(file);
  }
  for (std::size_t i = 0; i < st.keys.size(); ++i) {
    KeyFile& k = st.keys[i];
    if (!changed[i] || !k.handle.is_open()) continue;
    k.replace(st.current, k.saved.data(), values[i].data());
    k.saved = values[i];
  }
  st.slot = written;
  if (st.held == st.current) {
    st.holding = false;
    st.held = 0;
  }
}

void DELETE(File& file) {
  Storage& s = file.storage();
  FileState& st = file.state;
  s.set_error(0);
  if (st.open == OpenState::kClosed || !st.valid) {
    s.set_error(err::kRecordNotAvailable);
    return;
  }
  HeaderLock lock(file);
  if (int c = internal::refresh(file, lock); c != 0) {
    s.set_error(c);
    return;
  }
  if (!st.read_only) put_back_interrupted(file, lock);
  st.data.check_counts();
  SlotHeader h = st.slot;
  if (st.open == OpenState::kShared) {
    // The entries removed are those of the record as it is stored.
    h = st.data.read_slot(st.current, file.record());
    if (!(h.status & slot::kDeleted)) {
      for (KeyFile& k : st.keys)
        k.layout.form(file.record(), k.saved.data());
      st.saved_pending = false;
    }
  }
  form_saved(file);
  if (!changeable(st, h)) {
    s.set_error(err::kRecordNotAvailable);
    return;
  }
  refuse_read_only(st);
  // The memo's chain is followed before anything is written, so that a chain that leaves the file or runs in
  // a circle stops the delete before the slot is marked.
  std::optional<MemoChain> chain;
  if (h.link != 0 && st.memo.handle.is_open()) chain = st.memo.check_free(h.link);
  st.data.remove(st.current, h);
  stamp_header(file);
  if (chain) st.memo.free(*chain);
  for (KeyFile& k : st.keys) {
    if (k.handle.is_open()) k.remove(st.current, k.saved.data());
  }
  st.valid = false;
  if (st.held == st.current) {
    st.holding = false;
    st.held = 0;
  }
}

std::uint32_t POINTER(const File& file) {
  const FileState& st = file.state;
  return st.open != OpenState::kClosed && st.valid ? st.current : 0;
}

std::uint32_t RECORDS(File& file) {
  internal::ensure_open(file, "ERROR IN OPEN");
  file.storage().set_error(0);
  {
    HeaderLock lock(file);
    if (int c = internal::refresh(file, lock); c != 0) file.storage().set_error(c);
  }
  return file.state.data.header.live();
}

namespace {

bool at_end(File& file, bool eof) {
  FileState& st = file.state;
  if (st.open == OpenState::kClosed) return true;
  {
    HeaderLock lock(file);
    internal::refresh(file, lock);
  }
  if (st.data.header.live() == 0) return true;
  return eof ? st.eof : st.bof;
}

}  // namespace

bool AT_EOF(File& file) {
  return at_end(file, true);
}
bool AT_BOF(File& file) {
  return at_end(file, false);
}

}  // namespace quillard::storage
