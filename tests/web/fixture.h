#pragma once

// The fixture of the browser view's tests: a data folder with the six files, a writing station that adds
// copies and names through the file operations, and a Site over the folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "copy_records.h"
#include "platform/error_codes.h"
#include "program_harness.h"
#include "storage/storage.h"
#include "values/dates.h"
#include "web/pages.h"
#include "web/station.h"

namespace quillard::testing {

// Every file of a folder with its bytes, to show that reading changed nothing.
inline std::map<std::string, std::string> folder_bytes(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out[entry.path().filename().string()] = bytes.str();
  }
  return out;
}

inline std::int32_t today_day() {
  platform::SystemClock clock;
  return values::today(clock);
}

class WebTest : public ::testing::Test {
 protected:
  WebTest() : writer(folder.path()), p(*writer.p), site(folder.path(), platform::Settings{}) {
    web::install_read_failure_handler();
    open_files(p);
    p.STA.clear();
    p.STA.STATIONNAME1.assign("WQ Radio");
    p.STA.AMCALLS.assign("WQAM");
    p.STA.FMCALLS.assign("WQFM");
    p.STA.ADDRESS.assign("1 Tower Road");
    p.STA.ADDRESS2.assign("Hilltop");
    storage::ADD(p.STA);
  }
  ~WebTest() override {
    for (storage::File* f : p.files.all)
      storage::CLOSE(*f);
  }

  std::uint32_t copy(const CopySpec& c) { return add_copy(p, c); }
  web::Response get(const std::string& path, const web::Params& params = {}) {
    return site.get(path, params);
  }

  DataFolder folder;
  Station writer;
  program::Program& p;
  web::Site site;
};

// How many times `what` stands in `text`.
inline std::size_t count_of(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size()))
    ++n;
  return n;
}

}  // namespace quillard::testing
