#pragma once

// The pages of the browser view, independent of the HTTP server that serves them: a path and its query in,
// a status and a body out. Each call reads the data folder afresh through a station of its own
// (web/station.h), so one Site serves any number of threads at once.
//
//   /                       the station and what there is to see
//   /list/NAME?q=&after=&before=
//                           a copy list (client, date, salesperson, announcer, product) in its key order,
//                           15 copies a page; q is the locator, after/before the page's neighbours
//   /copy/N                 copy N with every field and its text beside the seconds ruler
//   /picks                  the four pick lists
//   /due?days=N             the due list (default 7 days)
//   /reports                every client and needed-by date, with links to its reports
//   /report/KIND?client=&date=
//                           a report (production, affidavit, coop) as the printer gets it
//   /report/KIND.pdf?client=&date=
//                           the same report as PDF pages (the page writer of the PDF printers)

#include <map>
#include <string>

#include "platform/page_writer.h"
#include "platform/settings.h"

namespace quillard::web {

using Params = std::map<std::string, std::string>;

struct Response {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::string body;
  std::string filename{};  // for a download: the name the browser offers
};

class Site {
 public:
  // `directory` empty: the current folder.
  Site(std::string directory, platform::Settings settings, platform::PageSetup page = {})
      : directory_(std::move(directory)), settings_(std::move(settings)), page_(std::move(page)) {}

  Response get(const std::string& path, const Params& params) const;

  const std::string& directory() const { return directory_; }
  const platform::Settings& settings() const { return settings_; }
  const platform::PageSetup& page() const { return page_; }

 private:
  std::string directory_;
  platform::Settings settings_;
  platform::PageSetup page_;
};

}  // namespace quillard::web
