#pragma once

// PDF checks for the tests through poppler's tools (pdfinfo, pdftotext, pdftoppm): the page count and size of
// a PDF file and the text of each page. A test that needs them skips where they are missing.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quillard::testing {

// Runs an argument vector (no shell) and returns its standard output; `status` gets its exit status.
inline std::string run_tool(const std::vector<std::string>& argv, int* status = nullptr) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  if (status != nullptr) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

inline bool have_tool(const std::string& name) {
  int status = -1;
  run_tool({"sh", "-c", "command -v " + name + " >/dev/null"}, &status);
  return status == 0;
}

inline bool have_poppler() {
  return have_tool("pdftotext") && have_tool("pdfinfo");
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The value of one line of pdfinfo ("Pages", "Page size").
inline std::string pdf_info(const std::string& path, const std::string& field) {
  std::istringstream lines(run_tool({"pdfinfo", path}));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      std::string value = line.substr(field.size() + 1);
      value.erase(0, value.find_first_not_of(' '));
      return value;
    }
  }
  return {};
}

inline int pdf_pages(const std::string& path) {
  const std::string pages = pdf_info(path, "Pages");
  return pages.empty() ? -1 : std::stoi(pages);
}

// The text of page `page` (1-based) as pdftotext lays it out, one string per line, trailing blanks cut.
inline std::vector<std::string> pdf_page_lines(const std::string& path, int page) {
  const std::string text = run_tool({"pdftotext", "-layout", "-nopgbrk", "-enc", "UTF-8", "-f",
                                     std::to_string(page), "-l", std::to_string(page), path, "-"});
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t end = line.find_last_not_of(' ');
    line.resize(end == std::string::npos ? 0 : end + 1);
    lines.push_back(line);
  }
  return lines;
}

// The lines that are not blank, each with its runs of blanks made one and its ends trimmed: what a text
// extraction gives back whatever spacing it guesses.
inline std::vector<std::string> words_of_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    std::string words;
    std::istringstream in(line);
    std::string word;
    while (in >> word)
      words += (words.empty() ? "" : " ") + word;
    if (!words.empty()) out.push_back(words);
  }
  return out;
}

// The words of page `page` with their boxes (pdftotext -bbox): each word and its left and top edge in points.
struct PdfWord {
  std::string text;
  double x_min, y_min, x_max, y_max;
};
inline std::vector<PdfWord> pdf_words(const std::string& path, int page) {
  const std::string html =
      run_tool({"pdftotext", "-bbox", "-f", std::to_string(page), "-l", std::to_string(page), path, "-"});
  std::vector<PdfWord> words;
  std::size_t at = 0;
  while ((at = html.find("<word ", at)) != std::string::npos) {
    PdfWord w{};
    auto attr = [&](const char* name) {
      const std::size_t p = html.find(std::string(name) + "=\"", at);
      return std::stod(html.substr(p + std::string(name).size() + 2));
    };
    w.x_min = attr("xMin");
    w.y_min = attr("yMin");
    w.x_max = attr("xMax");
    w.y_max = attr("yMax");
    const std::size_t open = html.find('>', at) + 1;
    const std::size_t close = html.find("</word>", open);
    w.text = html.substr(open, close - open);
    words.push_back(w);
    at = close;
  }
  return words;
}

}  // namespace quillard::testing
