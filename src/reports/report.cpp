/*
 * Turns bands into printer bytes and gathers them in one string until the report is closed.
 * Opening writes the first header, a band that no longer fits starts another page, and closing
 * runs out the last page and sends the string as one job. Page breaks depend on the body line
 * count, not on the shared counters, which are kept up to date for items to show.
 */
#include "reports/report.h"

#include <algorithm>

namespace quillard::reports {

namespace {

constexpr std::string_view kLineEnd = "\n\r";  // a line feed, then a carriage return
constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';

// The text of one item, cut or padded to its width.
std::string item_text(const Item& item) {
  std::string text = item.text;
  if (item.var.bound()) {
    const values::Value value = item.var.get();
    text = item.picture != nullptr ? values::format(value, *item.picture) : value.as_text();
  }
  if (item.width > 0) text.resize(static_cast<std::size_t>(item.width), ' ');
  return text;
}

// A line's items written into their places; the line reaches to the end of its last item.
std::string line_text(const Line& line) {
  std::string out;
  for (const Item& item : line.items) {
    const std::string text = item_text(item);
    const std::size_t at = static_cast<std::size_t>(std::max(item.col, 1) - 1);
    // Column 5 with the text AB gives offset 4 and a length of at least 6. Gaps become blanks, and
    // a later item overwrites an earlier one where they overlap.
    if (out.size() < at + text.size()) out.resize(at + text.size(), ' ');
    out.replace(at, text.size(), text);
  }
  return out;
}

}  // namespace

int Band::line_count() const {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [](const Line& l) { return l.advances; }));
}

std::string band_text(const Band& band) {
  std::string out;
  for (const Line& line : band.lines) {
    out += line_text(line);
    if (!line.advances) {
      out += kCarriageReturn;
    } else if (line.items.empty()) {
      out += kLineFeed;
    } else {
      out += kLineEnd;
    }
  }
  return out;
}

void Report::open() {
  job_.clear();
  open_ = true;
  counters_.line_number.set(1);
  counters_.page_number.set(0);
  page_header();
}

void Report::page_header() {
  // Raised before the header is built, because its items are read then; from the 0 set by open(),
  // the first page becomes 1.
  counters_.page_number.set(static_cast<std::int16_t>(counters_.page_number.get() + 1));
  counters_.line_number.set(1);
  job_ += band_text(def_.header);
  counters_.line_number.set(static_cast<std::int16_t>(def_.header.line_count() + 1));
  body_ = 0;
}

void Report::run_out() {
  job_ += kCarriageReturn;
  // With 50 of 59 body lines used, 9 line feeds follow; an overfull page gets none.
  job_.append(static_cast<std::size_t>(std::max(def_.page_length - body_, 0)), kLineFeed);
  job_ += band_text(def_.footer);
}

void Report::print(const Band& band) {
  if (!open_) return;
  const int lines = band.line_count();
  // With 57 of 59 lines used, a band of 2 stays and a band of 3 moves on.
  if (body_ + lines > def_.page_length) {
    if (body_ <= def_.page_length) run_out();
    page_header();
  }
  job_ += band_text(band);
  body_ += lines;
  counters_.line_number.set(static_cast<std::int16_t>(counters_.line_number.get() + lines));
}

void Report::send(std::string_view bytes) {
  if (open_) job_ += bytes;
}

int Report::close() {
  if (!open_) return 0;
  run_out();
  open_ = false;
  const int result = print_alone(printer_, job_);
  job_.clear();
  return result;
}

std::string Report::close_unprinted() {
  if (!open_) return {};
  run_out();
  open_ = false;
  return std::move(job_);
}

int print_alone(platform::Printer& printer, std::string_view bytes) {
  int result = printer.open();
  if (result == 0) result = printer.write(bytes);
  // Closed even after a failed open or write; the earlier error wins over the closing one.
  const int closed = printer.close();
  return result != 0 ? result : closed;
}

}  // namespace quillard::reports
