// The block forms of pictures: round trips of every kind, held against
// referenced content, the older forms and the damaged blocks a reader meets.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "db/KvtDb.h"
#include "doc/KvtMetafile.h"
#include "image/KvtImage.h"
#include "print/KvtPicture.h"
#include "print/KvtPictureBlock.h"
#include "print/KvtPictureFiles.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "style/RenderParams.h"
#include "tests/print/PictureTestUtil.h"
#include "tests/util/HxTestDir.h"

namespace {

using namespace picture_test;

// Offsets of the current header.
constexpr size_t kEntries = 756;
// Each entry takes 24 bytes from byte 756 on, so entry 2 starts at 756 + 48 = 804.
size_t EntryAt(int n) { return kEntries + 24 * static_cast<size_t>(n); }

// Copies the entry out with memcpy, since a byte vector promises no alignment for the structure.
// Nothing checks the length here: the block must hold the whole entry.
_FILEPTR EntryOf(const std::vector<uint8_t>& block, int n) {
  _FILEPTR e{};
  std::memcpy(&e, block.data() + EntryAt(n), sizeof e);
  return e;
}

// Hands the picture back even when the read failed, so a test that cares about success has to pass
// result. base is the path of a project file; paths stored in the block are judged against its
// folder.
std::unique_ptr<KvtPicture> ReadBack(const std::vector<uint8_t>& block, int* error = nullptr,
                                     const std::u16string& base = u"", int* result = nullptr) {
  // This file ends with the call. What a test sees in the returned picture afterwards was taken
  // during the read or is loaded from a path later.
  ByteFile in(block);
  auto p = std::make_unique<KvtPicture>();
  int e = 0;
  const int ok = p->ReadBlock(in.file.get(), error ? error : &e, nullptr, base);
  if (result) *result = ok;
  return p;
}

// A project with one empty layer (a project without a layer does not read).
std::unique_ptr<KvtBase> ProjectWithLayer() {
  auto project = std::make_unique<KvtMgr>(nullptr, 1);
  auto* layer = new KvtLayer;
  layer->SetCoordType(1);
  // 1000 wide and 800 high, far from the 5 by 5 view that ProjectWithoutViewEntryGetsTheWholeArea
  // sets, so the two cannot be mistaken for each other.
  layer->SetRotRect(HxRotRect(500, 400, 1000, 800));
  project->AddLayer(layer);
  return project;
}

// Sets values that ExpectCommon checks one by one, so the two change together. They are chosen
// away from a new picture's values (status 2 against 1, alpha 99 against 128, legend flags 1
// against 3); a setting lost on the way then shows instead of matching by chance.
void FillCommon(KvtPicture& p) {
  p.SetLevel(2);
  p.SetDrawOrder(7);
  p.SetStatus(2);
  p.SetTransparent(1);
  p.SetTransparentEx(0x33);
  p.SetImageColor(0x010203);
  p.SetTpColor(0x0A0B0C);
  p.SetAngle(0.125);
  p.SetBitMask(0x5A);
  p.SetAlphaFlag(1);
  p.SetAlpha(99);
  p.SetNoGdiPlus(1);
  p.SetMemFixMode(2);
  p.SetLegendFlags(1);
  p.SetClearBackground(1);
  p.SetSuspendRotation(1);
  ScaleDispControl range;
  range.Ctrl = 1;
  range.MinDenomi = 100000;
  range.MaxDenomi = 1000;
  p.SetScaleDispControl(range);
  p.ColorBlock().BitMaskC = 3;
  p.ColorBlock().Colors[7] = 0x445566;
}

// Used after a full read, after ReadBlockInfo and after Duplicate, so only settings that all three
// carry belong here. The checks are EXPECTs, which lets one run report every setting that was
// lost.
void ExpectCommon(const KvtPicture& p) {
  EXPECT_EQ(p.GetLevel(), 2);
  EXPECT_EQ(p.GetDrawOrder(), 7);
  EXPECT_EQ(p.GetStatus(), 2);
  EXPECT_EQ(p.GetTransparent(), 1);
  EXPECT_EQ(p.GetTransparentEx(), 0x33u);
  EXPECT_EQ(p.GetImageColor(), 0x010203u);
  EXPECT_EQ(p.GetTpColor(), 0x0A0B0Cu);
  EXPECT_DOUBLE_EQ(p.GetAngle(), 0.125);
  EXPECT_EQ(p.GetBitMask(), 0x5A);
  EXPECT_EQ(p.IsAlphaOn(), 1);
  EXPECT_EQ(p.GetAlpha(), 99);
  EXPECT_EQ(p.GetNoGdiPlus(), 1);
  EXPECT_EQ(p.GetMemFixMode(), 2);
  EXPECT_EQ(p.GetLegendFlags(), 1);
  EXPECT_EQ(p.GetClearBackground(), 1);
  EXPECT_EQ(p.GetSuspendRotation(), 1);
  EXPECT_EQ(p.GetScaleDispControl().Ctrl, 1);
  EXPECT_FLOAT_EQ(p.GetScaleDispControl().MinDenomi, 100000.f);
  EXPECT_EQ(p.GetColorBlock()->BitMaskC, 3);
  EXPECT_EQ(p.GetColorBlock()->Colors[7], 0x445566);
}

// Each kind goes through the same steps: build, fill, write, read, compare. What is particular to
// a kind is checked by the branches at the end of the loop.
TEST(KvtPictureBlock, RoundTripOfEveryKind) {
  struct Kind {
    int type;
    std::function<void(KvtPicture&)> make;
  };
  const Kind kinds[] = {
      {kPicImage, [](KvtPicture& p) { p.SetImage(SmallImage(5, 4), kPicReleaseOld); }},
      {kPicPalette, [](KvtPicture& p) { p.SetRenderParams(std::make_unique<RenderParams>(), kPicReleaseOld); }},
      {kPicScaleBar, [](KvtPicture& p) { p.SetKind(kPicScaleBar, kPicReleaseOld); }},
      {kPicCompass, [](KvtPicture& p) { p.SetKind(kPicCompass, kPicReleaseOld); }},
      {kPicPaletteSlave,
       [](KvtPicture& p) {
         p.SetKind(kPicPaletteSlave, kPicReleaseOld);
         p.SetPaletteSourceRef(u"\\\\Other\\Pal");
       }},
      {kPicProject,
       [](KvtPicture& p) {
         // The view is set after the project is attached, so attaching cannot overwrite it.
         p.SetProject(ProjectWithLayer(), kPicReleaseOld);
         p.SetViewRect(HxRotRect(10, 20, 300, 400));
       }},
      {kPicDb, [](KvtPicture& p) { p.SetDb(std::make_unique<KvtDb>(), kPicReleaseOld); }},
      {kPicDb2,
       [](KvtPicture& p) {
         // Only the reference text is given and no table exists. A picture of this kind must
         // survive the round trip without one.
         p.SetKind(kPicDb2, kPicReleaseOld);
         p.SetDb2Ref(u"Layers\\Roads\\Attr");
       }},
      {kPicViewport,
       [](KvtPicture& p) {
         p.SetVectorViewport(0, 4);
         HxRotRect r(1, 2, 3, 4);
         r.angle = 0.5;
         p.SetViewportParams(6, 2.5, &r);
       }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.type);
    KvtPicture p;
    // The content comes first because attaching it can replace the picture's title and frame
    // settings. Filled in the other order, the common values could be lost before anything is
    // written.
    k.make(p);
    FillCommon(p);
    p.SetTitle(u"Title of the picture");
    const std::vector<uint8_t> block = BlockOf(p);
    // An ASSERT, because the checks below index into the header and would run past a shorter
    // block. The header's first integer holds its own size, 1268; the older forms further down
    // start with 1140, 740 or 96 in the same place.
    ASSERT_GE(block.size(), 1268u);
    EXPECT_EQ(IntAt(block, 0), 1268);
    int error = -1;
    int ok = 0;
    std::unique_ptr<KvtPicture> back = ReadBack(block, &error, u"", &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(back->GetType(), k.type);
    EXPECT_EQ(back->GetTitle(), p.GetTitle());
    ExpectCommon(*back);
    // Palette slaves, DB2 pictures and viewports keep only a reference or parameters, so for them
    // a null content is the right result.
    EXPECT_EQ(back->GetContent() != nullptr, KvtPicture::IsContentKind(k.type));
    if (KvtPicture::IsContentKind(k.type)) {
      const _FILEPTR held = EntryOf(block, kPicEntryContent);
      // In the content entry, count holds the picture's kind rather than a number of items; the
      // size in bytes is in length.
      EXPECT_EQ(held.count, k.type);
      EXPECT_GT(held.length, 0);
    }
    if (k.type == kPicProject) {
      EXPECT_DOUBLE_EQ(back->GetViewRect().height, 400);
    }
    if (k.type == kPicDb2) {
      EXPECT_EQ(back->GetDb2Ref(), u"Layers\\Roads\\Attr");
    }
    if (k.type == kPicPaletteSlave) {
      EXPECT_EQ(back->GetPaletteSourceRef(), u"\\\\Other\\Pal");
    }
    if (k.type == kPicViewport) {
      EXPECT_EQ(back->GetViewportArg(), 4);
      EXPECT_EQ(back->GetViewportMode(), 6);
      EXPECT_DOUBLE_EQ(back->GetViewportValue(), 2.5);
      EXPECT_DOUBLE_EQ(back->GetViewportRect().angle, 0.5);
    }
    // Kinds without content write back the very same bytes.
    if (!KvtPicture::IsContentKind(k.type)) {
      // Comparing whole blocks also covers header fields and items that no check above names. It
      // requires that nothing in the block changes from one write to the next, such as the
      // picture's ID.
      EXPECT_EQ(BlockOf(*back), block);
    }
  }
}

namespace {
// A table picture whose options all differ from a new picture's.
void SetTableOptions(KvtPicture& p) {
  p.SetKind(kPicDb2, kPicReleaseOld);
  p.SetDb2Ref(u"T");
  p.SetSizeFix(1);
  p.SetTextColor(0x112233);
  p.SetFrame(1);
  p.SetFrameColor(0x0000FF);
  p.SetFrameWidth(0.7f);
  p.SetLine(1);
  p.SetLineWidth(0.3f);
  p.SetFill(1);
  // The top byte is 0x40 where a new picture has 0x80, so a read that kept only the three colour
  // bytes would be noticed.
  p.SetFillColor(0x40102030);
  p.SetFieldName(1);
  p.SetSelectedRec(1);
}
}  // namespace

TEST(KvtPictureBlock, TableOptionsComeBack) {
  KvtPicture p;
  SetTableOptions(p);
  std::unique_ptr<KvtPicture> back = ReadBack(BlockOf(p));
  EXPECT_EQ(back->GetSizeFix(), 1);
  EXPECT_EQ(back->GetTextColor(), 0x112233u);
  EXPECT_FLOAT_EQ(back->GetFrameWidth(), 0.7f);
  EXPECT_FLOAT_EQ(back->GetLineWidth(), 0.3f);
  EXPECT_EQ(back->GetFillColor(), 0x40102030u);
  EXPECT_EQ(back->GetFieldName(), 1);
  EXPECT_EQ(back->GetSelectedRec(), 1);
}

// Writes one picture twice, first without and then with a path name. The path name decides which
// of the two entries is filled.
TEST(KvtPictureBlock, ReferencedContentWritesThePathInstead) {
  HxTestDir dir;
  KvtPicture p;
  p.SetImage(SmallImage(6, 5), kPicReleaseOld);
  // Held: entry 2, no entry 1.
  std::vector<uint8_t> held = BlockOf(p);
  EXPECT_EQ(EntryOf(held, kPicEntryPath).count, 0);
  EXPECT_EQ(EntryOf(held, kPicEntryContent).count, kPicImage);

  const std::u16string file = dir.WPath("pic.bmp");
  // The file has to be on disk before the block is read back, because GetImage below loads the
  // picture from it.
  ASSERT_TRUE(p.Save(file));
  p.SetPathName(file);
  std::vector<uint8_t> referenced = BlockOf(p);
  EXPECT_GT(EntryOf(referenced, kPicEntryPath).count, 0);
  EXPECT_EQ(EntryOf(referenced, kPicEntryContent).length, 0);

  // Read against the folder of a project beside the picture: the content
  // loads on first use and keeps the picture's frame and title.
  int ok = 0;
  // No project.kvt is ever created. Only the folder part of the base path matters.
  std::unique_ptr<KvtPicture> back = ReadBack(referenced, nullptr, dir.WPath("project.kvt"), &ok);
  EXPECT_EQ(ok, 1);
  // GetContent merely reports what is held, while GetImage loads. This check therefore has to come
  // before the first GetImage.
  EXPECT_EQ(back->GetContent(), nullptr);
  EXPECT_EQ(back->GetPathNameRaw(), file);
  const std::u16string title = back->GetTitle();
  ASSERT_NE(back->GetImage(), nullptr);
  EXPECT_EQ(back->GetTitle(), title);
  EXPECT_EQ(back->GetImage()->GetWidth(), 6);
}

// The deferred read takes the settings and the stored path as they stand,
// skips a held content, marks the picture for its later load and succeeds.
TEST(KvtPictureBlock, ReadBlockInfoTakesSettingsButNoContent) {
  KvtPicture held;
  held.SetImage(SmallImage(6, 5), kPicReleaseOld);
  held.SetTitle(u"held");
  FillCommon(held);
  const std::vector<uint8_t> block = BlockOf(held);
  ByteFile in(block);
  KvtPicture info;
  EXPECT_EQ(info.ReadBlockInfo(in.file.get()), 1);
  EXPECT_EQ(info.GetType(), kPicImage);
  EXPECT_EQ(info.GetContent(), nullptr);
  EXPECT_EQ(info.GetTitle(), u"held");
  // The mark is an integer key of the picture. The default of 0 would come back if the read had
  // not set it.
  EXPECT_EQ(info.GetKeyInt(u"@ReadInfo", 0), 1);
  ExpectCommon(info);

  // A referenced content's path is kept as stored: neither resolved nor loaded.
  KvtPicture referenced;
  referenced.SetKind(kPicImage, kPicReleaseOld);
  // No such file is made and ReadBlockInfo gets no base path, so an attempt to resolve or load it
  // could not give the stored text back.
  referenced.SetPathName(u"sub/none.png");
  const std::vector<uint8_t> named = BlockOf(referenced);
  ASSERT_GT(EntryOf(named, kPicEntryPath).count, 0);
  ByteFile again(named);
  KvtPicture path;
  EXPECT_EQ(path.ReadBlockInfo(again.file.get()), 1);
  EXPECT_EQ(path.GetContent(), nullptr);
  EXPECT_EQ(path.GetPathNameRaw(), u"sub/none.png");
}

TEST(KvtPictureBlock, PathsOutsideTheProjectFolderAreRefused) {
  HxTestDir dir;
  KvtPicture p;
  p.SetKind(kPicImage, kPicReleaseOld);
  // One path climbs out of the folder, one is absolute and one has a scheme that is not accepted.
  // Being absolute is not the reason for refusal: ReferencedContentWritesThePathInstead stores an
  // absolute path inside the project's folder, and that one is taken.
  for (const char16_t* stored : {u"../../etc/passwd", u"/etc/passwd", u"ftp://host/x.png"}) {
    SCOPED_TRACE(HxUtf8FromU16(stored));
    // The qualified call runs the base class's version directly, so the text gets into the block
    // whatever KvtPicture itself does with a path name.
    p.KvtBase::SetPathName(stored);
    int ok = 1;
    int error = -1;
    std::unique_ptr<KvtPicture> back = ReadBack(BlockOf(p), &error, dir.WPath("project.kvt"), &ok);
    EXPECT_TRUE(back->GetPathNameRaw().empty());
    EXPECT_EQ(ok, 0);  // an image picture without path and content
  }
  // A web address has no place in the folder and comes back unchanged.
  EXPECT_EQ(KvtPictureResolvePath(u"https://example.org/x.png", dir.WPath("p.kvt")), u"https://example.org/x.png");
  // A link inside the project's folder that leads out is refused; a plain file there is taken.
  HxTestDir outside;
  outside.Write("secret.png", "x");
  std::filesystem::create_directories(dir.Path("pics"));
  dir.Write("pics/plain.png", "x");
  // The link's own name lies inside the folder and only its target is outside. Comparing path
  // texts would accept it, so the check has to follow links.
  std::filesystem::create_symlink(outside.Path("secret.png"), dir.Path("pics/out.png"));
  EXPECT_EQ(KvtPictureResolvePath(u"pics/out.png", dir.WPath("p.kvt")), u"");
  EXPECT_NE(KvtPictureResolvePath(u"pics/plain.png", dir.WPath("p.kvt")), u"");
}

TEST(KvtPictureBlock, ShortCurrentHeaderFallsBackWithError1002) {
  KvtPicture p;
  p.SetKind(kPicScaleBar, kPicReleaseOld);
  std::vector<uint8_t> block = BlockOf(p);
  // One byte less than the header needs, while the size field inside still says 1268.
  block.resize(1267);
  int error = 0;
  int ok = 1;
  ReadBack(block, &error, u"", &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(error, 1002);
  // Any length, any cut: never more than a refusal.
  const std::vector<uint8_t> whole = BlockOf(p);
  // Cuts at 0, 97, 194 and so on. As 97 shares no factor with 4 or 24, the cuts fall at changing
  // places within fields and entries. No result is checked; the loop passes when every read
  // returns.
  for (size_t cut = 0; cut < whole.size(); cut += 97) {
    std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
    ReadBack(part);
  }
}

TEST(KvtPictureBlock, PaletteSourceEntryMakesAPaletteSlave) {
  KvtPicture p;
  p.SetKind(kPicPaletteSlave, kPicReleaseOld);
  p.SetPaletteSourceRef(u"\\\\P\\T");
  std::vector<uint8_t> block = BlockOf(p);
  // Byte 4 holds the type. It now says palette, but the entry with the source reference is still
  // there, and the entry outweighs the type.
  PutInt(block, 4, kPicPalette);
  std::unique_ptr<KvtPicture> back = ReadBack(block);
  EXPECT_EQ(back->GetType(), kPicPaletteSlave);
}

// A table picture whose block has no table options item keeps the option
// values of a new picture.
TEST(KvtPictureBlock, TableWithoutOptionsEntryKeepsNewPictureOptions) {
  KvtPicture p;
  SetTableOptions(p);
  std::vector<uint8_t> block = BlockOf(p);
  // An entry of zeros counts as absent. The options themselves stay in the block, but nothing
  // points to them any more.
  std::memset(block.data() + EntryAt(kPicEntryTableOptions), 0, 24);
  std::unique_ptr<KvtPicture> back = ReadBack(block);
  ASSERT_NE(back, nullptr);
  // Compared with a real new picture instead of fixed numbers, because some of its values come
  // from the settings file and may differ between machines.
  const KvtPicture fresh;
  EXPECT_EQ(back->GetType(), kPicDb2);
  EXPECT_EQ(back->GetSizeFix(), fresh.GetSizeFix());
  EXPECT_EQ(back->GetTextColor(), fresh.GetTextColor());
  EXPECT_FLOAT_EQ(back->GetFrameWidth(), fresh.GetFrameWidth());
  EXPECT_EQ(back->GetFillColor(), fresh.GetFillColor());
  EXPECT_EQ(back->GetFieldName(), fresh.GetFieldName());
  EXPECT_EQ(std::memcmp(&back->GetFont(), &fresh.GetFont(), sizeof(LOGFONTW)), 0);
}

TEST(KvtPictureBlock, ProjectWithoutViewEntryGetsTheWholeArea) {
  KvtPicture p;
  p.SetProject(ProjectWithLayer(), kPicReleaseOld);
  // A view of 5 by 5 that must not come back. With its entry cleared below, the read has to work
  // out the view from the project's contents.
  p.SetViewRect(HxRotRect(1, 1, 5, 5));
  std::vector<uint8_t> block = BlockOf(p);
  std::memset(block.data() + EntryAt(kPicEntryProjectView), 0, 24);
  std::unique_ptr<KvtPicture> back = ReadBack(block);
  ASSERT_NE(back->GetContent(), nullptr);
  HxRotRect area;
  // The cast holds because the block was written from a KvtMgr and the ASSERT above has ruled out
  // null.
  static_cast<KvtMgr*>(back->GetContent())->GetAllArea(area);
  EXPECT_DOUBLE_EQ(back->GetViewRect().width, area.width);
  EXPECT_DOUBLE_EQ(back->GetViewRect().height, area.height);
}

TEST(KvtPictureBlock, FixedItemsOfAnotherSizeAreSkipped) {
  KvtPicture p;
  p.SetKind(kPicDb2, kPicReleaseOld);
  p.SetDb2Ref(u"T");
  // Differs from the 0.5 of a new picture, so 0.5 after the read proves that the item was not
  // used.
  p.SetFrameWidth(2.0f);
  std::vector<uint8_t> block = BlockOf(p);
  const _FILEPTR options = EntryOf(block, kPicEntryTableOptions);
  PutInt(block, static_cast<size_t>(options.offset), 200);  // the item's own size is wrong
  std::unique_ptr<KvtPicture> back = ReadBack(block);
  EXPECT_FLOAT_EQ(back->GetFrameWidth(), 0.5f);
  // An entry that points past the end is skipped too.
  _FILEPTR far = options;
  // 1 << 30 is 1073741824, far past the end of the block but still positive as a 32-bit integer,
  // so a test for negative offsets alone would not catch it.
  far.offset = 1 << 30;
  std::memcpy(block.data() + EntryAt(kPicEntryTableOptions), &far, sizeof far);
  back = ReadBack(block);
  EXPECT_FLOAT_EQ(back->GetFrameWidth(), 0.5f);
}

// A caller cannot rely on the error code alone: an image picture with neither path nor content
// makes ReadBlock return 0 and leaves the code at 0. The scale bar, equally without content, reads
// well because its kind needs none.
TEST(KvtPictureBlock, EmptyImageBlockReadsAsFailureWithoutErrorCode) {
  KvtPicture image;
  image.SetKind(kPicImage, kPicReleaseOld);
  int error = 0;
  int ok = 1;
  ReadBack(BlockOf(image), &error, u"", &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(error, 0);
  KvtPicture bar;
  bar.SetKind(kPicScaleBar, kPicReleaseOld);
  ReadBack(BlockOf(bar), &error, u"", &ok);
  EXPECT_EQ(ok, 1);
}

TEST(KvtPictureBlock, Form1140KeepsNewPictureDrawOrderAndLegendFlags) {
  std::vector<uint8_t> block(1140, 0);
  PictureHead1140 head{};
  head.Head.Size = 1140;
  head.Head.Type = kPicCompass;
  head.Head.Level = 1;
  // The stored 9 must not come through, and neither must the LegendFlags of 0 below: the picture
  // keeps a new one's 0 and 3. Level and alpha of the same header are taken as stored.
  head.Head.DrawOrder = 9;
  head.Head.Status = 1;
  head.Head.LegendFlags = 0;
  head.Head.Alpha = 10;
  GetDefaultCoordInfo(head.Coord);
  std::memcpy(block.data(), &head, sizeof head);
  // Starts at -1, so the 0 expected below shows that a successful read sets the code itself.
  int error = -1;
  int ok = 0;
  std::unique_ptr<KvtPicture> back = ReadBack(block, &error, u"", &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(back->GetType(), kPicCompass);
  EXPECT_EQ(back->GetLevel(), 1);
  EXPECT_EQ(back->GetDrawOrder(), 0);
  EXPECT_EQ(back->GetLegendFlags(), 3);
  EXPECT_EQ(back->GetAlpha(), 10);
  // The version is derived from the form that was read: 600 for the 1140-byte header, 500 for 740
  // and 400 for 96.
  EXPECT_EQ(back->GetFormatVersion(), 600);
}

TEST(KvtPictureBlock, Form96ScaleBarTakesTitleAndFrame) {
  // A 96-byte header followed by the scale bar's record of 932 bytes. The title sits at byte 420
  // of the record, which is byte 516 of the block.
  std::vector<uint8_t> block(96 + 932, 0);
  PutInt(block, 0, 96);
  PutInt(block, 4, kPicScaleBar);
  PutInt(block, 8, 3);   // level
  PutInt(block, 12, 1);  // status
  const char title[] = "Bar";
  std::memcpy(block.data() + 96 + 420, title, sizeof title);
  int ok = 0;
  std::unique_ptr<KvtPicture> back = ReadBack(block, nullptr, u"", &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(back->GetType(), kPicScaleBar);
  EXPECT_EQ(back->GetLevel(), 3);
  EXPECT_EQ(back->GetTitle(), u"Bar");
  EXPECT_EQ(back->GetFormatVersion(), 400);
  // A title that fills the whole record ends at the record's end.
  std::memset(block.data() + 96 + 420, 'x', 512);
  back = ReadBack(block, nullptr, u"", &ok);
  // 420 + 512 = 932, so the title runs to the record's last byte with no terminating zero. The
  // reader has to stop at 512 by count.
  EXPECT_EQ(back->GetTitle().size(), 512u);
  // A short record is refused.
  block.resize(96 + 100);
  // Only 100 of the record's 932 bytes are left, so the title's position at 420 is not even
  // reached.
  ReadBack(block, nullptr, u"", &ok);
  EXPECT_EQ(ok, 0);
}

TEST(KvtPictureBlock, Form740ReadsTitleAndLegacyTableOptions) {
  std::vector<uint8_t> block(740 + 168 + 8, 0);
  PictureHead740 head{};
  head.Size = 740;
  head.Type = kPicScaleBar;
  head.Status = 1;
  head.Angle = 0.75;
  // Length first, then the offset from the block's start: five bytes at 740 + 168 = 908. The
  // length alone ends the text, as the copy below brings no terminating zero.
  head.Entry[0] = {5, 740 + 168};
  std::memcpy(block.data(), &head, sizeof head);
  std::memcpy(block.data() + 740 + 168, "Scale", 5);
  int ok = 0;
  std::unique_ptr<KvtPicture> back = ReadBack(block, nullptr, u"", &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(back->GetTitle(), u"Scale");
  EXPECT_DOUBLE_EQ(back->GetAngle(), 0.75);
  EXPECT_EQ(back->GetFormatVersion(), 500);
  // A title length beyond the file reads as no title, without asking for the memory (found by fuzzing).
  head.Entry[0] = {0x6A6A6A6A, 740};
  // The length is now about 1.8 billion in a block of 916 bytes. It has to be held against the
  // file's size before any buffer is made, and the rest of the picture must still read.
  std::memcpy(block.data(), &head, sizeof head);
  back = ReadBack(block, nullptr, u"", &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_NE(back->GetTitle(), u"Scale");
}

// The new form is 32 bytes longer (552 - 520), and the room is added somewhere between byte 10 and
// byte 240: byte 10 keeps its place, while 240 moves to 272 and 264 to 296.
TEST(KvtPictureBlock, PaletteWindow520Conversion) {
  uint8_t old[520] = {};
  uint8_t out[552];
  int32_t v = 520;
  std::memcpy(old, &v, 4);
  old[10] = 7;
  int32_t x = 42;
  std::memcpy(old + 240, &x, 4);
  old[264] = 1;
  ConvertPaletteWindow520(old, out);
  int32_t first = 0;
  std::memcpy(&first, out, 4);
  EXPECT_EQ(first, 552);
  EXPECT_EQ(out[10], 7);
  int32_t moved = 0;
  std::memcpy(&moved, out + 272, 4);
  EXPECT_EQ(moved, 42);
  EXPECT_EQ(out[296], 1);
  // A size other than 520 is not converted, and a first integer of 0 in the output tells the
  // caller so. The buffer still holds 552 from the first call, so the 0 has to be written.
  v = 519;
  std::memcpy(old, &v, 4);
  ConvertPaletteWindow520(old, out);
  std::memcpy(&first, out, 4);
  EXPECT_EQ(first, 0);
}

TEST(KvtPictureBlock, DuplicateCopiesSettingsAndContent) {
  KvtPicture p;
  p.SetImage(SmallImage(7, 3), kPicReleaseOld);
  FillCommon(p);
  std::unique_ptr<KvtPicture> copy = p.Duplicate();
  ASSERT_NE(copy, nullptr);
  // Pictures are looked up by ID, so a copy needs one of its own.
  EXPECT_NE(copy->GetId(), p.GetId());
  ExpectCommon(*copy);
  ASSERT_NE(copy->GetImage(), nullptr);
  EXPECT_EQ(copy->GetImage()->GetWidth(), 7);
}

TEST(KvtPictureBlock, WriteErrorIs103) {
  // A file that refuses to grow.
  std::vector<uint8_t> tiny(100);
  // The file works on the 100 bytes of tiny, which must outlive it, and the header alone needs
  // 1268.
  HxMemFile full(tiny.data(), static_cast<unsigned>(tiny.size()), 0, FALSE);
  KvtPicture p;
  p.SetKind(kPicScaleBar, kPicReleaseOld);
  int error = 0;
  EXPECT_EQ(p.WriteBlock(&full, &error, nullptr), 0);
  EXPECT_EQ(error, 103);
}

}  // namespace
