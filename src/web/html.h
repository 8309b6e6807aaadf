#pragma once

// The pieces every page is made of: escaping, code page 437 texts as UTF-8, links, and the page itself with
// its style sheet (plain HTML and CSS, no script; narrow screens get one column).

#include <string>
#include <string_view>

namespace quillard::web {

// A UTF-8 text made safe for HTML text and quoted attribute values: & < > " ' written as references.
std::string escape(std::string_view utf8);
// A text of the files (code page 437) as escaped UTF-8, blanks at both ends dropped.
std::string cp437_html(std::string_view cp437);
// A text of the files as escaped UTF-8, every blank kept (for <pre>).
std::string cp437_html_kept(std::string_view cp437);
// A printed text of code page 437 lines for <pre>, escaped: line feeds end lines, carriage returns are
// dropped (they only go back to the start of a line), every other character as the PC shows it.
std::string cp437_html_lines(std::string_view cp437);
// The text with blanks at both ends dropped.
std::string_view trimmed(std::string_view text);

// A UTF-8 text for a query value: every byte but letters, digits and - . _ ~ written as %XX.
std::string url_encode(std::string_view utf8);
// A code page 437 text of the files for a query value (as UTF-8, blanks at the end dropped).
std::string cp437_url(std::string_view cp437);

// A whole page: its title (already escaped), the navigation bar and the body (already HTML).
std::string page(std::string_view title, std::string_view body);

}  // namespace quillard::web
