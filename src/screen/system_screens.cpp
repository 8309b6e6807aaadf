/*
 * Builds the system's own screens and connects them to the display and the user interface, handing
 * the halt screen the help viewer before installing it.
 */
#include "screen/system_screens.h"

namespace quillard::screen {

SystemScreens::SystemScreens(Display& display_, Ui& ui_, platform::FileSystem& fs,
                             const platform::Settings& settings, HelpSearch search)
    : display(display_),
      ui(ui_),
      help(display_, fs, std::move(search)),
      stop(display_),
      halt(display_, fs, HaltSettings::from(settings)),
      critical(display_) {
  help.install(ui);
  stop.install();
  halt.set_help(&help);
  halt.install();
  critical.install();
}

SystemScreens::~SystemScreens() {
  // Both hooks are emptied while the members still exist, since the destructor body runs before
  // they are destroyed.
  display.set_break_handler({});
  ui.set_help_hook({});
}

}  // namespace quillard::screen
