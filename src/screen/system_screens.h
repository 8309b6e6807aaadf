#pragma once

#include <string_view>

#include "platform/file_system.h"
#include "platform/settings.h"
#include "screen/critical_error_prompt.h"
#include "screen/display.h"
#include "screen/halt.h"
#include "screen/help_file.h"
#include "screen/help_viewer.h"
#include "screen/stop_screen.h"
#include "screen/ui.h"

namespace quillard::screen {

// Everything the system shows on its own, made and installed in one go at program start: the help viewer as
// the engine's help hook, the stop screen as the display's break handler, the halt screen as the handler of
// run-time errors (its help key shows the halt's help window) and the critical-error prompt as the handler of
// disk and device errors. The handlers that were there before are put back when it goes.
//
//   screen::SystemScreens system(display, ui, fs, settings, screen::HelpSearch::from_environment());
//   system.help.set_help_file("QL.HLP");
//   system.halt.set_open_files(...);   system.halt.set_error_code(...);   system.critical.set_on_abort(...);
//   ... system.stop.stop(storage.error_text()) where a procedure meets an error it does not expect.
struct SystemScreens {
  SystemScreens(Display& display, Ui& ui, platform::FileSystem& fs, const platform::Settings& settings,
                HelpSearch search);
  ~SystemScreens();
  SystemScreens(const SystemScreens&) = delete;
  SystemScreens& operator=(const SystemScreens&) = delete;

  Display& display;
  Ui& ui;
  HelpViewer help;
  StopScreen stop;
  HaltScreen halt;
  CriticalErrorPrompt critical;
};

}  // namespace quillard::screen
