/*
 * Sets up four pick lists of names, each with a browse window and a form for maintaining one name,
 * on top of the shared browse() and form(). A definition carries the layout, colours and texts,
 * and a function that finds the file in the program. Each browse definition also points to the
 * entry point of its form, which is how a list reaches it. The announcer and product definitions
 * start as copies of the copywriter ones, so a change to those carries over wherever a copy sets
 * no value of its own.
 */
#include "picklists/picklists.h"

#include <array>
#include <optional>
#include <string_view>

#include "picklists/browse.h"
#include "picklists/form.h"
#include "picklists/pick_file.h"
#include "platform/colour.h"
#include "program/colours.h"

namespace quillard::picklists {

namespace {

namespace attr = platform::attr;
namespace colour = platform::colour;
using platform::make_attr;

// The result holds references, not copies: what the form's entry field edits is the name in the
// program's own record buffer. File, key and name must belong together, since the browse pages by
// this key while showing this name.
PickFile writers(program::Program& p) {
  return {p.WRI, p.WRI.WRITEKEY, p.WRI.WRITER};
}
PickFile announcers(program::Program& p) {
  return {p.ANN, p.ANN.NAMEKEY, p.ANN.NAME};
}
PickFile salespeople(program::Program& p) {
  return {p.PER, p.PER.PERSONKEY, p.PER.SALESPERSON};
}
PickFile products(program::Program& p) {
  return {p.PRO, p.PRO.PRODKEY, p.PRO.PRODUCT};
}

// --- The browses ---

constexpr std::array<std::string_view, 3> kHelpLines = {"Enter = Edit Highlighted", "INS = Add New Record",
                                                        "DEL = Delete Highlighted"};

// The copywriter list; the announcer and product lists differ from it only in file, form, title and help.
const BrowseDef kWriterLook{
    .pick = writers,
    .form = WRITELOOK,
    .rows = 23,
    .cols = 31,
    .row = 2,
    .col = 3,
    .window_colour = make_attr(colour::kLightCyan, colour::kRed),
    .frame_colour = make_attr(colour::kYellow, colour::kRed),
    .bar_colour = make_attr(colour::kRed, colour::kLightGrey),
    .locator_colour = attr::kWhiteOnRed,
    .mark_colour = attr::kWhiteOnRed,
    .frame_rows = 22,
    .frame_cols = 29,
    .crosses = {3, 6, 18},
    .title_bar = {2, 2, 1, 27},
    .help_area = Rect{19, 2, 3, 27},
    .title = "CopyWriter Picklist",
    .title_col = 6,
    .locator_col = 6,
    .page_rows = 11,
    .list_row = 7,
    .bar_col = 5,
    .name_col = 6,
    .mark_col = 2,
    .help_row = 19,
    .help_lines = kHelpLines,
    .help_colour = make_attr(colour::kRed, colour::kLightGrey),
    .help = "UPDANNOU",
};

// Takes over the copywriter window whole, including its help window. Only the title column follows
// the text: 18 characters from column 7 end at column 24, leaving 5 and 4 blanks in the bar over
// columns 2 to 28.
BrowseDef announce_list() {
  BrowseDef d = kWriterLook;
  d.pick = announcers;
  d.form = ANNOUNCELOOK;
  d.title = "Announcer Picklist";
  d.title_col = 7;
  return d;
}
// Built by copying at start-up, so it must stand below kWriterLook: constants within one source
// file are initialised from top to bottom.
const BrowseDef kAnnounceList = announce_list();

// The account executives: a smaller page in another window, the help lines in the window colour.
const BrowseDef kAccount{
    .pick = salespeople,
    .form = UPDACCEXEC,
    .rows = 21,
    .cols = 33,
    .row = 2,
    .col = 3,
    .window_colour = make_attr(colour::kLightCyan, colour::kMagenta),
    .frame_colour = make_attr(colour::kYellow, colour::kMagenta),
    .bar_colour = make_attr(colour::kMagenta, colour::kLightGrey),
    .locator_colour = make_attr(colour::kYellow, colour::kMagenta),
    .mark_colour = make_attr(colour::kWhite, colour::kMagenta),
    .frame_rows = 20,
    .frame_cols = 31,
    .crosses = {3, 6, 16},
    .title_bar = {2, 2, 1, 29},
    .help_area = std::nullopt,
    .title = "Account Executive Picklist",
    .title_col = 4,
    .locator_col = 4,
    .page_rows = 9,
    .list_row = 7,
    .bar_col = 3,
    .name_col = 4,
    .mark_col = 2,
    .help_row = 17,
    .help_lines = {"Enter = Edit Highlighted", "INS = Add New Sales Person", "DEL = Delete Highlighted"},
    .help_colour = {},
    .help = "ACCEXBRO",
};

BrowseDef prod_list() {
  BrowseDef d = kWriterLook;
  d.pick = products;
  d.form = PRODUCTLOOK;
  d.title = "Product Picklist";
  d.title_col = 8;
  // An empty name means no help window; without this line the copywriter list's help would be
  // inherited.
  d.help = {};
  return d;
}
const BrowseDef kProdList = prod_list();

// --- The forms ---

constexpr screen::EntryOptions kRequiredUpperCase{.required = true, .upper_case = true, .left_justify = true};

// The copywriter form; the announcer and product forms share its window.
const FormDef kWriteLook{
    .pick = writers,
    .rows = 7,
    .cols = 42,
    .row = 10,
    .col = 21,
    .window_colour = make_attr(colour::kLightCyan, colour::kMagenta),
    .frame_colour = make_attr(colour::kYellow, colour::kMagenta),
    .frame_rows = 6,
    .frame_cols = 40,
    .title = "Maintain CopyWriters",
    .title_col = 12,
    .message_col = 6,
    .label = "CopyWriter:",
    .label_col = 5,
    .name_col = 17,
    .name_colour = make_attr(colour::kWhite, colour::kMagenta),
    .name_selected = program::kEditedFieldColour,
    .name_options = kRequiredUpperCase,
    .name_help = {},
    .start_col = 36,
    .write_col = 37,
    .help = "UPDANN",
};

// Label, name and write control move together. The label's 10 characters from column 3 end at 12,
// one blank comes before the name at 14, and its 20 characters end at 33, so the write control
// stands at 34. A longer label means shifting all three.
FormDef announce_look() {
  FormDef d = kWriteLook;
  d.pick = announcers;
  d.title = "Maintain Announcers";
  d.label = "Announcer:";
  d.label_col = 3;
  d.name_col = 14;
  d.name_selected = make_attr(colour::kMagenta, colour::kLightGrey);
  // Gives the name its own help window; the rest of the form keeps the one copied from the
  // copywriter form.
  d.name_help = "NAME";
  d.write_col = 34;
  return d;
}
const FormDef kAnnounceLook = announce_look();

// The account executive form: its own window; the name may be left blank (such a record is not listed).
const FormDef kUpdAccExec{
    .pick = salespeople,
    .rows = 7,
    .cols = 45,
    .row = 10,
    .col = 19,
    .window_colour = make_attr(colour::kBlue, colour::kCyan),
    .frame_colour = make_attr(colour::kYellow, colour::kCyan),
    .frame_rows = 6,
    .frame_cols = 43,
    .title = "Account Executives",
    .title_col = 14,
    .message_col = 8,
    .label = "SALESPERSON:",
    .label_col = 6,
    .name_col = 20,
    .name_colour = {},
    .name_selected = {},
    .name_selected_reverse = true,
    .name_options = {.upper_case = true, .left_justify = true},
    .name_help = "SALESPIC",
    .start_col = 38,
    .write_col = 40,
    .help = "UPDACCEX",
};

// The product form: product names keep the case they are typed in.
FormDef product_look() {
  FormDef d = kWriteLook;
  d.pick = products;
  d.title = "Maintain Products";
  d.title_col = 13;
  d.label = "Product:";
  d.label_col = 7;
  d.name_col = 16;
  d.name_selected = make_attr(colour::kWhite, colour::kBlack);
  // Replaces the whole option set, not single options, so whatever should stay, such as the
  // required entry, has to be named again.
  d.name_options = {.required = true, .left_justify = true};
  d.write_col = 36;
  // The copied name_help is empty already, so with this neither the form nor its name has a help
  // window.
  d.help = {};
  return d;
}
const FormDef kProductLook = product_look();

}  // namespace

// The request code set before the call decides the mode: kLookup opens the list for picking a
// name, any other code for maintenance.
void WRITERLOOK(program::Program& p) {
  browse(p, kWriterLook);
}
void ANNOUNCELIST(program::Program& p) {
  browse(p, kAnnounceList);
}
void ACCOUNT(program::Program& p) {
  browse(p, kAccount);
}
void PRODLIST(program::Program& p) {
  browse(p, kProdList);
}

// The form entry points are named in the browse definitions above, so their signature must match
// BrowseDef::form. The request code must be kAdd, kChange or kDelete when they are called.
void WRITELOOK(program::Program& p) {
  form(p, kWriteLook);
}
void ANNOUNCELOOK(program::Program& p) {
  form(p, kAnnounceLook);
}
// This form has no required option, so an empty name can reach the write here, unlike in the other
// three.
void UPDACCEXEC(program::Program& p) {
  form(p, kUpdAccExec);
}
void PRODUCTLOOK(program::Program& p) {
  form(p, kProductLook);
}

}  // namespace quillard::picklists
