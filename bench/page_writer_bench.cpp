// The page writer: a report of 60 full pages (66 lines of 80 columns, accented letters and box characters)
// laid out and rendered as PDF in memory, on Letter and on A4.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/page_writer.h"

namespace {

using quillard::platform::PageSetup;
using quillard::platform::Paper;

// Report bytes as the print run sends them: each line ended by a line feed and a carriage return.
std::string sixty_pages() {
  std::string bytes;
  for (int page = 1; page <= 60; ++page) {
    for (int line = 1; line <= 66; ++line) {
      std::string text = "Caf\x82 \x90LAN \xC9\xCD\xCD\xBB page " + std::to_string(page) + " line " +
                         std::to_string(line) + " cr\x8Ame br\x96l\x82\x65 \xAB price at 70\xF8 ";
      text.resize(80, '-');
      bytes += text + "\n\r";
    }
  }
  return bytes;
}

void render(benchmark::State& state, Paper paper) {
  const std::string bytes = sixty_pages();
  PageSetup setup;
  setup.paper = paper;
  std::size_t size = 0;
  for (auto _ : state) {
    std::string pdf, error;
    if (!quillard::platform::render_report_pdf(bytes, setup, "sixty pages", pdf, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    size = pdf.size();
    benchmark::DoNotOptimize(pdf.data());
  }
  state.counters["pdf_bytes"] = static_cast<double>(size);
  state.counters["pages_per_s"] =
      benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SixtyPagesLetter(benchmark::State& state) {
  render(state, Paper::kLetter);
}
void BM_SixtyPagesA4(benchmark::State& state) {
  render(state, Paper::kA4);
}
void BM_LayOutSixtyPages(benchmark::State& state) {
  const std::string bytes = sixty_pages();
  for (auto _ : state)
    benchmark::DoNotOptimize(quillard::platform::lay_out_pages(bytes));
}

BENCHMARK(BM_SixtyPagesLetter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SixtyPagesA4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayOutSixtyPages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
