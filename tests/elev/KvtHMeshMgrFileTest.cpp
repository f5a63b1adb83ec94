// The stored forms of an elevation project: the current binary image laid
// out byte for byte, its round trip and its error codes, the two older forms
// (images written here field by field), the XML form and duplication.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <zlib.h>

#include "doc/BlockFile.h"
#include "doc/ObjectFileHeader.h"
#include "doc/ObjectFileHeaderV6.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "tests/elev/HMeshMgrTestKit.h"
#include "tests/elev/HMeshTestKit.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlWriter.h"

namespace {

// Returns the whole file whatever its position was, and leaves the position at the end. The empty
// case skips the read.
std::string Bytes(CFile& file) {
  std::string bytes(file.GetLength(), '\0');
  file.SeekToBegin();
  if (!bytes.empty()) file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

// The error starts at -1, so the writer has to set it to 0 itself for the check to pass.
std::string ImageOf(KvtHMeshMgr& project, int uncompressed = 0) {
  HxMemFile file;
  int error = -1;
  EXPECT_TRUE(project.WriteBinaryEx(&file, &error, nullptr, uncompressed));
  EXPECT_EQ(error, 0);
  return Bytes(file);
}

// The length of the object header at the start of an image.
size_t HeaderLength(std::string bytes) {
  // The bytes are taken by value because the memory file wants a pointer to writable data. The
  // copy lives as long as the file over it.
  HxMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
  ObjectFileHeader header;
  int error = 0;
  // A header that cannot be read gives length 0, which no valid image has.
  if (!header.Read(&file, &error)) return 0;
  return static_cast<size_t>(file.GetPosition());
}

// Returns 0 for success and otherwise the reader's code. A reader that failed without setting a
// code would show as -1.
int ReadImage(KvtHMeshMgr& project, std::string bytes, HxProgress* progress = nullptr) {
  HxMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
  int error = -1;
  const BOOL ok = project.ReadBinary(&file, &error, progress);
  return ok ? 0 : error;
}

// Copies the bytes out, since the offsets in an image need not be aligned for T. The caller keeps
// offset plus size within the string.
template <class T>
T At(const std::string& b, size_t offset) {
  T v;
  std::memcpy(&v, b.data() + offset, sizeof v);
  return v;
}

// Overwrites in place and does not grow the string, so the field must already exist.
template <class T>
void Set(std::string& b, size_t offset, T v) {
  std::memcpy(b.data() + offset, &v, sizeof v);
}

// The bytes one mesh writes by itself, used to find or build the same block inside a project
// image.
std::string MeshImage(KvtHMesh& mesh, int plain) {
  HxMemFile file;
  EXPECT_EQ(mesh.WriteBinary(&file, plain), 1);
  return Bytes(file);
}

// The four bytes as they lie in memory, which is little-endian on the machines these expectations
// fit.
std::string Le32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Two meshes, a colour map and parameters in slot 0.
void FillTwoMeshes(KvtHMeshMgr& project) {
  project.SetTitle(u"Hills");
  project.AddMesh(MgrTestMeshOf(1, {0, 0, 20, 20}, 2, 2, {1, 2, 3, 4}).release());
  // The last cell holds a value from the marker range, so a copy or a round trip has to carry it
  // unchanged.
  project.AddMesh(MgrTestMeshOf(1, {20, 0, 40, 20}, 2, 2, {5, 6, 7, static_cast<int32_t>(0xF0000002u)}).release());
  project.UpdateFrame();
}

// Builds the expected image by hand, in file order: record, mesh table, title, colour maps,
// parameters, coordinate block, meshes. A changed offset or block order fails here even when
// reading and writing still agree with each other.
TEST(KvtHMeshMgrFile, WriteLaysOutTheRecordAndBlocks) {
  KvtHMeshMgr project;
  FillTwoMeshes(project);
  project.SetAlpha(80);
  project.SetTransparentColor(0x123456);
  const std::string image = ImageOf(project);
  const size_t h = HeaderLength(image);
  ASSERT_GT(h, 0u);
  // The expected bytes after the header, put together field by field.
  std::string want(656, '\0');
  Set<int32_t>(want, 0, 656);
  Set<int32_t>(want, 4, 2);
  Set<int32_t>(want, 8, 1);
  want[12] = 1;
  want[13] = 1;
  Set<int32_t>(want, 16, 80);
  Set<int32_t>(want, 20, 0x123456);
  want[25] = 1;
  // Offsets count from the start of the image, header included, so the header's length goes into
  // each of them.
  const int64_t tableAt = static_cast<int64_t>(h) + 656;
  // The title is a character count and two bytes per character: 4 + 10 = 14 bytes, while its
  // directory entry says 5.
  std::string title = Le32(5);
  for (char16_t c : std::u16string(u"Hills")) title.append(reinterpret_cast<const char*>(&c), 2);
  HxMemFile mapFile;
  project.PeekColorMap(0)->Write(&mapFile);
  // A slot number precedes each colour map, since slots may be filled with gaps. The parameter
  // block below is built the same way.
  const std::string maps = Le32(0) + Bytes(mapFile);
  HxMemFile paramFile;
  project.Peek3DParams(0)->Write(&paramFile);
  const std::string params = Le32(0) + Bytes(paramFile);
  const _COORDINFO block = project.GetCoordInfo();
  const std::string coord(reinterpret_cast<const char*>(&block), sizeof block);
  const std::string mesh0 = MeshImage(*project.GetMesh(0), 0), mesh1 = MeshImage(*project.GetMesh(1), 0);
  // The first block follows the mesh table, whose two entries take 24 bytes each.
  int64_t at = tableAt + 48;
  // Fills one 24-byte directory entry with count, length and offset, then moves the running offset
  // past the block. The calls therefore have to follow the order of the blocks in the file.
  auto entry = [&](int i, int32_t count, int64_t length) {
    Set<int32_t>(want, 272 + i * 24, count);
    Set<int64_t>(want, 272 + i * 24 + 8, length);
    Set<int64_t>(want, 272 + i * 24 + 16, at);
    at += length;
  };
  entry(0, 5, static_cast<int64_t>(title.size()));
  entry(2, 1, static_cast<int64_t>(maps.size()));
  entry(3, 1, static_cast<int64_t>(params.size()));
  entry(4, 1, 692);
  // A table entry has a presence mark of 1, then the length at 8 and the offset at 16. The second
  // entry starts at 24.
  std::string table(48, '\0');
  Set<int32_t>(table, 0, 1);
  Set<int64_t>(table, 8, static_cast<int64_t>(mesh0.size()));
  Set<int64_t>(table, 16, at);
  Set<int32_t>(table, 24, 1);
  Set<int64_t>(table, 32, static_cast<int64_t>(mesh1.size()));
  Set<int64_t>(table, 40, at + static_cast<int64_t>(mesh0.size()));
  want += table + title + maps + params + coord + mesh0 + mesh1;
  // The comparison starts after the object header, which this test does not describe.
  EXPECT_EQ(image.substr(h), want);
  EXPECT_FALSE(project.IsModified());
}

// Uses settings that differ from a fresh project and slots other than 0, so that a field dropped
// on either side shows.
TEST(KvtHMeshMgrFile, RoundTripKeepsEverythingStored) {
  KvtHMeshMgr project;
  FillTwoMeshes(project);
  project.SetTransparentMode(1);
  project.SetAlphaMode(2);
  project.SetAlpha(40);
  project.SetDisplay(0);
  // Asking for a map through GetColorMap fills the slot; PeekColorMap, used for the checks, looks
  // without filling it.
  project.GetColorMap(4);
  project.Get3DParams(7)->Text1 = u"seven";
  project.ReplaceMergedMesh(MgrTestMesh(1, {0, 0, 40, 20}, 4, 2, 9).release());
  const std::string image = ImageOf(project);
  KvtHMeshMgr back;
  ASSERT_EQ(ReadImage(back, image), 0);
  EXPECT_EQ(back.GetTitle(), u"Hills");
  EXPECT_EQ(back.GetMeshCount(), 2);
  ASSERT_NE(back.GetMergedMesh(), nullptr);  // a stored merged mesh survives the meshes read after it
  EXPECT_EQ(back.GetCurrentMesh(), back.GetMergedMesh());
  EXPECT_EQ(back.GetDisplay(), 0);
  EXPECT_EQ(back.GetAlphaMode(), 2);
  EXPECT_EQ(back.GetTransparentMode(), 1);
  EXPECT_EQ(back.PeekColorMap(4)->GetEntryCount(), 11);
  EXPECT_EQ(back.Peek3DParams(7)->Text1, u"seven");
  EXPECT_FALSE(back.IsModified());
  const std::string again = ImageOf(back);
  const size_t h = HeaderLength(image);
  // Writing the loaded project again has to give the same bytes. This covers stored fields that
  // have no check of their own above.
  EXPECT_EQ(again.substr(h), image.substr(h));
  EXPECT_EQ(HeaderLength(again), h);
}

TEST(KvtHMeshMgrFile, PresenceBytesOfTheRecord) {
  KvtHMeshMgr project;
  FillTwoMeshes(project);
  // The stored display is 0 and the value without it is 1, so the two outcomes can be told apart.
  project.SetDisplay(0);
  project.SetAlpha(80);
  std::string image = ImageOf(project);
  const size_t h = HeaderLength(image);
  image[h + 13] = 0;  // display not stored: it stays 1
  image[h + 25] = 0;  // alpha mode not stored, opacity 80: mode 1
  KvtHMeshMgr back;
  ASSERT_EQ(ReadImage(back, image), 0);
  EXPECT_EQ(back.GetDisplay(), 1);
  EXPECT_EQ(back.GetAlphaMode(), 1);
}

// Skipping a mesh must neither fail the read nor shorten the progress, which still counts both
// places of the table.
TEST(KvtHMeshMgrFile, AMeshMarkedAbsentIsSkippedAndProgressHearsEveryPlace) {
  KvtHMeshMgr project;
  FillTwoMeshes(project);
  std::string image = ImageOf(project);
  const size_t h = HeaderLength(image);
  // The mesh table starts 656 bytes after the header, and its first field is the first mesh's
  // presence mark.
  Set<int32_t>(image, h + 656, 0);
  KvtHMeshMgr back;
  StepLog log;
  ASSERT_EQ(ReadImage(back, image, &log), 0);
  EXPECT_EQ(back.GetMeshCount(), 1);
  // No gap is kept: the second mesh moves up to index 0, and 5 is its first cell.
  EXPECT_EQ(back.GetMesh(0)->Cell(0, 0), 5);
  EXPECT_EQ(log.steps, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
}

// Code 102 stands for data that ends too early, 1003 for a record of the wrong size or a project
// left without meshes, and 1002 for an image of no known form.
TEST(KvtHMeshMgrFile, ErrorCodes) {
  KvtHMeshMgr project;
  FillTwoMeshes(project);
  const std::string image = ImageOf(project);
  const size_t h = HeaderLength(image);
  std::string badSize = image;
  Set<int32_t>(badSize, h, 655);
  std::string noMesh = image;
  Set<int32_t>(noMesh, h + 656, 0);
  // The second table entry lies 24 bytes after the first: 656 + 24 = 680.
  Set<int32_t>(noMesh, h + 680, 0);
  std::string hugeCount = image;
  // A table of that many entries cannot fit in the file, so the count has to be refused and not
  // used to size an allocation.
  Set<int32_t>(hugeCount, h + 4, 0x7FFFFFFF);
  struct Case {
    const char* name;
    std::string bytes;
    int code;
  };
  // The cuts fall inside a structure: 600 lies within the 656-byte record, and 30 within the
  // second table entry.
  const Case cases[] = {
      {"record cut short", image.substr(0, h + 600), 102},
      {"mesh table cut short", image.substr(0, h + 656 + 30), 102},
      {"more meshes than the file holds", hugeCount, 102},
      {"record size", badSize, 1003},
      {"no mesh read", noMesh, 1003},
      {"neither form", std::string(600, 'x'), 1002},
      {"shorter than a legacy header", std::string(100, 'x'), 102},
  };
  for (const Case& c : cases) {
    // A fresh project for each case keeps one failed read from touching the next.
    KvtHMeshMgr back;
    EXPECT_EQ(ReadImage(back, c.bytes), c.code) << c.name;
  }
}

// The number of a slot beyond the table ends the reading of colour maps, while maps read before it
// stay and the rest of the project still loads.
TEST(KvtHMeshMgrFile, ASlotOutsideTheTableEndsItsBlock) {
  KvtHMeshMgr project;
  FillTwoMeshes(project);
  project.GetColorMap(3);
  project.GetColorMap(9)->LightAzimuth = 99;
  std::string image = ImageOf(project);
  const size_t h = HeaderLength(image);
  // Entry 2 of the directory describes the colour maps, and its offset field is the 16 bytes in.
  const int64_t maps = At<int64_t>(image, h + 272 + 2 * 24 + 16);
  // Steps over the first map: 4 bytes of slot number, a 320-byte record and two stops of 40 bytes,
  // 404 in all.
  const size_t second = static_cast<size_t>(maps) + 4 + 320 + 2 * 40;
  // Confirms the computed position before it is overwritten. If the default map gained a stop,
  // this would fail instead of a wrong field being changed.
  ASSERT_EQ(At<int32_t>(image, second), 3);
  Set<int32_t>(image, second, 300);
  KvtHMeshMgr back;
  ASSERT_EQ(ReadImage(back, image), 0);
  EXPECT_NE(back.PeekColorMap(0), nullptr);
  EXPECT_EQ(back.PeekColorMap(3), nullptr);
  // Slot 9 comes after the changed number and is lost with it, although its own bytes are intact.
  EXPECT_EQ(back.PeekColorMap(9), nullptr);
  // Meshes are reached through offsets of their own, so it does not matter where the colour maps
  // stopped.
  EXPECT_EQ(back.GetMeshCount(), 2);
}

TEST(KvtHMeshMgrFile, AColourMapThatCannotBeReadEndsItsBlockNotTheProject) {
  KvtHMeshMgr project;
  FillTwoMeshes(project);
  project.GetColorMap(3);
  std::string image = ImageOf(project);
  const size_t h = HeaderLength(image);
  const int64_t maps = At<int64_t>(image, h + 272 + 2 * 24 + 16);
  // The second map (slot 3) claims more stops than a map may have.
  const size_t second = static_cast<size_t>(maps) + 4 + 320 + 2 * 40;
  ASSERT_EQ(At<int32_t>(image, second), 3);
  // The count of stops is the second field of the record, behind the slot number and the record's
  // size.
  Set<int32_t>(image, second + 4 + 4, 70000);
  KvtHMeshMgr back;
  ASSERT_EQ(ReadImage(back, image), 0);
  EXPECT_NE(back.PeekColorMap(0), nullptr);
  EXPECT_EQ(back.PeekColorMap(3), nullptr);
  EXPECT_EQ(back.GetMeshCount(), 2);
}

// The argument of the write and the project's own switch must lead to the same uncompressed size.
TEST(KvtHMeshMgrFile, UncompressedWhenAskedOrSwitchedOff) {
  KvtHMeshMgr project;
  FillTwoMeshes(project);
  const size_t packed = ImageOf(project).size();
  const size_t plain = ImageOf(project, 1).size();
  project.SetCompress(0);
  EXPECT_EQ(ImageOf(project).size(), plain);
  // The test asks for a difference and not for a smaller size, because a grid of four cells may
  // not shrink when packed.
  EXPECT_NE(packed, plain);
  const std::string m = MeshImage(*project.GetMesh(0), 1);
  // Uncompressed, the mesh's own bytes appear unchanged inside the project image.
  EXPECT_NE(ImageOf(project).find(m), std::string::npos);
}

// Points the temporary folder at a place that does not exist, so the copy has to be made without a
// file there, and the log must mention the failure once.
TEST(KvtHMeshMgrFile, DupWithoutATemporaryFolderGoesThroughMemory) {
  KvtHMeshMgr project;
  FillTwoMeshes(project);
  HMeshScratch scratch;
  ASSERT_TRUE(HxLogOpen(scratch.WidePath("dup.log").c_str(), 1));
  const char* before = std::getenv("TMPDIR");
  // The value is copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string saved = before ? before : "";
  setenv("TMPDIR", scratch.Path("missing/folder").string().c_str(), 1);
  std::unique_ptr<KvtHMeshMgr> copy = project.Dup();
  // The variable belongs to the whole process, so it is put back before any assertion can leave
  // the test. An unset variable is unset again, not made empty.
  if (before) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  // Closed before the log is read below.
  HxLogClose();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->GetId(), project.GetId());
  EXPECT_EQ(copy->GetTitle(), u"Hills");
  EXPECT_EQ(copy->GetMeshCount(), 2);
  std::string log = HMeshReadBytes(scratch.Path("dup.log"));
  size_t n = 0;
  // Counts each mention of the name. More than one would mean that the failed open was tried or
  // reported again.
  for (size_t at = log.find("OpenTemp"); at != std::string::npos; at = log.find("OpenTemp", at + 1)) ++n;
  EXPECT_EQ(n, 1u) << log;
  // And with the folder there, no log line.
  std::unique_ptr<KvtHMeshMgr> second = project.Dup();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetMesh(1)->Cell(1, 1), static_cast<int32_t>(0xF0000002u));
}

// Writes the project element alone, and the reader below accepts the text in that form.
std::string XmlOf(KvtHMeshMgr& project) {
  HxMemFile file;
  HxXmlWriter writer;
  writer.SetFile(&file);
  writer.SetEncoding(2);
  project.WriteXmlBody(&writer, 0, nullptr);
  return Bytes(file);
}

int ReadXmlText(KvtHMeshMgr& project, std::string text) {
  HxMemFile file(reinterpret_cast<BYTE*>(text.data()), static_cast<unsigned>(text.size()), 0, FALSE);
  return project.ReadXmlFromFile(&file, static_cast<int>(text.size()), nullptr);
}

TEST(KvtHMeshMgrFile, XmlKeepsTitleFrameAndMeshes) {
  KvtHMeshMgr project;
  FillTwoMeshes(project);
  std::string text = XmlOf(project);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(text.rfind("<KvtHMeshProject>", 0), 0u) << text;
  // A third mesh in degrees is refused by the reader.
  auto degrees = MgrTestMesh(2, {135, 35, 135.1, 35.1}, 2, 2, 1);
  HxMemFile meshFile;
  HxXmlWriter writer;
  writer.SetFile(&meshFile);
  writer.SetEncoding(2);
  degrees->WriteXml(&writer, 1);
  const size_t end = text.find("</KvtHMeshProject>");
  ASSERT_NE(end, std::string::npos);
  // Placed before the closing tag, so the reader meets the third mesh as one more child of the
  // project.
  text.insert(end, Bytes(meshFile));
  KvtHMeshMgr back;
  // The mesh in degrees does not fail the read: it is left out, and the plane meshes and their
  // bounds stay as they were.
  ASSERT_TRUE(ReadXmlText(back, text));
  EXPECT_EQ(back.GetTitle(), u"Hills");
  EXPECT_EQ(back.GetMeshCount(), 2);
  EXPECT_EQ(back.GetMesh(1)->Cell(0, 1), 7);
  _FRECT b;
  ASSERT_EQ(back.GetBounds(&b), 1);
  EXPECT_EQ(b.x2, 40);
  EXPECT_FALSE(back.IsModified());
}

// ---- older forms -------------------------------------------------------------------------

// A form-500 mesh record and its grid (packed when asked).
std::string Mesh5(int w, int h, const std::vector<int32_t>& cells, bool packed, int kei, int utm, const char* title) {
  std::string grid(reinterpret_cast<const char*>(cells.data()), cells.size() * 4);
  if (packed) {
    // compressBound gives the worst-case size for the buffer. compress sets n to the length it
    // used, and the string is then cut to it.
    uLongf n = compressBound(grid.size());
    std::string z(n, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(grid.data()), grid.size());
    grid = z.substr(0, n);
  }
  // The fields are set at fixed offsets in a 336-byte record that starts with its own size. The
  // grid follows directly.
  std::string r(336, '\0');
  Set<int32_t>(r, 0, 336);
  Set<int32_t>(r, 4, w);
  Set<int32_t>(r, 8, h);
  Set<int32_t>(r, 12, 1);
  // The packed length also tells the two storages apart: 0 means that plain cells follow.
  Set<int32_t>(r, 16, packed ? static_cast<int32_t>(grid.size()) : 0);
  Set<int32_t>(r, 20, 1);
  Set<int32_t>(r, 24, 9);
  Set<double>(r, 128, 0);
  Set<double>(r, 136, 0);
  Set<double>(r, 144, w * 10.0);
  Set<double>(r, 152, h * 10.0);
  Set<double>(r, 160, 1.0);
  Set<double>(r, 168, 10.0);
  r[176] = static_cast<char>(kei);
  r[177] = static_cast<char>(utm);
  // The title field starts at 208 and runs to the record's end, and the zeros around the text
  // close it. A test title has to be shorter than 128 bytes.
  std::memcpy(r.data() + 208, title, std::strlen(title));
  return r + grid;
}

// The declared number of stops and the number written are separate, so that a record can be made
// to disagree with its contents.
std::string ColorRecord(int declared, int present) {
  std::string r(320, '\0');
  Set<int32_t>(r, 0, 320);
  Set<int32_t>(r, 4, declared);
  Set<uint32_t>(r, 16, 0xABCDEF);
  Set<double>(r, 32, 12.0);
  std::string entries;
  for (int i = 0; i < present; ++i) {
    __HCOLORMAP e = HColorMapEntry(0x0000FF, i);
    entries.append(reinterpret_cast<const char*>(&e), sizeof e);
  }
  return r + entries;
}

// A form-500 image: header, directory, title, table, colour maps, meshes.
std::string Form500(const std::vector<std::string>& meshes, const std::string& colourSection, int colourCount,
                    int places = -1) {
  // The offsets below count on a header of 496 bytes, followed by the 512-byte directory.
  std::string out = LegacyHeaderBytes(5);
  std::string dir(512, '\0');
  const std::string title = "Old hills";
  const int32_t titleAt = 496 + 512;
  const int32_t tableAt = titleAt + static_cast<int32_t>(title.size());
  // More places than meshes can be asked for. Those left over get offset 0, as an empty string in
  // the list does.
  const int32_t n = places < 0 ? static_cast<int32_t>(meshes.size()) : places;
  const int32_t colourAt = tableAt + n * 4;
  int32_t meshAt = colourAt + static_cast<int32_t>(colourSection.size());
  std::string table;
  std::string body;
  for (int32_t i = 0; i < n; ++i) {
    if (i < static_cast<int32_t>(meshes.size()) && !meshes[static_cast<size_t>(i)].empty()) {
      // Offsets are 32-bit and count from the start of the image. meshAt moves on by the full
      // length of each mesh, in step with body.
      table += Le32(meshAt);
      body += meshes[static_cast<size_t>(i)];
      meshAt += static_cast<int32_t>(meshes[static_cast<size_t>(i)].size());
    } else {
      table += Le32(0);
    }
  }
  Set<int32_t>(dir, 0, 512);
  Set<int32_t>(dir, 4, n);
  Set<int32_t>(dir, 8, 0);
  dir[12] = 0;
  dir[13] = 1;
  Set<int32_t>(dir, 256, static_cast<int32_t>(title.size()));
  Set<int32_t>(dir, 260, titleAt);
  Set<int32_t>(dir, 268, tableAt);
  Set<int32_t>(dir, 272, colourCount);
  Set<int32_t>(dir, 276, colourSection.empty() ? 0 : colourAt);
  // The parts must be joined in the order in which their offsets were worked out above.
  return out + dir + title + table + colourSection + body;
}

TEST(KvtHMeshMgrLegacy, Form500) {
  const std::vector<int32_t> cells = {1, 2, 3, 4, 5, 6};
  // Slot 300 is a slot number alone; a record declaring 300 stops is read
  // with 256 and the rest passed over, so the next record is found.
  const std::string colours = Le32(300) + Le32(0) + ColorRecord(300, 300) + Le32(2) + ColorRecord(3, 3);
  const std::string image =
      Form500({Mesh5(3, 2, cells, true, 0, 0, "west"), "", Mesh5(3, 2, cells, false, 0, 53, "east")}, colours, 3);
  KvtHMeshMgr project;
  StepLog log;
  ASSERT_EQ(ReadImage(project, image, &log), 0);
  EXPECT_EQ(project.GetFormatVersion(), 500);
  EXPECT_EQ(project.GetTitle(), u"Old hills");
  ASSERT_EQ(project.GetMeshCount(), 2);
  EXPECT_EQ(project.GetMesh(0)->GetTitle(), u"west");
  // West has 0 in both zone bytes and reads as kei 9, while east's UTM zone 53 leaves its kei at
  // 0.
  EXPECT_EQ(project.GetMesh(0)->GetKei(), 9);
  EXPECT_EQ(project.GetMesh(1)->GetKei(), 0);
  EXPECT_EQ(project.GetMesh(1)->GetUtmZone(), 53);
  EXPECT_EQ(project.GetMesh(0)->Cell(2, 1), 6);
  EXPECT_EQ(project.GetDisplay(), 0);
  // The empty middle place is reported as a step too.
  EXPECT_EQ(log.steps.size(), 3u);
  ASSERT_NE(project.PeekColorMap(0), nullptr);
  EXPECT_EQ(project.PeekColorMap(0)->GetEntryCount(), 256);
  EXPECT_EQ(project.PeekColorMap(0)->ColorSea, 0xABCDEFu);
  ASSERT_NE(project.PeekColorMap(2), nullptr);
  // Found only if the 44 stops beyond the 256 that were kept have been passed over.
  EXPECT_EQ(project.PeekColorMap(2)->GetEntryCount(), 3);
  EXPECT_EQ(project.PeekColorMap(2)->LightAzimuth, 12.0);
  // A record whose size field is wrong gives its slot a default map and ends
  // the colour-map block: where the next record starts is not known.
  std::string broken = ColorRecord(0, 0);
  Set<int32_t>(broken, 0, 0);
  const std::string cut = Le32(1) + broken + Le32(2) + ColorRecord(3, 3);
  KvtHMeshMgr ended;
  ASSERT_EQ(ReadImage(ended, Form500({Mesh5(3, 2, cells, false, 0, 0, "one")}, cut, 2)), 0);
  ASSERT_NE(ended.PeekColorMap(1), nullptr);
  // The broken record carries 0xABCDEF, so a default sea colour shows that nothing of it was
  // taken.
  EXPECT_EQ(ended.PeekColorMap(1)->ColorSea, HColorMap().ColorSea);
  EXPECT_EQ(ended.PeekColorMap(2), nullptr);
}

// A mesh that cannot be read is dropped by itself. The project fails with 1003 when no mesh is
// left.
TEST(KvtHMeshMgrLegacy, Form500Failures) {
  const std::vector<int32_t> cells = {1, 2, 3, 4};
  std::string shortGrid = Mesh5(2, 2, cells, true, 0, 0, "cut");
  // The packed grid gives 16 bytes, while 3 x 2 cells need 24.
  Set<int32_t>(shortGrid, 4, 3);  // the grid inflates to fewer bytes than 3 x 2 x 4
  KvtHMeshMgr one;
  ASSERT_EQ(ReadImage(one, Form500({shortGrid, Mesh5(2, 2, cells, false, 0, 0, "good")}, "", 0)), 0);
  EXPECT_EQ(one.GetMeshCount(), 1);
  EXPECT_EQ(one.GetMesh(0)->GetTitle(), u"good");
  KvtHMeshMgr empty;
  StepLog log;
  EXPECT_EQ(ReadImage(empty, Form500({}, "", 0, 4), &log), 1003);
  EXPECT_EQ(log.steps.size(), 4u);
  // The title is already set when the read fails for want of meshes.
  EXPECT_EQ(empty.GetTitle(), u"Old hills");
  std::string huge = Mesh5(2, 2, cells, false, 0, 0, "huge");
  // The two sides give 2^36 cells. In 32 bits that product would wrap to 0, so a size check made
  // there would pass.
  Set<int32_t>(huge, 4, 0x40000);
  Set<int32_t>(huge, 8, 0x40000);
  KvtHMeshMgr none;
  EXPECT_EQ(ReadImage(none, Form500({huge}, "", 0)), 1003);
  // A packed grid naming far more cells than its few stream bytes can give
  // is passed over before its cells are allocated; the next mesh loads.
  std::string bomb = Mesh5(2, 2, cells, true, 0, 0, "bomb");
  // Here the count does fit: 2^28 cells, or 1 GiB of heights, claimed by a stream made from 16
  // bytes.
  Set<int32_t>(bomb, 4, 0x4000);
  Set<int32_t>(bomb, 8, 0x4000);
  KvtHMeshMgr after;
  ASSERT_EQ(ReadImage(after, Form500({bomb, Mesh5(2, 2, cells, false, 0, 0, "good")}, "", 0)), 0);
  ASSERT_EQ(after.GetMeshCount(), 1);
  EXPECT_EQ(after.GetMesh(0)->GetTitle(), u"good");
}

// A form-600 image: version-6 header, directory, table, sections, meshes.
std::string Form600(int kind, bool withMerged, int coordLength) {
  // The header is written by its own class and measured, so the offsets below follow its real
  // length.
  HxMemFile file;
  ObjectFileHeaderV6 header(kind);
  header.Write(&file);
  const std::string head = Bytes(file);
  const int64_t P = 0;
  std::string dir(528, '\0');
  Set<int32_t>(dir, 0, 528);
  Set<int32_t>(dir, 4, 2);
  Set<int32_t>(dir, 8, 1);
  dir[13] = 1;
  dir[12] = 1;
  dir[14] = 1;
  Set<int32_t>(dir, 16, 30);
  Set<int32_t>(dir, 20, 0x010203);
  // Builds a mesh of 2 x 2 cells: a 280-byte record, the title with its length, then the plain
  // cells.
  auto mesh6 = [](const std::vector<int32_t>& cells, const char* title) {
    std::string r(280, '\0');
    Set<int32_t>(r, 0, 280);
    Set<int32_t>(r, 4, 2);
    Set<int32_t>(r, 8, 2);
    Set<int32_t>(r, 12, 1);
    Set<double>(r, 144, 20.0);
    Set<double>(r, 152, 20.0);
    Set<double>(r, 160, 1.0);
    Set<double>(r, 168, 10.0);
    std::string t = Le32(static_cast<int32_t>(std::strlen(title)));
    // A zero byte after each character makes two-byte text, which is right for the plain ASCII
    // titles used here.
    for (const char* c = title; *c; ++c) t += std::string{*c, '\0'};
    _FILEPTR_S te{static_cast<int32_t>(t.size()), static_cast<int32_t>(std::strlen(title)), 280};
    // Offsets in a mesh count from its own start, unlike those of the project's directory.
    _FILEPTR_S ge{16, 4, static_cast<int64_t>(280 + t.size())};
    // The entries sit at the odd offsets 211 and 227, so they are copied as bytes and not assigned
    // through a pointer.
    std::memcpy(r.data() + 211, &te, 16);
    std::memcpy(r.data() + 227, &ge, 16);
    return r + t + std::string(reinterpret_cast<const char*>(cells.data()), 16);
  };
  const std::string a = mesh6({1, 2, 3, 4}, "first"), b = mesh6({5, 6, 7, 8}, "second"),
                    m = mesh6({9, 9, 9, 9}, "merged");
  const int64_t tableAt = static_cast<int64_t>(head.size()) + 528;
  int64_t at = tableAt + 32;
  // The explicit length of 6 keeps the zero bytes, at the first of which a plain literal would
  // end.
  std::string title = Le32(3) + std::string("o\0l\0d\0", 6);
  // Sets one 16-byte entry of length, count and offset and moves on, so the calls must come in
  // file order here as well.
  auto section = [&](int i, int32_t length, int32_t count) {
    _FILEPTR_S e{length, count, at - P};
    std::memcpy(dir.data() + 272 + i * 16, &e, 16);
    at += length;
  };
  section(0, static_cast<int32_t>(title.size()), 3);
  _COORDINFO block{};
  block.CoordType = 1;
  block.Epsilon = 1e-6;
  std::string coord(reinterpret_cast<const char*>(&block), sizeof block);
  // Cuts or pads the block, which gives the reader a length other than the structure's.
  coord.resize(static_cast<size_t>(coordLength), '\0');
  section(4, coordLength, 1);
  if (withMerged) section(5, static_cast<int32_t>(m.size()), 1);
  std::string table(32, '\0');
  // By now the running offset is past all sections, which is where the first mesh starts.
  _FILEPTR_S ea{static_cast<int32_t>(a.size()), 1, at};
  _FILEPTR_S eb{static_cast<int32_t>(b.size()), 1, at + static_cast<int64_t>(a.size())};
  std::memcpy(table.data(), &ea, 16);
  std::memcpy(table.data() + 16, &eb, 16);
  return head + dir + table + title + coord + (withMerged ? m : "") + a + b;
}

TEST(KvtHMeshMgrLegacy, Form600) {
  KvtHMeshMgr project;
  ASSERT_EQ(ReadImage(project, Form600(5, true, 692)), 0);
  EXPECT_EQ(project.GetFormatVersion(), 600);
  EXPECT_EQ(project.GetTitle(), u"old");
  ASSERT_EQ(project.GetMeshCount(), 2);
  EXPECT_EQ(project.GetMesh(1)->GetTitle(), u"second");
  EXPECT_EQ(project.GetMesh(1)->Cell(1, 1), 8);
  // The merged mesh has its own directory entry and does not count among the two of the table.
  ASSERT_NE(project.GetMergedMesh(), nullptr);
  EXPECT_EQ(project.GetMergedMesh()->GetTitle(), u"merged");
  EXPECT_EQ(project.GetAlpha(), 30);
  EXPECT_EQ(project.GetTransparentMode(), 1);
  EXPECT_EQ(project.GetTransparentColor(), 0x010203u);
  KvtHMeshMgr noMerged;
  ASSERT_EQ(ReadImage(noMerged, Form600(5, false, 600)), 0);  // a coordinate block not of 692 bytes is passed over
  EXPECT_EQ(noMerged.GetMergedMesh(), nullptr);
  KvtHMeshMgr other;
  EXPECT_EQ(ReadImage(other, Form600(3, false, 692)), 1002);  // another kind falls through to form 500
}

}  // namespace
