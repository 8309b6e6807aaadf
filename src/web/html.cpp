/*
 * Turns texts into HTML and URL parts and wraps a body into a whole page. Code page 437 texts are
 * trimmed or clipped first where that is wanted, then converted to UTF-8, and escaped or
 * percent-encoded last, so that the references and %XX sequences go out just as they were written.
 * page puts its title and body in unchanged, so its callers have to escape them beforehand. No
 * state is kept between calls.
 */
#include "web/html.h"

#include "platform/cp437.h"
#include "values/text.h"

namespace quillard::web {

namespace {

constexpr std::string_view kStyle = R"(
*{box-sizing:border-box}
body{margin:0;font-family:system-ui,sans-serif;background:#fff;color:#111;line-height:1.4}
header{background:#00a;color:#fff;padding:.5em 1em}
header a{color:#fff;margin-right:1em;text-decoration:none;white-space:nowrap}
header a:hover{text-decoration:underline}
main{padding:.5em 1em;max-width:60em}
h1{font-size:1.3em;margin:.5em 0}
h2{font-size:1.1em;margin:1em 0 .3em}
table{border-collapse:collapse;width:100%}
th,td{text-align:left;padding:.25em .5em;border-bottom:1px solid #ccc;vertical-align:top}
th{background:#eef}
tr.target td{background:#ffd}
tr.overdue td{color:#a00}
.mark{font-weight:bold;color:#a00}
.scroll{overflow-x:auto}
pre{font-family:"DejaVu Sans Mono",monospace;font-size:.9em;background:#00a;color:#fff;padding:.5em;overflow-x:auto}
pre.report{background:#fff;color:#111;border:1px solid #ccc}
form{margin:.5em 0}
input[type=text],input[type=number]{font-size:1em;padding:.2em;max-width:100%}
nav.pages a{margin-right:1em}
dl.fields{display:grid;grid-template-columns:max-content 1fr;gap:.2em 1em}
dl.fields dt{font-weight:bold}
dl.fields dd{margin:0}
.error{color:#a00;font-weight:bold}
@media (max-width:40em){
 main{padding:.3em}
 th,td{padding:.2em .3em;font-size:.9em}
 dl.fields{grid-template-columns:1fr}
 dl.fields dd{margin-bottom:.4em}
}
)";

}  // namespace

std::string escape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // Going byte by byte is enough for UTF-8: the bytes of a multi-byte character are all 0x80 or
  // above, so none of them can match one of these five cases.
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The result is a view into the caller's characters and must not outlive them.
std::string_view trimmed(std::string_view text) {
  // Only the space character counts as blank. With two blanks, AB and one blank, first is 2 and
  // the last other character is at 3, so the length is 3 - 2 + 1 = 2.
  const std::size_t first = text.find_first_not_of(' ');
  // An empty or all-blank text has to leave here, as substr throws when its start lies beyond the
  // end.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string cp437_html(std::string_view cp437) {
  return escape(platform::cp437_to_utf8(std::string(trimmed(cp437))));
}

std::string cp437_html_kept(std::string_view cp437) {
  return escape(platform::cp437_to_utf8(std::string(cp437)));
}

std::string cp437_html_lines(std::string_view cp437) {
  std::string out;
  std::string line;
  for (char c : cp437) {
    if (c == '\n') {
      // The line feed is added after the conversion, so it stays a line end and does not pass
      // through the code page.
      out += cp437_html_kept(line) + "\n";
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  // What follows the last line feed gets no line feed of its own.
  return out + cp437_html_kept(line);
}

std::string url_encode(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that c >> 4 is 0 to 15 for bytes from 0x80 up too; a negative char would index
  // outside kHex. The byte 0xE9 becomes %E9, a blank %20.
  for (unsigned char c : utf8) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string cp437_url(std::string_view cp437) {
  return url_encode(platform::cp437_to_utf8(values::clip(cp437)));
}

std::string page(std::string_view title, std::string_view body) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>";
  out += title;
  out += " - Quillard</title><style>";
  out += kStyle;
  out +=
      "</style></head><body><header><a href=\"/\"><b>Quillard</b></a>"
      "<a href=\"/list/client\">Copy</a><a href=\"/due\">Due</a>"
      "<a href=\"/picks\">Pick lists</a><a href=\"/reports\">Reports</a></header><main>\n";
  out += body;
  out += "\n</main></body></html>\n";
  return out;
}

}  // namespace quillard::web
