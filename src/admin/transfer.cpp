#include "admin/transfer.h"

#include <cctype>
#include <cstring>
#include <ostream>

#include "admin/csv.h"
#include "admin/fields.h"
#include "platform/error_codes.h"
#include "platform/log.h"
#include "storage/data_file.h"

namespace quillard::admin {

namespace {

std::string upper(std::string_view text) {
  std::string out;
  for (char c : text)
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

std::string code_text(int code) {
  return std::string(platform::error_text(code)) + " (" + std::to_string(code) + ")";
}

// Opens the file for a command; false, with the reason shown, when it cannot be used.
bool open_for(AdminContext& context, storage::File& file, const char* command, bool writing, int& status) {
  std::optional<Halt> halt;
  int code = open_as_station(file, writing, writing, halt);
  const std::string name(file.decl().name);
  const std::string prefix = std::string("quillard ") + command + ": ";
  if (halt) {
    context.err << prefix << halt_text(*halt, name) << '\n';
    status = kExitHalt;
    return false;
  }
  if (code == 0 || (code == platform::kFileOpenedReadOnly && !writing)) return true;
  // Taken before anything else asks the storage layer, which sets its error code anew.
  const platform::SystemCause* found =
      file.storage().error_code() == code ? file.storage().system_cause() : nullptr;
  const std::optional<platform::SystemCause> cause =
      found != nullptr ? std::optional<platform::SystemCause>(*found) : std::nullopt;
  const bool memo_refused =
      file.decl().has_memo() && (code == platform::kInvalidMemoFile ||
                                 (code == platform::kFileNotFound &&
                                  storage::data_file_presence(file) != storage::DataFilePresence::kMissing));
  if (memo_refused) {
    // The data file is there and is never made anew: what is wrong is its memo file.
    context.err << prefix << memo_file_name(file.decl()) << ": "
                << (code == platform::kFileNotFound ? std::string("missing") : code_text(code)) << ", so "
                << name << " cannot be opened; quillard check names the damage and --repair mends it\n";
  } else if (code == platform::kFileNotFound) {
    context.err << prefix << name << ": there is no such file in this folder\n";
  } else if (cause) {
    context.err << prefix << platform::file_failure_text(cause->file, cause->err) << '\n';
  } else if (code == platform::kFileOpenedReadOnly) {
    context.err << prefix << name << ": can only be read here (" << code_text(code) << ")\n";
    storage::CLOSE(file);
  } else {
    context.err << prefix << name << ": cannot be opened: " << code_text(code) << '\n';
  }
  status = kExitNotDone;
  return false;
}

// Where each column of the input goes.
struct Layout {
  std::vector<const Column*> targets;  // by input column
  std::vector<Column> columns;         // the file's columns
};

// The header row: the file's column that each column of the input goes to.
bool read_header(AdminContext& context, const storage::FileDecl& decl, CsvReader& reader, Layout& layout) {
  CsvRow header;
  if (!reader.next(header)) {
    context.err << "quillard import: the input has no header row\n";
    return false;
  }
  layout.columns = columns_of(decl);
  const std::string prefix = "quillard import: line " + std::to_string(header.line) + ": ";
  if (!header.error.empty()) {
    context.err << prefix << "the header row: " << header.error << '\n';
    return false;
  }
  for (const std::string& name : header.fields) {
    std::string wanted = upper(trimmed(name));
    const Column* target = nullptr;
    for (const Column& c : layout.columns) {
      if (c.name == wanted) target = &c;
    }
    if (target == nullptr) {
      std::string known;
      for (const Column& c : layout.columns)
        known += (known.empty() ? "" : ", ") + c.name;
      context.err << prefix << "the header row names a column \"" << name << "\" that " << decl.name
                  << " does not have; its columns are " << known << '\n';
      return false;
    }
    for (const Column* t : layout.targets) {
      if (t == target) {
        context.err << prefix << "the header row names the column " << target->name << " twice\n";
        return false;
      }
    }
    layout.targets.push_back(target);
  }
  return true;
}

// The record and memo of a row; the reasons in `problems` when it cannot be taken.
void take_row(const CsvRow& row, const Layout& layout, storage::File& file,
              std::vector<unsigned char>& record, std::vector<char>& memo,
              std::vector<std::string>& problems) {
  if (!row.error.empty()) {
    problems.push_back(row.error);
    return;
  }
  if (row.fields.size() != layout.targets.size()) {
    problems.push_back(std::to_string(row.fields.size()) + (row.fields.size() == 1 ? " column" : " columns") +
                       ", the header row has " + std::to_string(layout.targets.size()));
    return;
  }
  record = blank_record(file.decl());
  memo.assign(file.memo_size(), ' ');
  for (std::size_t i = 0; i < row.fields.size(); ++i) {
    std::string error;
    const Column& target = *layout.targets[i];
    bool taken = target.field != nullptr ? read_field(*target.field, row.fields[i], record.data(), error)
                                         : read_memo(row.fields[i], memo.data(), memo.size(), error);
    if (!taken) problems.push_back(error);
  }
}

// After a stop inside ADD: whether the row's record stands in the file all the same, as an export would show
// it: a live slot within the slot count the file's header has now, holding the record.
bool stored_despite_halt(storage::File& file, const std::vector<unsigned char>& record) {
  storage::DataFile& data = file.state.data;
  const std::uint32_t slot = data.adding;
  if (slot == 0 || !data.handle.is_open()) return false;
  bool stored = false;
  without_halting([&] {
    storage::DataHeader now;
    if (data.read_header(now) != storage::kHeaderSize || slot > now.slots) return;
    std::vector<unsigned char> bytes(record.size());
    storage::SlotHeader slot_header = data.read_slot(slot, bytes.data());
    stored = !(slot_header.status & storage::slot::kDeleted) && bytes == record;
  });
  return stored;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts)
    out += (out.empty() ? "" : "; ") + p;
  return out;
}

// What an import did: the rows added and refused, and a stop of the storage layer.
struct ImportTally {
  std::size_t added = 0;
  std::size_t refused = 0;
  std::optional<Halt> halt;
  std::size_t halted_line = 0;     // the row whose ADD stopped; 0 when the stop came outside one
  bool halted_row_stored = false;  // that row's record stands in the file all the same
};

// Adds the record and memo of a row. False when the storage layer stopped inside ADD; a refusal of the file
// layer is one of the row's problems.
bool add_record(storage::File& file, const std::vector<unsigned char>& record, const std::vector<char>& memo,
                std::size_t line, ImportTally& tally, std::vector<std::string>& problems) {
  std::memcpy(file.record(), record.data(), record.size());
  if (file.memo() != nullptr) std::memcpy(file.memo(), memo.data(), memo.size());
  file.state.data.adding = 0;
  tally.halt = without_halting([&] { storage::ADD(file); });
  if (tally.halt) {
    tally.halted_line = line;
    tally.halted_row_stored = stored_despite_halt(file, record);
    if (tally.halted_row_stored) ++tally.added;
    return false;
  }
  const int code = file.storage().error_code();
  if (code != 0) problems.push_back("not added: " + code_text(code));
  return true;
}

// Every row after the header, each added or refused with its reasons, until the input ends or the storage
// layer stops.
void add_rows(AdminContext& context, CsvReader& reader, const Layout& layout, storage::File& file,
              ImportTally& tally) {
  CsvRow row;
  std::vector<unsigned char> record;
  std::vector<char> memo;
  std::vector<std::string> problems;
  while (reader.next(row)) {
    problems.clear();
    take_row(row, layout, file, record, memo, problems);
    if (problems.empty() && !add_record(file, record, memo, row.line, tally, problems)) return;
    if (problems.empty()) {
      ++tally.added;
    } else {
      ++tally.refused;
      context.err << "quillard import: line " << row.line << ": " << joined(problems) << '\n';
    }
  }
}

// The summary of an import, and its exit code.
int report_import(AdminContext& context, const storage::FileDecl& decl, const ImportTally& tally) {
  context.out << "quillard import: " << tally.added << (tally.added == 1 ? " record" : " records")
              << " added to " << decl.name << ", " << tally.refused << (tally.refused == 1 ? " row" : " rows")
              << " refused\n";
  if (tally.halt) {
    context.err << "quillard import: ";
    if (tally.halted_line != 0) context.err << "line " << tally.halted_line << ": ";
    context.err << halt_text(*tally.halt, decl.name);
    if (tally.halted_line != 0) {
      context.err << (tally.halted_row_stored ? "; its record was stored, but the file needs a check"
                                              : "; its record was not stored");
    }
    context.err << "; the rows after it were not read\n";
    return kExitHalt;
  }
  return tally.refused == 0 ? kExitDone : kExitNotDone;
}

}  // namespace

int export_command(AdminContext& context, const storage::FileDecl& decl) {
  storage::Storage storage(context.fs, context.clock, context.folder);
  storage.set_stale_hold_time(kStaleHoldSeconds);
  say_long_waits(storage, context, "export");
  int status = kExitDone;
  std::optional<Halt> halt = without_halting([&] {
    AnyFile file(storage, decl);
    if (!open_for(context, file, "export", false, status)) return;
    std::vector<Column> columns = columns_of(decl);
    std::vector<std::string> row;
    for (const Column& c : columns)
      row.push_back(c.name);
    context.out << csv_row(row);
    // Record-number order: every slot in turn, the deleted ones passed over. The number of slots is read
    // again with the header by every GET, so records that other stations add meanwhile are written too.
    for (std::uint32_t r = 1; r <= file.state.data.header.slots; ++r) {
      storage::GET(file, r);
      if (storage.error_code() == platform::kRecordNotFound) continue;
      if (storage.error_code() != 0) {
        context.err << "quillard export: record " << r << ": " << code_text(storage.error_code()) << '\n';
        status = kExitNotDone;
        break;
      }
      row.clear();
      for (const Column& c : columns) {
        std::string note;
        row.push_back(c.field != nullptr ? field_text(*c.field, file.record(), note)
                                         : memo_text(file.memo(), file.memo_size(), note));
        if (!note.empty()) {
          context.err << "quillard export: record " << r << ": " << note << '\n';
          status = kExitNotDone;
        }
      }
      context.out << csv_row(row);
    }
    storage::CLOSE(file);
  });
  if (halt) {
    context.err << "quillard export: " << halt_text(*halt, decl.name) << '\n';
    return kExitHalt;
  }
  context.out.flush();
  if (!context.out) {
    context.err << "quillard export: the records could not be written to the output\n";
    return kExitNotDone;
  }
  return status;
}

int import_command(AdminContext& context, const storage::FileDecl& decl) {
  CsvReader reader(context.in);
  Layout layout;
  if (!read_header(context, decl, reader, layout)) return kExitNotDone;

  storage::Storage storage(context.fs, context.clock, context.folder);
  storage.set_stale_hold_time(kStaleHoldSeconds);
  say_long_waits(storage, context, "import");
  int status = kExitDone;
  ImportTally tally;
  // The file outlives a stop inside ADD, so that the summary can say whether the record of that row was
  // stored all the same; it is closed here on every path.
  AnyFile file(storage, decl);
  bool opened = false;
  tally.halt = without_halting([&] { opened = open_for(context, file, "import", true, status); });
  if (opened && !tally.halt) add_rows(context, reader, layout, file, tally);
  std::optional<Halt> closing = without_halting([&] {
    if (file.state.open != storage::OpenState::kClosed) storage::CLOSE(file);
  });
  if (!tally.halt) tally.halt = closing;
  if (!opened && !tally.halt) return status;
  return report_import(context, decl, tally);
}

}  // namespace quillard::admin
