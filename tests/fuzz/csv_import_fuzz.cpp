// CSV import of COPY.DAT from any input: rows are taken or refused, the summary counts exactly the records
// written, and what was taken comes back whole: an export of what the import wrote, imported into a second
// folder and exported again, gives the same bytes. A difference, or an export that names a value the import
// let in, is a fault (abort).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "admin/command.h"
#include "fuzz_support.h"
#include "platform/clock.h"
#include "platform/file_system.h"

using namespace quillard;

namespace {

struct Run {
  int code = 0;
  std::string out;
};

Run run_admin_on(const std::string& folder, const std::vector<std::string>& args, const std::string& input) {
  platform::PosixFileSystem fs;
  platform::FakeClock clock;
  std::istringstream in(input);
  std::ostringstream out, err;
  admin::AdminContext context{fs, clock, folder, in, out, err};
  int code = admin::run_admin(args, context);
  return {code, out.str()};
}

std::string fresh(const std::string& name) {
  std::string folder = fuzz::scratch_folder() + "/" + name;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string first = fresh("first"), second = fresh("second");
  Run imported = run_admin_on(first, {"import", "COPY"}, input);
  if (imported.code != admin::kExitDone && imported.code != admin::kExitNotDone) return 0;
  if (!std::filesystem::exists(first + "/COPY.DAT")) return 0;  // the header row was refused
  Run exported = run_admin_on(first, {"export", "COPY"}, {});
  if (exported.code != admin::kExitDone) std::abort();
  // No text can hold a line end, so every record is one line of the export, after the header row.
  unsigned long added = 0;
  if (std::sscanf(imported.out.c_str(), "quillard import: %lu", &added) != 1) std::abort();
  std::size_t rows = 0;
  for (std::size_t at = exported.out.find("\r\n"); at != std::string::npos; at = exported.out.find("\r\n", at + 2))
    ++rows;
  if (rows != added + 1) std::abort();
  Run again = run_admin_on(second, {"import", "COPY"}, exported.out);
  if (again.code != admin::kExitDone) std::abort();
  if (run_admin_on(second, {"export", "COPY"}, {}).out != exported.out) std::abort();
  return 0;
}
