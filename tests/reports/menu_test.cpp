// The Reports pull-down of the main menu calls the three report prompts: a production order printed from the
// program's start, and the affidavit and co-op prompts opened.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "fixture.h"
#include "shell/shell.h"
#include "shell/shell_fixture.h"

namespace quillard::testing {
namespace {

TEST(ReportsMenuTest, TheReportsItemsOpenTheirPrompts) {
  unsetenv("QUILLARD_PRINTER");  // the printer is PRINTER.TXT in the data folder
  DataFolder folder;
  make_station_files(folder.path());
  {
    ReportStation maker(folder.path());
    maker.add({.client = "ACME", .needed = day(3, 12, 2024), .memo = memo_of({{1, "Buy now."}})});
  }
  App app(folder.path());
  app.console
      .keys({'R', key::kEnter})             // Reports
      .keys({'1', key::kEnter})             // 1. Single
      .type("acme")                         // no copy of ACME without a date: the client list
      .keys({key::kEnter, key::kEnter})     // ACME chosen
      .keys({key::kEnter})                  // no copy needed on no date: the date list
      .keys({key::kEnter})                  // 3/12/24 chosen; the confirmation
      .keys({key::kEnter})                  // printed (keys typed with it would be dropped)
      .snapshot()                           // 0: the prompt waits on the date
      .keys({key::kCtrlEsc, kSnapshot})     // 1: back in the pull-down
      .keys({'2', key::kEnter, kSnapshot})  // 2: the affidavit prompt
      .keys({key::kCtrlEsc})
      .keys({'3', key::kEnter, kSnapshot})  // 3: the co-op prompt
      .keys({key::kCtrlEsc})
      .keys({key::kEsc})
      .key('q');
  ASSERT_TRUE(app.run(shell::QUILLARD).returned);
  ASSERT_EQ(app.pictures.size(), 4u);
  EXPECT_EQ(text_at(app.picture(0), 5, 31, 21), "Enter Client to Print");
  EXPECT_EQ(text_at(app.picture(0), 8, 31, 8), " 3/12/24");
  EXPECT_EQ(text_at(app.picture(1), 6, 26, 17), "1. Single........");
  EXPECT_NE(text_at(app.picture(1), 5, 31, 21), "Enter Client to Print") << "the prompt has closed";
  EXPECT_EQ(text_at(app.picture(2), 7, 31, 4), "ACME") << "the affidavit starts from the last client";
  EXPECT_EQ(text_at(app.picture(3), 7, 31, 4), "    ") << "the co-op prompt starts blank";
  EXPECT_EQ(text_at(app.picture(3), 8, 31, 8), " 3/12/24");

  std::ifstream in(folder.file(kPrinterFile), std::ios::binary);
  std::stringstream printed;
  printed << in.rdbuf();
  const std::string text = printed.str();
  EXPECT_NE(text.find("Production Order"), std::string::npos);
  EXPECT_NE(text.find("WQLD RADIO"), std::string::npos) << "the station record the menu read";
  EXPECT_NE(text.find("Buy now."), std::string::npos);
}

}  // namespace
}  // namespace quillard::testing
