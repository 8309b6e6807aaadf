/*
 * Reads help windows out of a binary help file and works out where such a file may lie.
 * HelpFile::load checks the signature, which fixes the layout, and keeps the index in memory;
 * read_window then opens the file again, finds the name in that index and hands the position to
 * read_help_window. That function works forward through a record: fixed head, links, picture
 * block, mask block, then decoding into cells. Damage is passed up as nullopt or false, and the
 * caller's window is written only when the whole record was good. HelpSearch lists candidate paths
 * and opens none of them.
 */
#include "screen/help_file.h"

#include "platform/cell_buffer.h"
#include "platform/system_info.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace quillard::screen {

namespace {

constexpr std::uint8_t kFirstLayoutRun = 0xFF;
constexpr std::uint8_t kSecondLayoutRun = 0x00;
// A window's link entries: 0 none, 1 one plain link, L >= 2 L - 1 placed links.
constexpr int kPlainLinkCount = 1;

// The file's numbers are stored low byte first whatever the machine's own order: the bytes DE 49
// give 0x49DE.
std::uint16_t u16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
std::uint32_t u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Reads exactly `count` bytes; false when the file is shorter or the read fails.
bool read_exact(HelpReader& reader, void* buffer, std::size_t count, std::int64_t offset) {
  // A block of size 0, such as an absent mask, counts as read without touching the reader.
  if (count == 0) return true;
  long n = reader.read(buffer, count, offset);
  // The sign is tested before the cast, since a negative result would turn into a huge count.
  return n >= 0 && static_cast<std::size_t>(n) == count;
}

// Borrows the descriptor and does not close it, so it must not be used after the OpenFile that
// owns it has gone.
class FdReader final : public HelpReader {
 public:
  FdReader(platform::FileSystem& fs, int fd) : fs_(fs), fd_(fd) {}
  long read(void* buffer, std::size_t count, std::int64_t offset) override {
    return fs_.pread(fd_, buffer, count, offset);
  }

 private:
  platform::FileSystem& fs_;
  int fd_;
};

// Closes a descriptor of the file system when it goes.
class OpenFile {
 public:
  // A negative descriptor means the open failed. ok() must be asked before fd() is used, and the
  // destructor then has nothing to close.
  OpenFile(platform::FileSystem& fs, const std::string& path)
      : fs_(fs), fd_(fs.open(path, platform::OpenMode::kReadOnly)) {}
  ~OpenFile() {
    if (fd_ >= 0) fs_.close(fd_);
  }
  // A copy would close the same descriptor a second time.
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  platform::FileSystem& fs_;
  int fd_;
};

// Decodes the 10 bytes shared by both kinds of link: colour mode, letter and an 8-character
// target. Row, column and length keep their 0, which is how a plain link stays; placed_link fills
// them in.
HelpLink read_link_tail(const unsigned char* p) {
  HelpLink link;
  link.colour_mode = p[0];
  link.letter = p[1];
  link.target = help_window_name(std::string_view(reinterpret_cast<const char*>(p + 2), kHelpNameSize));
  return link;
}

}  // namespace

// "Main" becomes "MAIN" and four blanks. Lookups compare all 8 bytes, so names from callers and
// from link targets must pass through here to match the index.
std::string help_window_name(std::string_view name) {
  std::string out(name.substr(0, kHelpNameSize));
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char for
  // characters above 127.
  for (char& c : out)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  out.resize(kHelpNameSize, ' ');
  return out;
}

// The bytes FF 41 07 03 give the cell 41 07 three times. As FF marks a run, a cell whose character
// is FF can only be stored as a run itself. The result may be shorter than the limit when the
// block ends early, so callers compare the size.
std::optional<std::string> decode_first_layout(std::string_view block, std::size_t limit) {
  std::string out;
  std::size_t i = 0;
  while (i < block.size() && out.size() < limit) {
    auto b = static_cast<std::uint8_t>(block[i]);
    if (b == kFirstLayoutRun) {
      // A run needs 4 bytes from here; the test comes before they are read.
      if (i + 4 > block.size()) return std::nullopt;
      char ch = block[i + 1];
      char attr = block[i + 2];
      auto count = static_cast<std::uint8_t>(block[i + 3]);
      for (int k = 0; k < count && out.size() < limit; ++k) {
        out.push_back(ch);
        out.push_back(attr);
      }
      i += 4;
    } else {
      if (i + 2 > block.size()) return std::nullopt;
      out.push_back(block[i]);
      out.push_back(block[i + 1]);
      i += 2;
    }
  }
  // Output grows by two bytes at a time, so an odd limit can be passed by one byte, which is cut
  // off here.
  out.resize(std::min(out.size(), limit));
  return out;
}

// The bytes 00 20 05 give five blanks, and a 0 byte itself has to be stored as a run. Unlike the
// first layout, the unit is one byte, so characters and colours can form separate runs.
std::optional<std::string> decode_second_layout(std::string_view block, std::size_t limit) {
  std::string out;
  std::size_t i = 0;
  while (i < block.size() && out.size() < limit) {
    auto b = static_cast<std::uint8_t>(block[i]);
    if (b == kSecondLayoutRun) {
      if (i + 3 > block.size()) return std::nullopt;
      char value = block[i + 1];
      auto count = static_cast<std::uint8_t>(block[i + 2]);
      // The loop condition keeps the output below the limit, so the subtraction cannot wrap. A run
      // longer than the room left is cut.
      out.append(std::min<std::size_t>(count, limit - out.size()), value);
      i += 3;
    } else {
      out.push_back(block[i]);
      ++i;
    }
  }
  return out;
}

namespace {

// The fixed part of a window's record: the sizes of its two blocks, its size and place, its link count.
constexpr std::size_t kPictureSizeAt = 0;
// The two sizes are 16-bit numbers at 0 and 2; the fields from 6 on are single bytes. Bytes 4 and
// 5 are not read.
constexpr std::size_t kMaskSizeAt = 2;
constexpr std::size_t kHeightAt = 6;
constexpr std::size_t kWidthAt = 7;
constexpr std::size_t kTopAt = 8;
constexpr std::size_t kLeftAt = 9;
constexpr std::size_t kLinkCountAt = 10;
// A placed link: its place and highlight, then what a plain link holds as well.
constexpr std::size_t kLinkRowAt = 0;
constexpr std::size_t kLinkColAt = 1;
constexpr std::size_t kLinkLengthAt = 2;
constexpr std::size_t kLinkHighlightAt = 3;
// 14 less 10 puts the shared part at byte 4, just after the place and the highlight.
constexpr std::size_t kLinkTailAt = kPlacedLinkSize - kPlainLinkSize;

// What the fixed part says of the rest of the record.
struct WindowBlocks {
  std::size_t picture_size = 0;
  std::size_t mask_size = 0;
  // The raw count byte, not the number of links: 3 stands for two placed links.
  int link_count = 0;
};

// The window's size and place from its fixed part; nullopt for a size of 0 or beyond the screen.
std::optional<WindowBlocks> read_window_head(HelpReader& reader, std::int64_t position, HelpWindow& w) {
  unsigned char head[kHelpWindowHeaderSize];
  // A position below 6 would fall inside the file's own header and cannot be a window.
  if (position < kHelpHeaderSize || !read_exact(reader, head, sizeof head, position)) return std::nullopt;
  WindowBlocks blocks{u16(head + kPictureSizeAt), u16(head + kMaskSizeAt), head[kLinkCountAt]};
  w.height = head[kHeightAt];
  w.width = head[kWidthAt];
  // The top byte carries a flag in its high bit: 0x85 means a fixed position with top row 5. The
  // flag must be masked off before the row is used.
  w.fixed = (head[kTopAt] & kFixedPositionBit) != 0;
  w.top = head[kTopAt] & ~kFixedPositionBit;
  w.left = head[kLeftAt];
  // These limits also bound the memory taken for the cells later on.
  if (w.height < 1 || w.height > platform::kScreenRows || w.width < 1 || w.width > platform::kScreenColumns)
    return std::nullopt;
  return blocks;
}

// A placed link; nullopt for a place outside the window. A place running past its right edge is cut there.
std::optional<HelpLink> placed_link(const unsigned char* entry, const HelpWindow& w) {
  HelpLink link = read_link_tail(entry + kLinkTailAt);
  link.row = entry[kLinkRowAt];
  link.col = entry[kLinkColAt];
  link.length = entry[kLinkLengthAt];
  link.highlight = entry[kLinkHighlightAt];
  // A length of at least 1 is relied on when the link is drawn, where the colour of its first cell
  // is taken.
  if (link.row < 1 || link.row > w.height || link.col < 1 || link.col > w.width || link.length < 1)
    return std::nullopt;
  // In a window 40 wide, a link at column 38 with length 10 is cut to 3, covering columns 38 to
  // 40.
  link.length = std::min(link.length, w.width - link.col + 1);
  return link;
}

// The link entries at `at`, which is moved past them. False when one is cut short or damaged.
bool read_links(HelpReader& reader, int link_count, std::int64_t& at, HelpWindow& w) {
  // A count of 1 is a special case: the entry is the short form of 10 bytes, and the window is
  // marked so that its link is not taken for a placed one.
  if (link_count == kPlainLinkCount) {
    unsigned char entry[kPlainLinkSize];
    if (!read_exact(reader, entry, sizeof entry, at)) return false;
    w.plain_link = true;
    w.links.push_back(read_link_tail(entry));
    at += static_cast<std::int64_t>(kPlainLinkSize);
    return true;
  }
  // A count of 0 gives no turns of the loop, so a window without links succeeds with nothing read.
  // One bad entry rejects the whole window.
  for (int i = 0; i < link_count - 1; ++i) {
    unsigned char entry[kPlacedLinkSize];
    if (!read_exact(reader, entry, sizeof entry, at)) return false;
    std::optional<HelpLink> link = placed_link(entry, w);
    if (!link) return false;
    w.links.push_back(std::move(*link));
    at += static_cast<std::int64_t>(kPlacedLinkSize);
  }
  return true;
}

// First layout: the picture's cells as they are, and the mask's first byte of each 2-byte unit.
bool decode_first_layout_cells(const std::string& picture, const std::string& mask, HelpWindow& w) {
  const std::size_t n = w.cells.size();
  std::optional<std::string> cells = decode_first_layout(picture, 2 * n);
  if (!cells || cells->size() != 2 * n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    w.cells[i].ch = static_cast<std::uint8_t>((*cells)[2 * i]);
    w.cells[i].attr = static_cast<std::uint8_t>((*cells)[2 * i + 1]);
  }
  // Without a mask block the cells keep their default mask of 0.
  if (mask.empty()) return true;
  std::optional<std::string> bits = decode_first_layout(mask, 2 * n);
  if (!bits || bits->size() != 2 * n) return false;
  // The second byte of each mask unit is passed over.
  for (std::size_t i = 0; i < n; ++i)
    w.cells[i].mask = static_cast<std::uint8_t>((*bits)[2 * i]);
  return true;
}

// A second-layout block: its first byte says whether the rest is coded.
std::optional<std::string> second_layout_block(const std::string& raw, std::size_t want) {
  if (raw.empty()) return std::nullopt;
  std::string_view body(raw.data() + 1, raw.size() - 1);
  if (raw[0] == 0) return std::string(body.substr(0, want));
  return decode_second_layout(body, want);
}

// Second layout: every character, then every colour; the mask one byte per cell.
bool decode_second_layout_cells(const std::string& picture, const std::string& mask, HelpWindow& w) {
  const std::size_t n = w.cells.size();
  std::optional<std::string> bytes = second_layout_block(picture, 2 * n);
  if (!bytes || bytes->size() != 2 * n) return false;
  // Character i pairs with byte n + i. For two cells, the bytes A B 07 0F give A in colour 07 and
  // B in colour 0F.
  for (std::size_t i = 0; i < n; ++i) {
    w.cells[i].ch = static_cast<std::uint8_t>((*bytes)[i]);
    w.cells[i].attr = static_cast<std::uint8_t>((*bytes)[n + i]);
  }
  if (mask.empty()) return true;
  std::optional<std::string> bits = second_layout_block(mask, n);
  if (!bits || bits->size() != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    w.cells[i].mask = static_cast<std::uint8_t>((*bits)[i]);
  return true;
}

}  // namespace

std::optional<HelpWindow> read_help_window(HelpReader& reader, HelpLayout layout, std::int64_t position,
                                           std::int64_t file_size) {
  HelpWindow w;
  std::optional<WindowBlocks> blocks = read_window_head(reader, position, w);
  if (!blocks) return std::nullopt;
  std::int64_t at = position + static_cast<std::int64_t>(kHelpWindowHeaderSize);
  if (!read_links(reader, blocks->link_count, at, w)) return std::nullopt;

  // Checked against the file's size before the buffers are made. At this point read_links has
  // moved the position to the start of the picture block.
  if (at + static_cast<std::int64_t>(blocks->picture_size + blocks->mask_size) > file_size)
    return std::nullopt;
  std::string picture(blocks->picture_size, '\0');
  std::string mask(blocks->mask_size, '\0');
  // The mask follows the picture directly, so its offset depends on the picture's coded size, not
  // on the number of cells.
  if (!read_exact(reader, picture.data(), picture.size(), at) ||
      !read_exact(reader, mask.data(), mask.size(), at + static_cast<std::int64_t>(picture.size())))
    return std::nullopt;

  // Must come before decoding: both decoders take the number of cells from this vector.
  w.cells.assign(static_cast<std::size_t>(w.height * w.width), HelpCell{});
  bool decoded = layout == HelpLayout::kFirst ? decode_first_layout_cells(picture, mask, w)
                                              : decode_second_layout_cells(picture, mask, w);
  if (!decoded) return std::nullopt;
  return w;
}

// The old index and path go first, so after a failed load no window can be found. The path is set
// last, when the index is complete.
HelpFile::Status HelpFile::load(platform::FileSystem& fs, const std::string& path) {
  index_.clear();
  path_.clear();
  OpenFile file(fs, path);
  if (!file.ok()) return Status::kNotFound;
  FdReader reader(fs, file.fd());
  unsigned char head[kHelpHeaderSize];
  if (!read_exact(reader, head, sizeof head, 0)) return Status::kNotHelpFile;
  std::uint16_t signature = u16(head);
  if (signature == kHelpSignatureFirst) {
    layout_ = HelpLayout::kFirst;
  } else if (signature == kHelpSignatureSecond) {
    layout_ = HelpLayout::kSecond;
  } else {
    return Status::kNotHelpFile;
  }
  std::int64_t index_at = u32(head + 2);
  std::int64_t size = fs.size(file.fd());
  if (index_at < kHelpHeaderSize || size < 0) return Status::kNotHelpFile;
  // An index position at or past the end gives an empty index, and the load still succeeds.
  if (index_at < size) {
    // Division drops a part entry: 30 bytes left make two entries of 12.
    std::size_t count = static_cast<std::size_t>(size - index_at) / kHelpIndexEntrySize;
    std::string bytes(count * kHelpIndexEntrySize, '\0');
    if (!read_exact(reader, bytes.data(), bytes.size(), index_at)) return Status::kNotHelpFile;
    index_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      const char* p = bytes.data() + i * kHelpIndexEntrySize;
      // Names are kept exactly as stored; find() depends on their being upper-cased, padded and
      // sorted in the file.
      std::memcpy(index_[i].name.data(), p, kHelpNameSize);
      index_[i].position = u32(reinterpret_cast<const unsigned char*>(p + kHelpNameSize));
    }
  }
  path_ = path;
  return Status::kOk;
}

// The range still open is low up to but not including high, so an empty index ends at once. The
// order is that of unsigned bytes, as memcmp compares them.
std::optional<std::uint32_t> HelpFile::find(std::string_view name) const {
  std::string key = help_window_name(name);
  std::size_t low = 0;
  std::size_t high = index_.size();
  while (low < high) {
    std::size_t mid = low + (high - low) / 2;
    int c = std::memcmp(index_[mid].name.data(), key.data(), kHelpNameSize);
    if (c == 0) return index_[mid].position;
    if (c < 0)
      low = mid + 1;
    else
      high = mid;
  }
  return std::nullopt;
}

// Uses the layout and index of the last load. The file is opened before the name is looked up, so
// a missing file is reported even for an unknown name. `window` is left alone unless the result is
// kOk.
HelpFile::Read HelpFile::read_window(platform::FileSystem& fs, std::string_view name,
                                     HelpWindow& window) const {
  OpenFile file(fs, path_);
  if (!file.ok()) return Read::kCannotOpen;
  std::optional<std::uint32_t> position = find(name);
  if (!position) return Read::kNoWindow;
  FdReader reader(fs, file.fd());
  std::int64_t size = fs.size(file.fd());
  // A failed size query is passed on as 0; the record then reaches past the end and is reported as
  // damaged.
  std::optional<HelpWindow> w = read_help_window(reader, layout_, *position, size < 0 ? 0 : size);
  if (!w) return Read::kDamaged;
  w->name = help_window_name(name);
  window = std::move(*w);
  return Read::kOk;
}

// A dot counts only after the last slash: "docs.v2/guide" gets ".HLP", "docs/guide.txt" stays as
// it is.
std::string help_file_name(std::string_view name) {
  std::string out(name);
  std::size_t slash = out.rfind('/');
  std::size_t dot = out.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) out += ".HLP";
  return out;
}

HelpSearch HelpSearch::from_environment() {
  HelpSearch s;
  const char* path = std::getenv("PATH");
  // getenv gives null for an unset variable, and a string must not be built from null.
  s.path_variable = path == nullptr ? "" : path;
  s.share_dir = platform::installed_share_folder();
  return s;
}

// For "guide" and a PATH of "/bin::/usr/bin" the order is guide.HLP, /bin/guide.HLP,
// /usr/bin/guide.HLP and then the share folder. Duplicates are kept.
std::vector<std::string> HelpSearch::candidates(std::string_view name) const {
  std::string file = help_file_name(name);
  if (file.find('/') != std::string::npos) return {file};
  std::vector<std::string> out{file};
  std::size_t at = 0;
  while (at <= path_variable.size() && !path_variable.empty()) {
    std::size_t end = path_variable.find(':', at);
    if (end == std::string::npos) end = path_variable.size();
    std::string dir = path_variable.substr(at, end - at);
    // An empty entry of PATH is the current folder, already tried.
    if (!dir.empty()) out.push_back(dir + (dir.back() == '/' ? "" : "/") + file);
    // After the last entry this is one past the length, which ends the loop.
    at = end + 1;
  }
  if (!share_dir.empty()) out.push_back(share_dir + "/" + file);
  return out;
}

}  // namespace quillard::screen
