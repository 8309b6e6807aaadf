#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/colour.h"
#include "platform/file_system.h"

namespace quillard::screen {

// The help file's two layouts, told apart by the signature in its first two bytes.
enum class HelpLayout { kFirst, kSecond };

constexpr std::uint16_t kHelpSignatureFirst = 0x49DE;
constexpr std::uint16_t kHelpSignatureSecond = 0x49E0;
// The file's header: the signature and the position of the index.
constexpr std::int64_t kHelpHeaderSize = 6;
constexpr std::size_t kHelpIndexEntrySize = 12;
constexpr std::size_t kHelpWindowHeaderSize = 11;
constexpr std::size_t kPlacedLinkSize = 14;
constexpr std::size_t kPlainLinkSize = 10;
constexpr std::size_t kHelpNameSize = 8;

// Mask bits of a cell (second layout): with a blank character the screen's character shows through, and
// without kMaskOwnColour the screen's colour as well.
constexpr std::uint8_t kMaskSeeThrough = 0x20;
constexpr std::uint8_t kMaskOwnColour = 0x40;
// Top-row bit of a window with a fixed position.
constexpr std::uint8_t kFixedPositionBit = 0x80;
// Colour-mode bit of a placed link: its highlight colour is used as given.
constexpr std::uint8_t kLinkColourAsGiven = 0x01;

// A help window name as the index holds it: cut to 8 characters, upper-cased, padded with blanks.
std::string help_window_name(std::string_view name);

// A place of a help window that leads to another window. A plain link has no place (row, column and length
// 0).
struct HelpLink {
  int row = 0;  // within the window, 1-based
  int col = 0;
  int length = 0;
  std::uint8_t highlight = 0;
  std::uint8_t colour_mode = 0;
  std::uint8_t letter = ' ';  // blank: the first non-blank character shown at the place
  std::string target;         // 8 characters
};

// One cell of a help window's picture with its mask byte.
struct HelpCell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = platform::attr::kLightGreyOnBlack;
  std::uint8_t mask = 0;
};

// A help window as read from the file.
struct HelpWindow {
  std::string name;
  int height = 0;
  int width = 0;
  bool fixed = false;
  int top = 0;  // with a fixed position
  int left = 0;
  bool plain_link = false;      // one link without a place
  std::vector<HelpLink> links;  // the placed links in file order, or the one plain link
  std::vector<HelpCell> cells;  // height x width, row by row

  const HelpCell& cell(int row, int col) const {
    return cells[static_cast<std::size_t>((row - 1) * width + (col - 1))];
  }
  bool has_placed_links() const { return !plain_link && !links.empty(); }
};

// Run-length decoding of the coded blocks. First layout: 0xFF, a 2-byte cell and a count stand for the cell
// repeated; other bytes come in pairs, one cell each. Second layout: 0x00, a byte and a count stand for the
// byte repeated. Both stop at `limit` bytes of output; nullopt for a block cut short inside a run.
std::optional<std::string> decode_first_layout(std::string_view block, std::size_t limit);
std::optional<std::string> decode_second_layout(std::string_view block, std::size_t limit);

// A window at `position` of a help file's bytes (read through `read`). nullopt when it is damaged: a size of
// 0 or beyond the screen, a link beyond the file, or a picture that does not decode to the window's cells. A
// first-layout mask block (when its size is not 0) holds one 2-byte unit per cell whose first byte is the
// mask byte; a mask block of size 0 makes no cell see-through, in either layout.
struct HelpReader {
  virtual ~HelpReader() = default;
  // Reads `count` bytes at `offset`; fewer at the end of the file, negative on failure.
  virtual long read(void* buffer, std::size_t count, std::int64_t offset) = 0;
};
std::optional<HelpWindow> read_help_window(HelpReader& reader, HelpLayout layout, std::int64_t position,
                                           std::int64_t file_size);

// An opened help file: its path, layout and index, read when help is first needed. Windows are read again
// from the file each time they are shown.
class HelpFile {
 public:
  struct IndexEntry {
    std::array<char, kHelpNameSize> name{};
    std::uint32_t position = 0;
  };

  enum class Status { kOk, kNotFound, kNotHelpFile };

  // Opens `path`, checks the signature and the index position (beyond the 6-byte header) and reads the index
  // (12-byte entries to the end of the file; a part entry at the end is passed over).
  Status load(platform::FileSystem& fs, const std::string& path);

  const std::string& path() const { return path_; }
  HelpLayout layout() const { return layout_; }
  const std::vector<IndexEntry>& index() const { return index_; }

  // Binary search of the index by the 8-character name (the entries are sorted by name).
  std::optional<std::uint32_t> find(std::string_view name) const;

  enum class Read { kOk, kCannotOpen, kNoWindow, kDamaged };
  // Opens the file again and reads the window `name` into `window`.
  Read read_window(platform::FileSystem& fs, std::string_view name, HelpWindow& window) const;

 private:
  std::string path_;
  HelpLayout layout_ = HelpLayout::kSecond;
  std::vector<IndexEntry> index_;
};

// Where the help file is looked for: a name with a folder in it is taken as it is; otherwise the current
// folder, then each folder of PATH, then the installed share folder. A name without an extension gets ".HLP".
struct HelpSearch {
  std::string path_variable;  // the value of PATH
  std::string share_dir;      // the installed share folder, beside the binary's bin/

  // The process's PATH and the share folder the program was built for.
  static HelpSearch from_environment();

  // The places to try for `name`, in order.
  std::vector<std::string> candidates(std::string_view name) const;
};

// The file name with ".HLP" added when it has no extension.
std::string help_file_name(std::string_view name);

}  // namespace quillard::screen
