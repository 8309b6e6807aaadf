// The five copy lists: one instance of the list design for each key of COPY.DAT.

#include "copy/copy.h"
#include "copy/list.h"

namespace quillard::copy {

namespace {

// The key selectors return a reference to a key inside the buffer they are given, not a copy.
// List's constructor calls the selector with p.COP, so the page table reads through the same
// buffer that put_back and copy_locator fill.
storage::Key& client_key(storage::CopFile& cop) {
  return cop.CLIENTKEY;
}
storage::Key& need_key(storage::CopFile& cop) {
  return cop.NEEDKEY;
}
storage::Key& salesper_key(storage::CopFile& cop) {
  return cop.SALESPERKEY;
}
storage::Key& announce_key(storage::CopFile& cop) {
  return cop.ANNOUNCEKEY;
}
storage::Key& prod_key(storage::CopFile& cop) {
  return cop.PRODKEY;
}

}  // namespace

// Client and needed date are both put back, so positioning on a row tells apart copies of one
// client needed on different days.
const ListDef kCompanyName{
    .key = client_key,
    .title = "BROWSE BY CLIENT",
    .title_col = 7,
    .prompt = "CLIENT->",
    .prompt_col = 37,
    .locator_col = 46,
    .locator_length = 30,
    .locator_target = Column::kClient,
    .key_fields = {Column::kClient, Column::kNeededBy},
    .headings = {{"CLIENT:", 4}, {"PRODUCT:", 36}, {"DATE NEEDED:", 58}, {"CO-OP", 73}},
    .columns = {{Column::kClient, 4}, {Column::kProduct, 36}, {Column::kNeededBy, 58}, {Column::kCoop, 75}},
    .bar_col = 3,
    .bar_width = 74,
};

// Needs a key in date order, since listed() stops at the first copy past the wanted date. With one
// date, say day 100, the limits are 100 and 101; backwards, a copy of day 101 is skipped and one
// of day 99 ends the reading.
const ListDef kDateNeeded{
    .key = need_key,
    .by_needed_date = true,
    .title = "BROWSE BY DATE NEEDED",
    .title_col = 9,
    .prompt = "Date Needed ->",
    .prompt_col = 51,
    .locator_col = 66,
    .locator_length = 8,
    .locator_target = Column::kNeededBy,
    .key_fields = {Column::kNeededBy},
    .headings = {{"DATE NEEDED:", 4}, {"COMPANY:", 20}, {"PRODUCT:", 52}, {"CO-OP", 74}},
    .columns = {{Column::kNeededBy, 6}, {Column::kClient, 20}, {Column::kProduct, 52}, {Column::kCoop, 76}},
    .bar_col = 5,
    .bar_width = 73,
};

// The bar covers columns 3 to 78, enclosing the last field, a 20-character product at 58 to 77.
// Headings and columns are separate lists, so move both together.
const ListDef kSalesperson{
    .key = salesper_key,
    .title = "BROWSE BY SALESPERSON",
    .title_col = 11,
    .prompt = "SALESPERSON->",
    .prompt_col = 40,
    .locator_col = 54,
    .locator_length = 20,
    .locator_target = Column::kSalesperson,
    .key_fields = {Column::kSalesperson},
    .headings = {{"SALESPERSON:", 4}, {"COMPANY:", 26}, {"PRODUCT:", 58}},
    .columns = {{Column::kSalesperson, 4}, {Column::kClient, 26}, {Column::kProduct, 58}},
    .bar_col = 3,
    .bar_width = 76,
};

// The locator is placed relative to the bar: 52 - 3 puts it 49 columns to the right, and 3 - 7
// four rows above.
const ListDef kAnnouncer{
    .key = announce_key,
    .title = "BROWSE BY ANNOUNCER",
    .title_col = 11,
    .prompt = "ANNOUNCER->",
    .prompt_col = 40,
    .locator_col = 52,
    .locator_length = 20,
    .locator_target = Column::kAnnouncer,
    .key_fields = {Column::kAnnouncer},
    .headings = {{"ANNOUNCER:", 4}, {"COMPANY:", 26}, {"PRODUCT:", 58}},
    .columns = {{Column::kAnnouncer, 4}, {Column::kClient, 26}, {Column::kProduct, 58}},
    .bar_col = 3,
    .bar_width = 76,
};

// In product order (product, then client); the first column is the announcer, as its heading says.
const ListDef kProduct{
    .key = prod_key,
    .title = "BROWSE BY PRODUCT",
    .title_col = 11,
    .prompt = "PRODUCT->",
    .prompt_col = 38,
    .locator_col = 48,
    .locator_length = 20,
    .locator_target = Column::kProduct,
    .key_fields = {Column::kProduct, Column::kClient},
    .headings = {{"ANNOUNCER:", 4}, {"COMPANY:", 26}, {"PRODUCT:", 58}},
    .columns = {{Column::kAnnouncer, 4}, {Column::kClient, 26}, {Column::kProduct, 58}},
    .bar_col = 3,
    .bar_width = 76,
};

// List keeps a reference to its definition, so the definition must outlive the call. On return
// p.COP is cleared and holds no chosen copy.
void COMPANYNAME(program::Program& p) {
  copy_list(p, kCompanyName);
}
// Reads p.all_dates and p.last_needed_date while listing, so both must be set beforehand.
void DATENEEDED(program::Program& p) {
  copy_list(p, kDateNeeded);
}
void SALESPERSON(program::Program& p) {
  copy_list(p, kSalesperson);
}
void ANNOUNCER(program::Program& p) {
  copy_list(p, kAnnouncer);
}
void PRODUCT(program::Program& p) {
  copy_list(p, kProduct);
}

}  // namespace quillard::copy
