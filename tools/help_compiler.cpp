// help_compiler: turns the readable help source (help/*.txt, described in help/README.md) into the help file
// QL.HLP in its second layout: signature 0x49E0, the windows with their placed links and their run-length
// coded picture and mask blocks, and the index of window names sorted by name.
//
//   help_compiler -o QL.HLP help/quillard.txt help/halts.txt

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cell_buffer.h"
#include "platform/colour.h"
#include "platform/cp437.h"
#include "screen/help_file.h"

namespace {

// The file's format, as the program's reader knows it.
using quillard::platform::kScreenColumns;
using quillard::platform::kScreenRows;
constexpr std::uint16_t kSignatureSecondLayout = quillard::screen::kHelpSignatureSecond;
constexpr std::size_t kNameSize = quillard::screen::kHelpNameSize;
constexpr std::uint8_t kFixedBit = quillard::screen::kFixedPositionBit;
constexpr std::uint8_t kSeeThrough = quillard::screen::kMaskSeeThrough;
constexpr std::uint8_t kOwnColour = quillard::screen::kMaskOwnColour;
constexpr std::uint8_t kShadowColour = quillard::platform::attr::kDarkGreyOnBlack;
constexpr std::uint8_t kColourAsGiven = quillard::screen::kLinkColourAsGiven;
// The count byte in the file holds the number of placed links plus one, so 254 links give 255, the
// largest value that still fits.
constexpr int kMostLinks = 254;

// Both frame tables are read by position in build: top left, top right, bottom left and bottom
// right corner, then the horizontal and the vertical line. Reordering one means changing the
// indexes there.
constexpr std::uint8_t kDoubleFrame[6] = {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
constexpr std::uint8_t kSingleFrame[6] = {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};

// Row and column count from 1 inside the window, with the frame's own row and column included: in
// a framed window the first text line is row 2 and its first character column 3. The length is in
// cells, and the target is already padded to the fixed name size.
struct Link {
  int row = 0, col = 0, length = 0;
  std::uint8_t letter = ' ';
  std::string target;
  std::string where;  // source place, for messages
};

// What parse collects for one window, before anything is measured or drawn. The optional fields
// stay empty when the source does not set them, and build or window_bytes then picks the fallback,
// such as the window's own colour for the frame.
struct Window {
  std::string name;
  std::string where;
  std::string title;
  std::uint8_t colour = 0x1F;  // white on blue
  std::optional<std::uint8_t> frame_colour;
  bool frame = true;
  bool double_frame = true;
  std::optional<std::uint8_t> link_colour;
  std::optional<std::uint8_t> emphasis;
  std::optional<std::pair<int, int>> at;
  // Rows, then columns. The frame is included and the shadow is not, since build adds the shadow
  // afterwards.
  std::optional<std::pair<int, int>> size;
  bool shadow = true;
  std::string next;                // a plain link
  std::vector<std::string> lines;  // code page 437, markup kept
  // Runs parallel to the text lines, entry for entry, so that a markup error found later in build
  // can still name the source line.
  std::vector<int> line_numbers;
};

// Thrown for bad input and for file errors alike, and caught once in main, which prints the
// message and returns 1.
struct Failure {
  std::string message;
};

// Never returns, so callers can go on as if the condition they tested holds.
[[noreturn]] void fail(const std::string& where, const std::string& message) {
  throw Failure{where + ": " + message};
}

std::string upper(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
    s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
    s.remove_suffix(1);
  return std::string(s);
}

// Upper-cases the name and pads it with blanks to the fixed size, so "halts" becomes "HALTS   ".
// Declarations, link targets and "next" all come through here, which is why plain string
// comparison is enough to match them, and why the file can store names without a length.
std::string window_name(const std::string& text, const std::string& where) {
  std::string name = upper(trim(text));
  if (name.empty() || name.size() > kNameSize)
    fail(where, "a window name has 1 to 8 characters: \"" + text + "\"");
  if (name.find(' ') != std::string::npos) fail(where, "a window name has no blanks: \"" + text + "\"");
  name.resize(kNameSize, ' ');
  return name;
}

// Case and outer blanks do not matter, but the words must match the table exactly, including the
// single blank in names such as "light grey". An unknown word ends the run through fail.
int colour_number(const std::string& word, const std::string& where) {
  static const std::map<std::string, int> names = {
      {"black", 0},      {"blue", 1},           {"green", 2},        {"cyan", 3},
      {"red", 4},        {"magenta", 5},        {"brown", 6},        {"light grey", 7},
      {"dark grey", 8},  {"light blue", 9},     {"light green", 10}, {"light cyan", 11},
      {"light red", 12}, {"light magenta", 13}, {"yellow", 14},      {"white", 15},
  };
  std::string w = trim(word);
  for (char& c : w)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (w == "light gray") w = "light grey";
  if (w == "dark gray") w = "dark grey";
  auto it = names.find(w);
  if (it == names.end()) fail(where, "unknown colour \"" + word + "\"");
  return it->second;
}

// "white on blue", "blinking yellow on red" or a hexadecimal attribute "0x1F".
std::uint8_t attribute(const std::string& text, const std::string& where) {
  std::string t = trim(text);
  // The length test guarantees at least one character after the prefix. The end pointer then
  // catches trailing rubbish, so "0x1G" is refused instead of being read as 1.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    char* end = nullptr;
    unsigned long v = std::strtoul(t.c_str() + 2, &end, 16);
    if (*end != '\0' || v > 0xFF) fail(where, "an attribute is 0x00 to 0xFF: \"" + text + "\"");
    return static_cast<std::uint8_t>(v);
  }
  bool blink = false;
  if (t.rfind("blinking ", 0) == 0) {
    blink = true;
    t = t.substr(9);
  }
  std::size_t on = t.find(" on ");
  if (on == std::string::npos) fail(where, "a colour is \"FOREGROUND on BACKGROUND\": \"" + text + "\"");
  int fg = colour_number(t.substr(0, on), where);
  int bg = colour_number(t.substr(on + 4), where);
  // The background has three bits, because bit 7 of the attribute means blinking. A background of
  // 8 or more would switch blinking on by accident.
  if (bg > 7) fail(where, "a background is one of the first eight colours: \"" + text + "\"");
  // Foreground in the low four bits, background in bits 4 to 6, blinking in bit 7. "white on blue"
  // is 15 + 16 = 0x1F, and "blinking yellow on red" is 14 + 64 + 128 = 0xCE.
  return static_cast<std::uint8_t>(fg | (bg << 4) | (blink ? 0x80 : 0));
}

// Accepts a comma, an "x" or blanks between the numbers, so "10x40", "10,40" and "10 40" all give
// {10, 40}. A third word is an error. Ranges are left to build, which knows the window's extent.
std::pair<int, int> two_numbers(const std::string& text, const std::string& where) {
  std::string t = text;
  std::replace(t.begin(), t.end(), ',', ' ');
  std::replace(t.begin(), t.end(), 'x', ' ');
  std::istringstream in(t);
  int a = 0, b = 0;
  std::string rest;
  if (!(in >> a >> b) || (in >> rest)) fail(where, "two numbers expected: \"" + text + "\"");
  return {a, b};
}

// The text of a source line in code page 437.
std::string to_cp437(const std::string& utf8, const std::string& where) {
  std::string out = quillard::platform::utf8_to_cp437(utf8);
  // A character without an equivalent shows up as an extra question mark in the result. Comparing
  // the counts lets question marks that the source really contains pass, as they appear on both
  // sides.
  if (std::count(out.begin(), out.end(), '?') != std::count(utf8.begin(), utf8.end(), '?'))
    fail(where, "a character that code page 437 does not hold");
  return out;
}

// A small state machine with three states: outside a window, among a window's settings, and inside
// its text. "window" opens the settings, "text" starts the text, and "end" closes both, so
// settings have to stand before "text".
std::vector<Window> parse(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw Failure{path + ": cannot be read"};
  std::vector<Window> out;
  std::string line;
  int number = 0;
  Window* w = nullptr;
  bool in_text = false;
  while (std::getline(in, line)) {
    ++number;
    // Lets sources with Windows line ends be read where the stream does not strip the carriage
    // return.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string where = path + ":" + std::to_string(number);
    // Text is handled before comments and blank lines are dropped, so inside a window a line
    // starting with "#" and an empty line are both shown, and leading blanks are kept. A line
    // holding nothing but "end" cannot be shown, as it closes the window.
    if (in_text) {
      if (trim(line) == "end") {
        in_text = false;
        w = nullptr;
        continue;
      }
      // A tab would take one cell here, whatever width it had in the author's editor, and the
      // columns would no longer line up.
      if (line.find('\t') != std::string::npos) fail(where, "tabs are not allowed in a window's text");
      w->lines.push_back(to_cp437(line, where));
      w->line_numbers.push_back(number);
      continue;
    }
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    std::size_t space = t.find(' ');
    std::string word = t.substr(0, space);
    std::string rest = space == std::string::npos ? "" : trim(t.substr(space));
    if (word == "window") {
      out.emplace_back();
      // Growing the vector may move the windows already in it, so the pointer is taken afresh
      // after each addition and must not be kept across one.
      w = &out.back();
      w->name = window_name(rest, where);
      w->where = where;
      continue;
    }
    if (w == nullptr) fail(where, "\"" + word + "\" outside a window (start one with \"window NAME\")");
    if (word == "title") {
      w->title = to_cp437(rest, where);
    } else if (word == "colour" || word == "color") {
      w->colour = attribute(rest, where);
    } else if (word == "frame") {
      if (rest == "none") {
        w->frame = false;
      } else if (rest.rfind("single", 0) == 0 || rest.rfind("double", 0) == 0) {
        // Both words have six letters, so what follows position 6 is an optional colour: "single
        // yellow on blue" sets the line style and the frame colour together. A value with neither
        // word is taken as a colour alone and leaves the style unchanged.
        w->double_frame = rest.rfind("double", 0) == 0;
        std::string colour = trim(rest.substr(6));
        if (!colour.empty()) w->frame_colour = attribute(colour, where);
      } else {
        w->frame_colour = attribute(rest, where);
      }
    } else if (word == "links") {
      w->link_colour = attribute(rest, where);
    } else if (word == "emphasis") {
      w->emphasis = attribute(rest, where);
    } else if (word == "at") {
      w->at = two_numbers(rest, where);
    } else if (word == "size") {
      w->size = two_numbers(rest, where);
    } else if (word == "shadow") {
      if (rest != "on" && rest != "off") fail(where, "shadow is on or off");
      w->shadow = rest == "on";
    } else if (word == "next") {
      w->next = window_name(rest, where);
    } else if (word == "text") {
      in_text = true;
    } else {
      fail(where, "unknown word \"" + word + "\"");
    }
  }
  if (in_text) fail(path + ":" + std::to_string(number), "the window's text has no \"end\"");
  return out;
}

// The mask is 0 for an ordinary cell that covers the screen. Nonzero bits are set just for the
// shadow's cells.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0;
  std::uint8_t mask = 0;
};

// A window after layout, with its cells stored row by row, height times width of them, shadow
// included. The cell for row r and column c, both from 1, is at (r - 1) * width + (c - 1). Either
// the placed links or the plain link may be filled, not both.
struct Built {
  std::string name;
  int height = 0, width = 0;
  bool fixed = false;
  int top = 0, left = 0;
  std::vector<Link> links;
  std::string plain;
  std::vector<Cell> cells;
};

// One text line with its markup: the characters shown, their colours, and the links found.
void lay_out_line(const Window& w, const std::string& text, int row, int col, Built& b,
                  const std::string& where) {
  // Setting the intensity bit turns light grey on blue, 0x17, into white on blue, 0x1F, and keeps
  // the background.
  std::uint8_t bright = static_cast<std::uint8_t>(w.colour | 0x08);
  std::uint8_t emphasis = w.emphasis.value_or(bright);
  int c = col;
  auto put = [&](std::uint8_t ch, std::uint8_t attr) {
    // The width includes the shadow's two columns, so these come off along with the right frame
    // column. The test comes before the write: without it a long line would run over the frame and
    // on into the next row's cells.
    if (c > b.width - (w.frame ? 1 : 0) - (w.shadow ? 2 : 0))
      fail(where, "the line is wider than the window");
    Cell& cell = b.cells[static_cast<std::size_t>((row - 1) * b.width + (c - 1))];
    cell.ch = ch;
    cell.attr = attr;
    ++c;
  };
  // The index walks the source with its markup, while c walks the window's columns. Markup moves
  // the index alone, so the two drift apart after the first link or emphasis.
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "[[") == 0) {
      std::size_t end = text.find("]]", i + 2);
      if (end == std::string::npos) fail(where, "a link without its \"]]\"");
      std::string inside = text.substr(i + 2, end - i - 2);
      std::size_t bar = inside.find('|');
      if (bar == std::string::npos) fail(where, "a link is [[shown text|WINDOW]]");
      std::string shown = inside.substr(0, bar);
      std::string rest = inside.substr(bar + 1);
      std::size_t bar2 = rest.find('|');
      // For [[Halts|HALTS|h]] the shown text is "Halts", the target "HALTS   " and the letter 'H'.
      // Without the third part the letter stays a blank.
      Link link;
      link.where = where;
      if (bar2 != std::string::npos) {
        std::string letter = trim(rest.substr(bar2 + 1));
        if (letter.size() != 1) fail(where, "a link's selecting letter is one character");
        link.letter = static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(letter[0])));
        rest = rest.substr(0, bar2);
      }
      link.target = window_name(rest, where);
      if (shown.empty()) fail(where, "a link shows some text");
      // The position has to be noted before the text is put, because put moves c on. The text
      // takes the window's own colour, as the link colour travels in the link's record in the file
      // and not in the picture.
      link.row = row;
      link.col = c;
      link.length = static_cast<int>(shown.size());
      for (char ch : shown)
        put(static_cast<std::uint8_t>(ch), w.colour);
      b.links.push_back(std::move(link));
      i = end + 2;
    } else if (text.compare(i, 2, "{{") == 0) {
      std::size_t end = text.find("}}", i + 2);
      if (end == std::string::npos) fail(where, "emphasis without its \"}}\"");
      // Copied as it stands up to the closing braces, so a link inside emphasis is not recognised
      // as one.
      for (std::size_t k = i + 2; k < end; ++k)
        put(static_cast<std::uint8_t>(text[k]), emphasis);
      i = end + 2;
    } else {
      put(static_cast<std::uint8_t>(text[i]), w.colour);
      ++i;
    }
  }
}

// Measures a line in cells so that build can size the window before drawing it. A link counts for
// its shown part: "See [[Halts|HALTS]]" is 4 + 5 = 9 wide. One byte is one cell, as the text is
// already in code page 437.
std::size_t shown_width(const std::string& text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "[[") == 0) {
      std::size_t end = text.find("]]", i + 2);
      // The width does not matter here, because lay_out_line will refuse the same line with a
      // proper message.
      if (end == std::string::npos) return text.size();
      std::string inside = text.substr(i + 2, end - i - 2);
      n += inside.substr(0, inside.find('|')).size();
      i = end + 2;
    } else if (text.compare(i, 2, "{{") == 0 || text.compare(i, 2, "}}") == 0) {
      i += 2;
    } else {
      ++n;
      ++i;
    }
  }
  return n;
}

// Measures first, then checks the extent, then draws: background, frame, title, text and shadow.
// The limits are tested before the cells are allocated and before anything is drawn, so later
// steps can index the grid directly.
Built build(const Window& w) {
  Built b;
  b.name = w.name;
  const int pad = 1;
  const int edge = w.frame ? 1 : 0;
  int rows = static_cast<int>(w.lines.size()) + 2 * edge;
  // The title is shown with a blank on each side, hence the 2. Counting it like a text line leaves
  // room for it between the frame's corners.
  std::size_t widest = w.title.size() + 2;
  for (const std::string& l : w.lines)
    widest = std::max(widest, shown_width(l));
  // One blank column and one frame column on each side: text 30 wide in a framed window gives 30 +
  // 2 * 2 = 34 columns. Without a frame it would be 32.
  int cols = static_cast<int>(widest) + 2 * (pad + edge);
  if (w.size) {
    // A given size may enlarge the window but not cut it, which also rules out zero or negative
    // values for a window with text.
    if (w.size->first < rows || w.size->second < cols) fail(w.where, "the text does not fit the size given");
    rows = w.size->first;
    cols = w.size->second;
  }
  // From here rows and cols mean the window proper, and height and width include the shadow, one
  // row below and two columns to the right. Mixing them up would put the frame in the shadow.
  b.height = rows + (w.shadow ? 1 : 0);
  b.width = cols + (w.shadow ? 2 : 0);
  if (b.height > kScreenRows || b.width > kScreenColumns)
    fail(w.where, "the window is larger than the screen");
  if (w.at) {
    b.fixed = true;
    b.top = w.at->first;
    b.left = w.at->second;
    // The shadow must fit as well. Positions count from 1, so a window 6 high at row 20 ends on
    // row 20 + 6 - 1 = 25.
    if (b.top < 1 || b.left < 1 || b.top + b.height - 1 > kScreenRows ||
        b.left + b.width - 1 > kScreenColumns)
      fail(w.where, "the window does not fit the screen at that position");
  }
  b.cells.assign(static_cast<std::size_t>(b.height * b.width), Cell{' ', w.colour, 0});
  auto at = [&](int r, int c) -> Cell& {
    return b.cells[static_cast<std::size_t>((r - 1) * b.width + (c - 1))];
  };

  if (w.frame) {
    const std::uint8_t* f = w.double_frame ? kDoubleFrame : kSingleFrame;
    std::uint8_t fc = w.frame_colour.value_or(w.colour);
    for (int c = 1; c <= cols; ++c) {
      at(1, c) = {f[4], fc, 0};
      at(rows, c) = {f[4], fc, 0};
    }
    // The vertical lines overwrite the ends of the horizontal ones. The corner characters must
    // therefore be set after both loops, and they change the character alone, so the frame colour
    // stays.
    for (int r = 1; r <= rows; ++r) {
      at(r, 1) = {f[5], fc, 0};
      at(r, cols) = {f[5], fc, 0};
    }
    at(1, 1).ch = f[0];
    at(1, cols).ch = f[1];
    at(rows, 1).ch = f[2];
    at(rows, cols).ch = f[3];
    if (!w.title.empty()) {
      std::string title = " " + w.title + " ";
      // Centred, with an odd spare column going to the right. "Help" with its blanks is 6 long, so
      // in 20 columns it starts at 1 + 14 / 2 = 8 and ends at 13.
      int c0 = 1 + (cols - static_cast<int>(title.size())) / 2;
      for (std::size_t i = 0; i < title.size(); ++i)
        at(1, c0 + static_cast<int>(i)) = {static_cast<std::uint8_t>(title[i]), fc, 0};
    }
  }
  for (std::size_t i = 0; i < w.lines.size(); ++i) {
    // The window's place is "path:number". Cutting at the last colon and not the first keeps paths
    // that contain a colon whole, and the text line's own number takes the place of the window's.
    std::string where = w.where.substr(0, w.where.rfind(':')) + ":" + std::to_string(w.line_numbers[i]);
    lay_out_line(w, w.lines[i], edge + 1 + static_cast<int>(i), edge + pad + 1, b, where);
  }
  if (w.shadow) {
    // The shadow: the screen's characters show through in dark grey; the two corner cells are left alone.
    for (int r = 1; r <= b.height; ++r) {
      for (int c = 1; c <= b.width; ++c) {
        bool right = c > cols;
        bool below = r > rows;
        if (!right && !below) continue;
        Cell& cell = at(r, c);
        cell.ch = ' ';
        // The shadow is shifted down and right, so it starts one row below the window's top and
        // two columns in from its left edge. The cells before that keep attribute 0 and lack the
        // own-colour bit.
        bool corner = (right && r == 1) || (below && c <= 2);
        cell.attr = corner ? 0 : kShadowColour;
        cell.mask = corner ? kSeeThrough : static_cast<std::uint8_t>(kSeeThrough | kOwnColour);
      }
    }
  }
  // Placed links are known only once the text has been laid out, so this test cannot move up into
  // parse.
  if (!w.next.empty()) {
    if (!b.links.empty()) fail(w.where, "a window has either placed links or \"next\", not both");
    b.plain = w.next;
  }
  if (static_cast<int>(b.links.size()) > kMostLinks) fail(w.where, "too many links");
  return b;
}

// Low byte first, whatever the byte order of the machine running the compiler. put32 builds on it
// and writes the low half first.
void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A block of the second layout: a byte saying whether it is coded, then the bytes, coded when that is shorter
// (0x00, a byte and a count for a run; a 0x00 byte is always written as a run).
std::string block(const std::string& raw) {
  std::string coded;
  for (std::size_t i = 0; i < raw.size();) {
    std::size_t run = 1;
    // The count is a single byte, so longer runs are split: 600 equal bytes become runs of 255,
    // 255 and 90.
    while (i + run < raw.size() && raw[i + run] == raw[i] && run < 255)
      ++run;
    // A coded run costs three bytes, so it saves space from four equal bytes on. A zero byte
    // announces a run, so even a single zero must be written as one, or the reader would take the
    // next two bytes for a run.
    if (run >= 4 || raw[i] == '\0') {
      coded.push_back('\0');
      coded.push_back(raw[i]);
      coded.push_back(static_cast<char>(run));
      i += run;
    } else {
      coded.push_back(raw[i]);
      ++i;
    }
  }
  // Coding can make data longer, since a lone zero grows to three bytes. On a tie the raw form is
  // kept. The leading byte counts towards the block's length.
  if (coded.size() < raw.size()) return std::string(1, '\1') + coded;
  return std::string(1, '\0') + raw;
}

// Order of the record: block lengths, extent, position, links, picture, mask. The lengths stand
// first but depend on the coding, so both blocks are made before the header is written.
std::string window_bytes(const Window& w, const Built& b) {
  // Characters and attributes go in separate halves, not in pairs. Neighbouring cells often share
  // a colour, and this way those equal bytes lie side by side and form long runs.
  std::string picture;
  for (const Cell& c : b.cells)
    picture.push_back(static_cast<char>(c.ch));
  for (const Cell& c : b.cells)
    picture.push_back(static_cast<char>(c.attr));
  std::string mask;
  bool any_mask = false;
  for (const Cell& c : b.cells) {
    mask.push_back(static_cast<char>(c.mask));
    any_mask = any_mask || c.mask != 0;
  }
  std::string pic = block(picture);
  // A window without shadow has no mask bits set. Its mask is left out altogether and its length
  // written as 0.
  std::string msk = any_mask ? block(mask) : std::string();
  if (pic.size() > 0xFFFF || msk.size() > 0xFFFF) fail(w.where, "the window is too large to code");
  std::string out;
  put16(out, static_cast<std::uint32_t>(pic.size()));
  put16(out, static_cast<std::uint32_t>(msk.size()));
  put16(out, 0);
  out.push_back(static_cast<char>(b.height));
  out.push_back(static_cast<char>(b.width));
  // The fixed bit shares the byte with the top row. A window without a given position gets 0 in
  // both bytes.
  out.push_back(static_cast<char>(b.fixed ? (b.top | kFixedBit) : 0));
  out.push_back(static_cast<char>(b.fixed ? b.left : 0));
  if (!b.plain.empty()) {
    // The count byte also tells the kinds of link apart: 0 means none, 1 a single plain link
    // without a place, and n + 1 stands for n placed links, so two placed links are written as 3.
    out.push_back(1);
    out.push_back(0);    // colour mode
    out.push_back(' ');  // letter
    out += b.plain;
  } else if (!b.links.empty()) {
    out.push_back(static_cast<char>(b.links.size() + 1));
    for (const Link& l : b.links) {
      out.push_back(static_cast<char>(l.row));
      out.push_back(static_cast<char>(l.col));
      out.push_back(static_cast<char>(l.length));
      // The colour and the byte saying that it is given go together: without a "links" setting
      // both are 0.
      out.push_back(static_cast<char>(w.link_colour.value_or(0)));
      out.push_back(static_cast<char>(w.link_colour ? kColourAsGiven : 0));
      out.push_back(static_cast<char>(l.letter));
      out += l.target;
    }
  } else {
    out.push_back(0);
  }
  return out + pic + msk;
}

}  // namespace

// Returns 0 on success, 1 when the source or a file is at fault, and 2 for a wrong command line.
// All windows are parsed, built and checked before anything is written, so an error in the source
// leaves an existing output file as it was.
int main(int argc, char** argv) {
  std::string output;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A "-o" at the very end has no value and falls through to the inputs. If no output was named
    // earlier, the usage message follows.
    if (a == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else {
      inputs.push_back(a);
    }
  }
  if (output.empty() || inputs.empty()) {
    std::fprintf(stderr, "usage: help_compiler -o QL.HLP SOURCE...\n");
    return 2;
  }
  try {
    std::vector<Window> windows;
    for (const std::string& in : inputs) {
      std::vector<Window> more = parse(in);
      windows.insert(windows.end(), more.begin(), more.end());
    }
    // The names from all inputs are gathered before any link is checked, so a window may point to
    // one defined later or in another source file.
    std::set<std::string> names;
    for (const Window& w : windows) {
      if (!names.insert(w.name).second) fail(w.where, "a second window named \"" + trim(w.name) + "\"");
    }
    std::vector<std::pair<Window, Built>> built;
    for (const Window& w : windows) {
      Built b = build(w);
      // Padded by hand to the eight characters window_name produces, or the comparison would never
      // match. It is accepted as a target without a window of that name.
      const std::string kReturn = "RETURN  ";
      for (const Link& l : b.links) {
        if (l.target != kReturn && names.count(l.target) == 0)
          fail(l.where, "a link to \"" + trim(l.target) + "\", which is no window");
      }
      if (!b.plain.empty() && b.plain != kReturn && names.count(b.plain) == 0)
        fail(w.where, "\"next\" names \"" + trim(b.plain) + "\", which is no window");
      built.emplace_back(w, std::move(b));
    }

    std::string file;
    put16(file, kSignatureSecondLayout);
    put32(file, 0);  // the index position, filled in below
    std::vector<std::pair<std::string, std::uint32_t>> index;
    for (const auto& [w, b] : built) {
      // The position is the file's length before the window is added. The signature and the index
      // position take 2 + 4 bytes, so the first window starts at 6.
      index.emplace_back(b.name, static_cast<std::uint32_t>(file.size()));
      file += window_bytes(w, b);
    }
    // Pairs compare by name first, and names are unique by now, so the position never decides the
    // order.
    std::sort(index.begin(), index.end());
    std::uint32_t index_at = static_cast<std::uint32_t>(file.size());
    // Overwrites the four placeholder bytes after the signature, low byte first as put32 would.
    // The index position is known only once all windows have been added.
    for (int i = 0; i < 4; ++i)
      file[static_cast<std::size_t>(2 + i)] = static_cast<char>((index_at >> (8 * i)) & 0xFF);
    for (const auto& [name, position] : index) {
      file += name;
      put32(file, position);
    }
    std::string temporary = output + ".tmp";
    {
      // Binary mode matters: a translated line end would insert bytes and shift the positions held
      // in the index.
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out.write(file.data(), static_cast<std::streamsize>(file.size()));
      if (!out) throw Failure{temporary + ": cannot be written"};
    }
    // The inner scope has ended, so the stream is closed by the time its file is renamed.
    if (std::rename(temporary.c_str(), output.c_str()) != 0) throw Failure{output + ": cannot be written"};
    return 0;
  } catch (const Failure& f) {
    std::fprintf(stderr, "help_compiler: %s\n", f.message.c_str());
    return 1;
  }
}
