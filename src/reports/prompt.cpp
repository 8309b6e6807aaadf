// The report prompts SINGLE, AFFIDAVIT and COOPREP, and their choice lists GET_CLT, GET_NEED, GET_CLT_COOP
// and GET_NEED_COO.

#include "platform/colour.h"
#include "program/colours.h"
#include "program/form_run.h"
#include "reports/choice_list.h"
#include "reports/reports.h"
#include "screen/frames.h"
#include "screen/screen_def.h"
#include "screen/ui.h"
#include "storage/storage.h"
#include "values/picture.h"

namespace quillard::reports {

namespace {

// --- The choice lists ---

bool is_coop(const program::Program& p) {
  return p.COP.COOP.view() == "Y";
}
bool of_last_client(const program::Program& p) {
  return p.COP.CLIENT.view() == p.last_client.view();
}
bool coop_of_last_client(const program::Program& p) {
  return of_last_client(p) && is_coop(p);
}

// The client lists: every copy in COP:CLIENTKEY order, its client shown.
constexpr ChoiceListDef client_list(bool (*listed)(const program::Program&)) {
  return ChoiceListDef{.order = ChoiceListDef::Order::kClient,
                       .listed = listed,
                       .rows = 17,
                       .cols = 38,
                       .row = 6,
                       .col = 23,
                       .frame_rows = 16,
                       .frame_cols = 36,
                       .title = "Choose Client Name",
                       .title_col = 10,
                       .bar_col = 4,
                       .bar_width = 32,
                       .value_col = 5};
}

// The date lists: the last client's copies in COP:NEEDKEY order, their needed-by date shown.
constexpr ChoiceListDef date_list(bool (*listed)(const program::Program&)) {
  return ChoiceListDef{.order = ChoiceListDef::Order::kNeeded,
                       .listed = listed,
                       .rows = 17,
                       .cols = 17,
                       .row = 5,
                       .col = 57,
                       .frame_rows = 16,
                       .frame_cols = 15,
                       .title = "Date Needed",
                       .title_col = 3,
                       .bar_col = 5,
                       .bar_width = 10,
                       .value_col = 6};
}

constexpr ChoiceListDef kGetClt = client_list(nullptr);
constexpr ChoiceListDef kGetNeed = date_list(of_last_client);
constexpr ChoiceListDef kGetCltCoop = client_list(is_coop);
constexpr ChoiceListDef kGetNeedCoo = date_list(coop_of_last_client);

// --- The prompts ---

// What differs between the three prompts.
struct PromptDef {
  void (*client_list)(program::Program& p);
  void (*date_list)(program::Program& p);
  void (*print)(program::Program& p);
  bool blank_client;  // the company starts empty
};

// The fields of the prompt, after field 1, the start.
constexpr int kCompany = 2;
constexpr int kNeeded = 3;
constexpr int kPrint = 4;

namespace colour = platform::colour;
using platform::make_attr;

// The colours of the prompt.
struct PromptColours {
  std::uint8_t window = make_attr(colour::kYellow, colour::kRed);
  std::uint8_t frame = make_attr(colour::kRed, colour::kLightGrey);
  std::uint8_t field = make_attr(colour::kYellow, colour::kRed);
  std::uint8_t company_edited = make_attr(colour::kRed, colour::kLightGrey);
  std::uint8_t date_edited = program::kEditedFieldColour;
};
constexpr PromptColours kColours;

screen::ScreenDef prompt_screen(program::Program& p) {
  using screen::Entry;
  using screen::Paint;
  using screen::Text;
  return screen::ScreenDef{
      .rows = 10,
      .cols = 46,
      .row = 4,
      .col = 19,
      .colour = kColours.window,
      .shadow = true,
      .help = "SINGLE",
      .elements = {
          Text{.row = 1,
               .col = 1,
               .text = screen::frame(9, 44, screen::Line::kDouble),
               .width = 44,
               .colour = kColours.frame},
          Text{.row = 2, .col = 13, .text = "Enter Client to Print"},
          Text{.row = 4, .col = 3, .text = "COMPANY:"}, Text{.row = 5, .col = 4, .text = "NEEDED:"},
          Text{.row = 6, .col = 10, .text = "Press Enter for a Picklist"},
          Text{.row = 8, .col = 14, .text = "Press ESC to Cancel"},
          screen::Control{.row = 8, .col = 33},  // kStart
          Entry{.row = 4,
                .col = 13,
                .var = p.last_client,
                .picture = &values::kStringPicture<30>,
                .colour = kColours.field,
                .selected = kColours.company_edited,
                .options = {.upper_case = true, .left_justify = true}},  // kCompany
          Entry{.row = 5,
                .col = 13,
                .var = p.last_needed_date,
                .picture = &values::kDatePicture,
                .colour = kColours.field,
                .selected = kColours.date_edited,
                .options = {.numeric_keypad = true, .insert_mode = true}},  // kNeeded
          screen::Control{.row = 5, .col = 21},                             // kPrint
      }};
}

// Looks a value up in a choice list: true when the user chose a copy (it is in the record buffer).
bool look_up(program::Program& p, void (*list)(program::Program& p)) {
  const std::int16_t request = p.request_code;
  p.request_code = program::kLookup;
  list(p);
  const bool chosen = p.request_code == program::kDone;
  p.request_code = request;
  return chosen;
}

// The steps of the prompt: the company and the date each stand or are looked up, and the print.
class PromptSteps final : public program::FormSteps {
 public:
  PromptSteps(program::Program& p, const PromptDef& def) : p_(p), def_(def) {}

  bool completed(int field, int /*code*/) override {
    switch (field) {
      case kCompany:
        // The company stands when a copy of it has the needed-by date in the record buffer.
        p_.COP.CLIENT = p_.last_client;
        storage::GET(p_.COP, p_.COP.CLIENTKEY);
        if (p_.error_code() == 0) break;
        if (!look_up(p_, def_.client_list)) {
          p_.ui.select(kCompany);
        } else {
          p_.last_client = p_.COP.CLIENT;
          p_.ui.display_fields(kCompany);
        }
        break;
      case kNeeded:
        // The date stands when a copy of any client is needed by it.
        p_.COP.NEEDEDBY = p_.last_needed_date;
        storage::GET(p_.COP, p_.COP.NEEDKEY);
        if (p_.error_code() == 0) break;
        if (!look_up(p_, def_.date_list)) {
          p_.ui.select(kNeeded);
        } else {
          p_.last_needed_date = p_.COP.NEEDEDBY;
          p_.ui.display_fields(kNeeded);
        }
        break;
      case kPrint:
        p_.request_code = program::kChange;
        def_.print(p_);
        p_.ui.select(kNeeded);  // the prompt stays open for another print
        break;
      default:
        break;
    }
    return false;
  }

 private:
  program::Program& p_;
  const PromptDef& def_;
};

void prompt(program::Program& p, const PromptDef& def) {
  if (def.blank_client) p.last_client.clear();
  const screen::ScreenDef kPrompt = prompt_screen(p);
  screen::Ui& ui = p.ui;
  screen::OpenScreen window = ui.open(kPrompt);
  p.display.hide_cursor();
  ui.display_fields();
  // The prompt has no message line and leaves the message text alone; Esc on field 1 or Ctrl-Esc closes it.
  constexpr program::FormMode kMode{.sets_message_text = false};
  PromptSteps steps(p, def);
  program::run_form(p, kMode, steps);
}

}  // namespace

void GET_CLT(program::Program& p) {
  choice_list(p, kGetClt);
}

void GET_NEED(program::Program& p) {
  choice_list(p, kGetNeed);
}

void GET_CLT_COOP(program::Program& p) {
  choice_list(p, kGetCltCoop);
}

void GET_NEED_COO(program::Program& p) {
  choice_list(p, kGetNeedCoo);
}

void SINGLE(program::Program& p) {
  prompt(p, PromptDef{GET_CLT, GET_NEED, PROD_REP, false});
}

void AFFIDAVIT(program::Program& p) {
  prompt(p, PromptDef{GET_CLT, GET_NEED, AFF_REP, false});
}

void COOPREP(program::Program& p) {
  prompt(p, PromptDef{GET_CLT_COOP, GET_NEED_COO, COOP_REP, true});
}

}  // namespace quillard::reports
