#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/file_system.h"
#include "platform/settings.h"
#include "screen/display.h"
#include "screen/dump_file.h"

namespace quillard::screen {

class HelpViewer;

inline constexpr std::string_view kHaltHeading = "Program Halt";
inline constexpr std::string_view kPressAnyKey = "Press any key to continue";
inline constexpr std::string_view kInternalError = "** INTERNAL ERROR **";
// The code whose message the operation that raised it supplies.
inline constexpr int kSuppliedMessageCode = 999;

// The message of a halt: the table text of codes 0-72, `supplied` for 999, "** INTERNAL ERROR **" otherwise.
std::string halt_message(int code, std::string_view supplied = {});
// The help window of a halt (8 characters): the code as text; "999" for the DOS codes 1-18 other than 2, 3,
// 4, 5, 8 and 15; "1000" for codes above 72 other than 999 (and for negative ones).
std::string halt_help_window(int code);
// The DOS error as the report gives it: 32 for a sharing violation (32 itself, the DOS numbering of the
// extended error), 0 when it equals the error code.
int reported_dos_error(int code, int os_error);
// The DOS error's text: empty for 0, the table text for 1-18, "SHARING VIOLATION" for 32, "UNKNOWN DOS ERROR"
// otherwise.
std::string dos_error_text(int dos_error);

// The halt report: "%s %s %s %s\r\n%s\r\nERROR CODE:%d %s\r\nDOS ERROR :%d %s\r\n" with the program's name,
// its version, the date "%2u/%02u/%02u" (month, day, year minus 1900), the time "%2d:%02d %s" (0-11 AM,
// 12 PM, 13-23 less 12 PM), the place, the code with its message and the DOS error with its text.
std::string halt_report(std::string_view name, std::string_view version, const platform::DateTime& when,
                        std::string_view place, int code, int os_error, std::string_view supplied = {});

// The halt screen's settings.
struct HaltSettings {
  // Wait for a key after every 8 lines of the report (QUILLARD_HALT_PAUSE).
  bool pause = true;
  // The dump file, in the current folder.
  std::string dump_path = std::string(kDumpFileName);

  static HaltSettings from(const platform::Settings& settings) {
    HaltSettings h;
    h.pause = settings.halt_pause;
    return h;
  }
};

// The run-time halt: shows the report in its box (12 rows by 63 columns at row 8, column 10), appends it with
// the machine's facts and the open files to the dump file, sets the error code to 72 and, after a last key,
// restores the screen beneath the box. run_time_error then ends the program with exit code 255. The help key
// at its "Press any key to continue" shows the help window of the halt's code.
//
// At start the program installs it:   HaltScreen halt(display, fs, HaltSettings::from(settings));
// halt.install();
class HaltScreen {
 public:
  HaltScreen(Display& display, platform::FileSystem& fs, HaltSettings settings);
  ~HaltScreen();
  HaltScreen(const HaltScreen&) = delete;
  HaltScreen& operator=(const HaltScreen&) = delete;

  void set_help(HelpViewer* help) { help_ = help; }
  // The files open at the moment of the halt, for the dump file.
  void set_open_files(std::function<std::vector<DumpOpenFile>()> open_files) {
    open_files_ = std::move(open_files);
  }
  // The dump file's path (the current folder's QUILLARD.DMP unless set).
  void set_dump_path(std::string path) { settings_.dump_path = std::move(path); }
  // Sets the program's error code (to 72, "RUN TIME HALT").
  void set_error_code(std::function<void(int)> set_code) { set_code_ = std::move(set_code); }
  // The machine's facts; read from the machine when not set.
  void set_facts(std::function<platform::SystemFacts()> facts) { facts_ = std::move(facts); }

  // The halt handler. Returns when the user has seen the report; a halt raised while one is shown returns at
  // once (the program ends all the same).
  void halt(int code, const std::string& place, int os_error, std::string_view supplied = {});

  // Makes halt() the handler of platform::run_time_error; the handler it replaced is put back when this goes.
  void install();

  static constexpr int kRow = 8;
  static constexpr int kCol = 10;
  static constexpr int kRows = 12;
  static constexpr int kCols = 63;
  static constexpr int kLineRow = 17;
  static constexpr int kLineCol = 12;
  static constexpr int kLastCol = 70;
  static constexpr int kPromptRow = 18;
  static constexpr int kPromptCol = 29;
  static constexpr int kLinesBetweenPauses = 8;

 private:
  void write_line(std::string_view line);
  // Writes the report's lines in the box, pausing after every kLinesBetweenPauses when the pause is on.
  void write_report(const std::string& report, const std::string& help_window);
  // Shows "Press any key to continue" and waits; the help key shows the halt's help window.
  void wait_for_key(const std::string& help_window);

  Display& display_;
  platform::FileSystem& fs_;
  HaltSettings settings_;
  HelpViewer* help_ = nullptr;
  std::function<std::vector<DumpOpenFile>()> open_files_;
  std::function<void(int)> set_code_;
  std::function<platform::SystemFacts()> facts_;
  bool active_ = false;
  bool installed_ = false;
  platform::HaltHandler previous_;
};

}  // namespace quillard::screen
