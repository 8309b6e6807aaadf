#pragma once

// The state the program's procedures share: the six files with their record buffers and current records, the
// screen engine, and the few global values (the request code, the message text, the last client, the last
// needed date, the all-dates answer). Procedures are plain functions over a Program; a test makes a fresh one
// over a temporary folder and a headless console.

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/printer.h"
#include "platform/settings.h"
#include "screen/display.h"
#include "screen/help_file.h"
#include "screen/system_screens.h"
#include "screen/ui.h"
#include "storage/files.h"
#include "storage/storage.h"
#include "values/types.h"

namespace quillard::program {

// The request code: what a list asks of a form, and how a form or a lookup list ended.
inline constexpr std::int16_t kDone = 0;  // a form wrote the file, or a lookup picked a record
inline constexpr std::int16_t kAdd = 1;
inline constexpr std::int16_t kChange = 2;
inline constexpr std::int16_t kDelete = 3;
inline constexpr std::int16_t kLookup = 4;

// The texts every form centres in its message line.
inline constexpr const char* kRecordWillBeAdded = "Record will be Added";
inline constexpr const char* kRecordWillBeChanged = "Record will be Changed";
inline constexpr const char* kPressEnterToDelete = "Press Enter to Delete";
inline constexpr const char* kChangedByAnotherStation = "CHANGED BY ANOTHER STATION";

// The program's name and version, shown on the stop and halt screens and the main screen.
inline constexpr const char* kProgramName = "Quillard";

// What a Program is made with beside its settings. The defaults are the installation defaults, never the
// environment: the program fills in the printer and the pages from its Settings.
struct ProgramOptions {
  std::string directory;  // the data folder; empty: the current folder
  // Where the help file is looked for (beside the program, then along PATH).
  screen::HelpSearch help_search = screen::HelpSearch::from_environment();
  // Where the reports go (Settings::printer); a relative path of a file is taken from the data folder.
  platform::PrinterSetting printer{};
  // How the PDF printers lay out their pages (Settings::page).
  platform::PageSetup page{};
};

class Program {
 public:
  Program(platform::Console& console, platform::Clock& clock, platform::FileSystem& fs,
          const platform::Settings& settings, ProgramOptions options = {});
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  platform::Console& console;
  platform::Clock& clock;
  platform::FileSystem& fs;
  const platform::Settings settings;

  screen::Display display;
  screen::Ui ui;
  storage::Storage storage;
  storage::Files files;
  screen::SystemScreens system;
  // The printer device the reports are printed on.
  platform::Printer printer;

  // The record buffers by their prefixes: COP.CLIENT, SET(COP.CLIENTKEY), NEXT(COP).
  storage::CopFile& COP = files.COP;
  storage::AnnFile& ANN = files.ANN;
  storage::PerFile& PER = files.PER;
  storage::StaFile& STA = files.STA;
  storage::WriFile& WRI = files.WRI;
  storage::ProFile& PRO = files.PRO;

  // The global values.
  std::int16_t request_code = kDone;
  values::String<30> message_text;
  values::String<30> last_client;
  values::Long last_needed_date;  // a day number, 0 for none
  values::String<1> all_dates;    // "Y" or "N"; blank until the needed-date selection is first answered

  // The error code and text of the last file operation.
  int error_code() const { return storage.error_code(); }
  std::string error_text() const { return std::string(storage.error_text()); }
};

}  // namespace quillard::program
