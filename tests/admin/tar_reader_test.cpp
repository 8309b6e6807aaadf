// The tar reader over archives made by hand: what it gives of a good archive, in either form and read in
// small pieces, and the archives it refuses.

#include "admin/tar_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "admin/tar_writer.h"

namespace quillard::admin {
namespace {

using testing::Bytes;
using testing::TarWriter;

struct Read {
  std::string name;
  char type = 0;
  std::uint64_t size = 0;
  Bytes data;
};

// What the reader gives of `archive`, handed to it at most `piece` bytes at a time: the members (the data of
// each read only when `read_data`), and the result and error of the last call.
struct Outcome {
  std::vector<Read> members;
  int last = 0;
  std::string error;
};

Outcome read_all(const Bytes& archive, std::size_t piece = 1 << 20, bool read_data = true) {
  std::size_t at = 0;
  TarReader tar([&](void* buffer, std::size_t count) -> long {
    std::size_t n = std::min({count, piece, archive.size() - at});
    if (n > 0) std::memcpy(buffer, archive.data() + at, n);
    at += n;
    return static_cast<long>(n);
  });
  Outcome out;
  for (;;) {
    TarMember m;
    out.last = tar.next(m);
    if (out.last != 1) break;
    Read r{m.name, m.type, m.size, {}};
    if (read_data) {
      unsigned char buffer[300];
      long n = 0;
      while ((n = tar.read_data(buffer, sizeof buffer)) > 0)
        r.data.insert(r.data.end(), buffer, buffer + n);
      if (n < 0) {
        out.last = -1;
        out.members.push_back(r);
        break;
      }
    }
    out.members.push_back(r);
  }
  out.error = tar.error();
  return out;
}

Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

TEST(TarReader, GivesEveryMemberOfAGoodArchiveWithItsData) {
  Bytes big(700);
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<unsigned char>(i * 7);
  for (TarWriter::Form form : {TarWriter::Form::kPosix, TarWriter::Form::kGnu}) {
    TarWriter tar(form);
    tar.file("COPY.DAT", big).file("./COPY.K01", {}).folder("DATA/").file("COPY.MEM", text("abc"));
    for (std::size_t piece : {std::size_t{1} << 20, std::size_t{7}, std::size_t{1}}) {
      Outcome out = read_all(tar.finish(), piece);
      EXPECT_EQ(out.last, 0) << out.error;
      ASSERT_EQ(out.members.size(), 4u);
      EXPECT_EQ(out.members[0].name, "COPY.DAT");
      EXPECT_EQ(out.members[0].type, '0');
      EXPECT_EQ(out.members[0].size, 700u);
      EXPECT_EQ(out.members[0].data, big);
      EXPECT_EQ(out.members[1].name, "./COPY.K01");
      EXPECT_EQ(out.members[1].size, 0u);
      EXPECT_EQ(out.members[2].name, "DATA/");
      EXPECT_EQ(out.members[2].type, '5');
      EXPECT_EQ(out.members[3].data, text("abc"));
    }
  }
}

// Data that is not read is passed over on the way to the next member.
TEST(TarReader, PassesOverTheDataNotRead) {
  Bytes big(1500, 'x');
  Outcome out = read_all(TarWriter().file("A", big).file("B", text("b")).finish(), 1 << 20, false);
  EXPECT_EQ(out.last, 0) << out.error;
  ASSERT_EQ(out.members.size(), 2u);
  EXPECT_EQ(out.members[1].name, "B");
  EXPECT_EQ(out.members[1].size, 1u);
}

// Names are given as the archive holds them, the ustar prefix joined on, so that the restore can refuse
// what leads out of the folder.
TEST(TarReader, GivesTheNamesAsTheArchiveHoldsThem) {
  struct Case {
    TarWriter tar;
    std::string name;
  } cases[] = {
      {TarWriter().file("../COPY.DAT", text("x")), "../COPY.DAT"},
      {TarWriter().file("/etc/passwd", text("x")), "/etc/passwd"},
      {TarWriter().file("COPY.DAT", text("x")).patch(345, "SUB"), "SUB/COPY.DAT"},
      {TarWriter().file("COPY.DAT", text("x")).patch(345, ".."), "../COPY.DAT"},
      {TarWriter().file(std::string(100, 'N'), text("x")), std::string(100, 'N')},
      // The older GNU form has no prefix: what stands there is not part of the name.
      {TarWriter(TarWriter::Form::kGnu).file("COPY.DAT", text("x")).patch(345, "SUB"), "COPY.DAT"},
  };
  for (const Case& c : cases) {
    Outcome out = read_all(c.tar.finish());
    EXPECT_EQ(out.last, 0) << c.name << ": " << out.error;
    ASSERT_EQ(out.members.size(), 1u) << c.name;
    EXPECT_EQ(out.members[0].name, c.name);
  }
}

TEST(TarReader, RefusesADamagedArchive) {
  Bytes good = TarWriter().file("COPY.DAT", text("0123456789")).finish();
  auto cut = [](Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
  };
  struct Case {
    const char* what;
    Bytes archive;
    const char* error;
  } cases[] = {
      {"nothing at all", {}, "it ends too early"},
      {"a cut-off header", cut(good, 300), "it ends too early"},
      {"data cut off", cut(good, 512 + 5), "it ends too early"},
      {"no end blocks", cut(good, 1024), "it ends too early"},
      {"a size beyond the archive",
       TarWriter().file("COPY.DAT", text("0123456789")).patch(124, "00000010000").finish(),
       "it ends too early"},
      {"a bad checksum", TarWriter().file("COPY.DAT", text("x")).break_checksum().finish(),
       "checksum is wrong"},
      {"a checksum that is no number", TarWriter().file("COPY.DAT", text("x")).finish(), "header is damaged"},
      {"another form", TarWriter().file("COPY.DAT", text("x")).patch(257, "xstar").finish(),
       "not a tar archive of the ustar form"},
      {"a size that is no number", TarWriter().file("COPY.DAT", text("x")).patch(124, "0000000001x").finish(),
       "the size of \"COPY.DAT\" cannot be read"},
      {"a size in base 256", TarWriter().file("COPY.DAT", text("x")).patch(124, "\x80").finish(),
       "the size of \"COPY.DAT\" cannot be read"},
      {"text", Bytes(2048, 'z'), "header is damaged"},
  };
  // The checksum field itself made text.
  std::memcpy(&cases[6].archive[148], "zzzzzz", 6);
  for (const Case& c : cases) {
    Outcome out = read_all(c.archive);
    EXPECT_EQ(out.last, -1) << c.what;
    EXPECT_NE(out.error.find(c.error), std::string::npos) << c.what << ": " << out.error;
  }
}

TEST(TarReader, SaysWhyTheStreamCannotBeRead) {
  TarReader tar([](void*, std::size_t) -> long { return -EIO; });
  TarMember m;
  EXPECT_EQ(tar.next(m), -1);
  EXPECT_EQ(tar.error(), "it cannot be read: " + std::string(std::strerror(EIO)));
}

}  // namespace
}  // namespace quillard::admin
