#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <memory>

#include "doc/DocLoadReason.h"
#include "doc/KvtKeyList.h"
#include "elev/KvtHMeshMgr.h"
#include "elev/KvtTin.h"
#include "project/KvtBookmark.h"
#include "project/KvtPrjStore.h"
#include "project/KvtSysEnv.h"
#include "project/KvtPrjTestKit.h"
#include "print/KvtPicture.h"
#include "project/io/ProjectFile.h"
#include "util/HxLog.h"
#include "util/HxWideText.h"

using namespace prjtest;

namespace {

class PrjFile : public PinnedTest {};

// A kept section of `entry`: a member table of `members` entries pointing
// into the section's own bytes, as stored at `offset`.
KvtPrjKeptSection Kept(int entry, int members, int64_t offset) {
  KvtPrjKeptSection s;
  s.nEntry = entry;
  s.nCount = members;
  s.nOffset = offset;
  s.bytes.resize(static_cast<size_t>(members) * 24 + 8 * members, 0x5A);
  for (int i = 0; i < members; ++i) {
    _FILEPTR fp{1, 0, 8, offset + members * 24 + 8 * i};
    std::memcpy(s.bytes.data() + 24 * i, &fp, sizeof fp);
  }
  return s;
}

// The built-in palette gains bytes on its first read and write (the style
// table's own normalisation); a palette read once is stable.
RenderParams* ReadBack(RenderParams& source) {
  HxMemFile file;
  source.WriteBinary(&file, nullptr, nullptr);
  file.SeekToBegin();
  auto* copy = new RenderParams;
  EXPECT_TRUE(copy->ReadBinary(&file, nullptr, nullptr));
  return copy;
}

// A display mode titled `title` with a short draw order.
KvtDispMode* NewMode(const char16_t* title, uint16_t firstCode) {
  auto* mode = new KvtDispMode;
  mode->SetTitle(title);
  mode->SetDrawOrder({{0, 0, firstCode}, {1, 0, 2}, {0, 0, 1001}});
  return mode;
}

// 3 layers in 2 folders (one by path), 2 tables (one by path with 10 bytes
// of view information), key list, memo, a default display mode with
// per-layer records and a draw order, two display modes in the project's
// display-mode folder, a bookmark tree, kept sections of classes this build
// keeps as bytes.
std::unique_ptr<KvtMgr> RichProject(const std::string& dir) {
  auto project = std::make_unique<KvtMgr>(nullptr, 1);
  project->SetTitle(u"Rich");
  project->SetStoredRenderParams(ReadBack(*project->GetRenderParams()));
  KvtLayer* onDisk = NewLayer(u"Rivers");
  Save(*onDisk, dir + "/rivers.nav");
  auto* layers = project->GetLayerFolder();
  layers->Add(NewLayer(u"Roads"));
  layers->AddFolder(u"Water")->Add(onDisk);
  layers->AddFolder(u"Land")->Add(NewLayer(u"Parks"));
  KvtDb* byPath = NewDb(u"Owners");
  Save(*byPath, dir + "/owners.ndv");
  auto* view = new HxMemFile;
  view->Write("0123456789", 10);
  byPath->SetNamedBlob(u"ViewInfo", view);
  project->GetDbFolder()->Add(NewDb(u"Plots"));
  project->GetDbFolder()->AddFolder(u"Linked")->Add(byPath);
  project->SetKey(u"Author", u"Hanako");
  project->PrjStore().m_strMemo = u"memo text";
  KvtDispMode* standard = project->GetDispMode();
  standard->SetTitle(u"Standard");
  standard->Capture(project.get(), 0);
  standard->SetDrawOrder({{0, 0, 101}, {1, 0, 2}});
  project->AddDispMode(NewMode(u"Day", 7), 0);
  project->AddDispMode(NewMode(u"Night", 9), 0);
  KvtBookMarkList* marks = project->GetBookMarkList();
  marks->Add(u"Harbour", HxRotRect(10, 20, 30, 40), nullptr, NewMode(u"Harbour view", 3), u"quay");
  KvtBookMarkList* inner = marks->FindListById(marks->AddList(nullptr));
  inner->SetName(u"Parks");
  inner->Add(u"North park", HxRotRect(1, 2, 3, 4), nullptr, nullptr, nullptr);
  // A network source without a usable form: stored, but the project is not network-linked.
  NetConnectParams* net = project->GetNetConnectParams(1);
  net->m_strOrgPath = u"/maps/rich.kvt";
  net->m_strComment = u"offline";
  project->PrjStore().Keep(Kept(kPrjOverlays, 2, 8000));
  return project;
}

// Layer and style-table images carry their registry IDs, which a new
// process (or a load beside the saved project) hands out anew: the loaded
// documents are given the IDs the saved ones had, as a fresh process would.
// Style-table folder objects are written but never read: they keep the
// titles they were made with, which carry their serial numbers.
template <class T>
void DocsOf(KvtFolder<T>* root, std::vector<KvtBase*>& out, bool items) {
  std::vector<KvtFolder<T>*> folders{root};
  for (int i = 0; i < root->GetFolderCount(9999); ++i) folders.push_back(root->GetFolderAt(i));
  for (auto* folder : folders) out.push_back(folder->GetFolderDoc());
  if (!items) return;
  std::vector<T*> all;
  root->CollectAll(all);
  out.insert(out.end(), all.begin(), all.end());
}

std::vector<KvtBase*> IdHolders(KvtMgr& project) {
  std::vector<KvtBase*> docs;
  DocsOf(project.GetLayerFolder(), docs, true);
  DocsOf(project.GetRenderParamsFolder(), docs, false);
  return docs;
}

TEST_F(PrjFile, SecondWriteOfALoadedProjectIsByteIdentical) {
  const std::string dir = TempDir("roundtrip");
  auto project = RichProject(dir);
  project->SetCurrentFilePath(U16(dir + "/rich.kvt"));
  const ImageBytes first = Write(*project);
  ASSERT_FALSE(first.empty());
  std::vector<std::pair<int, std::u16string>> ids;
  for (KvtBase* doc : IdHolders(*project)) ids.emplace_back(doc->GetId(), doc->GetTitle());
  project.reset();

  KvtMgr back(nullptr, 1);
  back.SetCurrentFilePath(U16(dir + "/rich.kvt"));
  int error = -1;
  ASSERT_EQ(Read(back, first, &error), 1) << error;
  EXPECT_EQ(back.GetTitle(), u"Rich");
  ASSERT_EQ(back.GetLayerCount(), 3);
  EXPECT_EQ(back.GetLayerFolder()->FindByPath(u"Water\\Rivers")->GetTitle(), u"Rivers");
  EXPECT_EQ(back.GetLayerFolder()->FindByPath(u"Land\\Parks")->GetTitle(), u"Parks");
  EXPECT_EQ(back.GetDbCount(), 2);
  KvtDb* owners = back.GetDbFolder()->FindByPath(u"Linked\\Owners");
  ASSERT_NE(owners, nullptr);
  ASSERT_NE(owners->GetNamedBlob(u"ViewInfo"), nullptr);
  EXPECT_EQ(owners->GetNamedBlob(u"ViewInfo")->GetLength(), 10u);
  EXPECT_EQ(back.GetKeyString(u"Author"), u"Hanako");
  EXPECT_EQ(back.PrjStore().m_strMemo, u"memo text");
  EXPECT_EQ(back.GetFileStatusList().size(), 2u);
  EXPECT_FALSE(back.IsModified());
  // Display modes: the default one whole (per-layer records and order), the
  // two of the folder in their order; the bookmark tree with its sub-list.
  KvtDispMode* standard = back.GetDispMode();
  EXPECT_EQ(standard->GetTitle(), u"Standard");
  EXPECT_EQ(standard->GetLayerDispCount(), 3);
  EXPECT_EQ(OrderOf(*standard), (DrawCodes{{101, 0}, {2, 1}}));
  EXPECT_FALSE(standard->IsModified());
  ASSERT_EQ(back.GetDispModeCount(), 2);
  EXPECT_EQ(back.GetDispModeAt(0)->GetTitle(), u"Day");
  EXPECT_EQ(back.GetDispModeAt(1)->GetTitle(), u"Night");
  EXPECT_EQ(OrderOf(*back.GetDispModeAt(1)), (DrawCodes{{9, 0}, {2, 1}, {1001, 0}}));
  EXPECT_FALSE(back.GetDispModeFolder()->IsModified(9999));
  KvtBookMarkList* marks = back.GetBookMarkList();
  ASSERT_EQ(marks->GetCount(1), 2);
  ASSERT_EQ(marks->GetListCount(), 1);
  EXPECT_EQ(marks->GetListAt(0)->GetName(), u"Parks");
  KvtBookMark* harbour = marks->FindByName(u"Harbour", 1);
  ASSERT_NE(harbour, nullptr);
  ASSERT_NE(harbour->GetDispMode(), nullptr);
  EXPECT_EQ(harbour->GetDispMode()->GetTitle(), u"Harbour view");
  EXPECT_EQ(harbour->GetComment(), u"quay");
  EXPECT_NE(marks->FindByName(u"North park", 1), nullptr);

  const std::vector<KvtBase*> holders = IdHolders(back);
  ASSERT_EQ(holders.size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    holders[i]->SetId(ids[i].first);
    if (holders[i]->GetTitle() != ids[i].second) holders[i]->SetTitle(ids[i].second);
  }
  const ImageBytes second = Write(back);
  ASSERT_EQ(second.size(), first.size());
  EXPECT_TRUE(second == first);
}

// Damaged display-mode tables: a member that points into the table is left
// out and the rest of the project loads; a member outside the file, or a
// table larger than its block, makes the file inconsistent and the load
// fails with the place where it stops.
TEST_F(PrjFile, DamagedDisplayModesAreLeftOut) {
  const std::string dir = TempDir("damaged-modes");
  auto project = RichProject(dir);
  const ImageBytes good = Write(*project);
  const _MGRHEADER head = Header(good);
  const uint64_t headAt = HeaderAt(good);
  const size_t entryAt = static_cast<size_t>(headAt) + 32 + 24 * kPrjDispModes;
  const size_t tableAt = static_cast<size_t>(head.fp[kPrjDispModes].offset);
  struct Case {
    const char* name;
    size_t at;      // where the damage goes
    int64_t value;  // int64 written there
    int modes;      // display modes read back
    int layerRecords;
    const char* refused = nullptr;  // the reason's words when the load fails
  };
  const Case cases[] = {
      {"member 1 past the end", tableAt + 24 + 16, static_cast<int64_t>(good.size()) + 100, 0, 0,
       "before member 1 of block 5"},
      {"member 0 negative", tableAt + 16, -8, 2, 0},
      {"member 1 inside the table", tableAt + 24 + 16, static_cast<int64_t>(tableAt), 1, 3},
      {"count beyond the file", entryAt, 0x7FFFFFFF, 0, 0, "block 5 counts 2147483647 members"},
  };
  for (const Case& c : cases) {
    ImageBytes bad = good;
    std::memcpy(bad.data() + c.at, &c.value, c.at == entryAt ? 4 : 8);
    KvtMgr back(nullptr, 1);
    back.SetCurrentFilePath(U16(dir + "/rich.kvt"));
    int error = -1;
    DocClearLoadReason();
    if (c.refused) {
      EXPECT_EQ(Read(back, bad, &error), 0) << c.name;
      EXPECT_EQ(error, kPrjErrShort) << c.name;
      EXPECT_NE(HxUtf8FromU16(DocLoadReason()).find(c.refused), std::string::npos) << HxUtf8FromU16(DocLoadReason());
      EXPECT_EQ(back.GetLayerCount(), 0) << c.name;
      continue;
    }
    ASSERT_EQ(Read(back, bad, &error), 1) << c.name << " " << error;
    EXPECT_EQ(back.GetLayerCount(), 3) << c.name;
    EXPECT_EQ(back.GetDispModeCount(), c.modes) << c.name;
    EXPECT_EQ(back.GetDispMode()->GetLayerDispCount(), c.layerRecords) << c.name;
    EXPECT_EQ(back.GetBookMarkList()->GetCount(1), 2) << c.name;
  }
}

TEST_F(PrjFile, OffsetsCountFromTheBlockStart) {
  const std::string dir = TempDir("offsets");
  auto project = RichProject(dir);
  const ImageBytes plain = Write(*project);
  const ImageBytes shifted = Write(*project, -1, nullptr, 4096);
  ASSERT_EQ(shifted.size(), plain.size() + 4096);
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), shifted.begin() + 4096));
  KvtMgr back(nullptr, 1);
  int error = 0;
  EXPECT_EQ(Read(back, shifted, &error, 0, 4096), 1) << error;
  EXPECT_EQ(back.GetLayerCount(), 3);
  // The kept member table moved with its section.
  const KvtPrjKeptSection* kept = back.PrjStore().FindKept(kPrjOverlays);
  ASSERT_NE(kept, nullptr);
  _FILEPTR member;
  std::memcpy(&member, kept->bytes.data() + 24, sizeof member);
  EXPECT_EQ(member.offset, kept->nOffset + 2 * 24 + 8);
}

TEST_F(PrjFile, MaskSelectsTheSections) {
  const std::string dir = TempDir("mask");
  auto project = RichProject(dir);
  const ImageBytes bytes = Write(*project, 0x30);
  const _MGRHEADER head = Header(bytes);
  for (int e = 0; e < 64; ++e) {
    const bool expected = e == kPrjTitle || e == kPrjPalette || e == kPrjSysEnv || e == kPrjAccess || e == kPrjNet;
    EXPECT_EQ(!FilePtrIsEmpty(head.fp[e]), expected) << "entry " << e;
  }
}

// The link record set on a project is the one its file keeps, and a second
// record, when set, is written in its place; the link bit alone writes no
// bookmarks.
TEST_F(PrjFile, LinkRecordsGoThroughTheProjectFile) {
  auto makeLink = [](const char16_t* user, int value) {
    auto* link = new GLLinkBase;
    link->m_strUser = user;
    link->m_nValue = value;
    return link;
  };
  struct Case {
    bool second;
    const char16_t* user;
    int value;
  };
  for (const Case& c : {Case{false, u"first", 11}, Case{true, u"second", 22}}) {
    KvtMgr project(nullptr, 1);
    project.GetLayerFolder()->Add(NewLayer(u"Roads"));
    project.GetBookMarkList()->Add(u"Harbour", HxRotRect(1, 2, 3, 4), nullptr, nullptr, nullptr);
    project.SetLinkRecord(makeLink(u"first", 11));
    ASSERT_NE(project.GetLinkRecord(), nullptr);
    EXPECT_EQ(project.GetLinkRecord()->m_strUser, u"first");
    if (c.second) project.SetLinkRecord2(makeLink(u"second", 22));
    const ImageBytes whole = Write(project);
    KvtMgr back(nullptr, 1);
    ASSERT_EQ(Read(back, whole), 1) << c.value;
    ASSERT_NE(back.GetLinkRecord(), nullptr) << c.value;
    EXPECT_EQ(back.GetLinkRecord()->m_strUser, c.user);
    EXPECT_EQ(back.GetLinkRecord()->m_nValue, c.value);
    const _MGRHEADER linkOnly = Header(Write(project, kPrjMaskLink));
    EXPECT_FALSE(FilePtrIsEmpty(linkOnly.fp[kPrjLink]));
    EXPECT_TRUE(FilePtrIsEmpty(linkOnly.fp[kPrjBookMarks]));
  }
}

TEST_F(PrjFile, LayoutOfSectionsAndUnusedEntries) {
  const std::string dir = TempDir("layout");
  auto empty = std::make_unique<KvtMgr>(nullptr, 1);
  const _MGRHEADER head = Header(Write(*empty, kPrjMaskLayers));
  EXPECT_EQ(head.nVersion, kMgrVersion);
  EXPECT_EQ(head.fp[kPrjLayers].count, 0);
  EXPECT_EQ(head.fp[kPrjLayers].length, 64);
  EXPECT_EQ(head.fp[kPrjLayerTree].count, 2);

  auto project = RichProject(dir);
  const _MGRHEADER rich = Header(Write(*project));
  EXPECT_EQ(rich.fp[kPrjLayers].count, 3);
  EXPECT_EQ(rich.fp[kPrjDbs].count, 2);
  EXPECT_EQ(rich.fp[kPrjDispModes].count, 3);
  for (int e : {10, 21, 32}) EXPECT_TRUE(FilePtrIsEmpty(rich.fp[e])) << e;
  for (int e = 48; e < 64; ++e) EXPECT_TRUE(FilePtrIsEmpty(rich.fp[e])) << e;
}

// A layer whose image cannot be written.
struct FailingLayer : KvtLayer {
  BOOL WriteBinary(CFile*, int* error, HxProgress*) override {
    if (error) *error = 777;
    return FALSE;
  }
};

TEST_F(PrjFile, FailingLayerImageStopsTheWrite) {
  KvtMgr project(nullptr, 1);
  project.GetLayerFolder()->Add(NewLayer(u"Good"));
  auto* bad = new FailingLayer;
  bad->SetTitle(u"Bad");
  project.GetLayerFolder()->Add(bad);
  project.GetLayerFolder()->Add(NewLayer(u"Never"));
  int error = 0;
  EXPECT_TRUE(Write(project, -1, &error).empty());
  EXPECT_EQ(error, 777);
}

struct FailingTin : KvtTin {
  BOOL WriteBinary(CFile*, int* error, HxProgress*) override {
    if (error) *error = 778;
    return FALSE;
  }
};

struct FailingMesh : KvtHMeshMgr {
  BOOL WriteBinaryEx(CFile*, int* error, HxProgress*, int) override {
    if (error) *error = 779;
    return FALSE;
  }
};

// A layer whose image cannot be written and that gives no code.
struct SilentLayer : KvtLayer {
  BOOL WriteBinary(CFile*, int* error, HxProgress*) override {
    if (error) *error = 0;
    return FALSE;
  }
};

struct FailingPicture : KvtPicture {
  BOOL WriteBinary(CFile*, int* error, HxProgress*) override {
    if (error) *error = -5;
    return FALSE;
  }
};

// Each embedded member whose image cannot be written ends the write with its
// own error and its own log line.
TEST_F(PrjFile, FailedMemberImagesAreLoggedByTheirOwnLines) {
  const std::string dir = TempDir("failed-members");
  struct Case {
    const char* name;
    std::function<void(KvtMgr&)> add;
    int error;
    const char* line;
  };
  const Case cases[] = {
      {"layer",
       [](KvtMgr& p) {
         p.GetLayerFolder()->Add(NewLayer(u"Good"));
         auto* bad = new FailingLayer;
         bad->SetTitle(u"Bad");
         p.GetLayerFolder()->Add(bad);
       },
       777, "KvtMgr::_Write(KvtLayer) [2] Bad 777"},
      {"tin", [](KvtMgr& p) { p.SetTin(new FailingTin); }, 778, "KvtMgr::_Write(Tin) 778"},
      {"mesh", [](KvtMgr& p) { p.SetHMeshMgr(new FailingMesh); }, 779, "KvtMgr::_Write(HMeshMg) 779"},
      {"layer without a code",
       [](KvtMgr& p) {
         auto* bad = new SilentLayer;
         bad->SetTitle(u"Quiet");
         p.GetLayerFolder()->Add(bad);
       },
       kPrjErrWrite, "KvtMgr::_Write(KvtLayer) [1] Quiet 0"},
      {"picture",
       [](KvtMgr& p) {
         auto* bad = new FailingPicture;
         bad->SetTitle(u"Sketch");
         p.GetPictureFolder()->Add(bad);
       },
       -5, "KvtMgr::_Write(KvtPicture) [0] Sketch -5"},
  };
  for (const Case& c : cases) {
    const std::string log = dir + "/" + c.name + ".log";
    ASSERT_TRUE(HxLogOpen(HxU16FromUtf8(log).c_str(), 1));
    KvtMgr project(nullptr, 1);
    project.GetLayerFolder()->Add(NewLayer(u"Roads"));
    c.add(project);
    int error = 0;
    EXPECT_TRUE(Write(project, -1, &error).empty()) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    HxLogClose();
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(c.line), std::string::npos) << c.name << ": " << text.str();
  }
}

TEST_F(PrjFile, ReadingEdgeCases) {
  KvtMgr project(nullptr, 1);
  project.SetTitle(u"P");
  project.GetLayerFolder()->Add(NewLayer(u"L"));
  project.GetDbFolder()->Add(NewDb(u"T1"));
  project.GetDbFolder()->Add(NewDb(u"T2"));
  const ImageBytes bytes = Write(project);
  const size_t headAt = HeaderAt(bytes);
  ASSERT_GT(headAt, 0u);

  {  // another nVersion reads
    ImageBytes b = bytes;
    const int32_t v = 0x6000;
    std::memcpy(b.data() + headAt + 4, &v, 4);
    KvtMgr back(nullptr, 1);
    EXPECT_EQ(Read(back, b), 1);
  }
  {  // nMode 2: nothing read, no error
    ImageBytes b = bytes;
    const int32_t mode = 2;
    std::memcpy(b.data() + headAt + 12, &mode, 4);
    KvtMgr back(nullptr, 1);
    int error = -1;
    EXPECT_EQ(Read(back, b, &error), 0);
    EXPECT_EQ(error, 0);
  }
  {  // "_@tmpdbsel@_" keeps the table of that title
    KvtMgr back(nullptr, 1);
    back.SetKey(u"_@tmpdbsel@_", u"T2");
    EXPECT_EQ(Read(back, bytes), 1);
    ASSERT_EQ(back.GetDbCount(), 1);
    EXPECT_EQ(back.GetDbAt(0)->GetTitle(), u"T2");
  }
  {  // the table tree deals out one of the two tables: the other goes to the root folder
    ImageBytes b = bytes;
    _FILEPTR tree;
    std::memcpy(&tree, b.data() + headAt + 32 + 24 * kPrjDbTree, sizeof tree);
    ASSERT_GT(tree.offset, 0);
    const int32_t one = 1;
    std::memcpy(b.data() + tree.offset + 8, &one, 4);  // the root record's nItems
    KvtMgr back(nullptr, 1);
    ASSERT_EQ(Read(back, b), 1);
    ASSERT_EQ(back.GetDbCount(), 2);
    EXPECT_EQ(back.GetDbAt(1)->GetTitle(), u"T2");
  }
  {  // a project without layers read with the full mask: 1010; with mask 0x8 it reads
    KvtMgr none(nullptr, 1);
    const ImageBytes b = Write(none);
    KvtMgr back(nullptr, 1);
    int error = 0;
    EXPECT_EQ(Read(back, b, &error), 0);
    EXPECT_EQ(error, kPrjErrNoLayer);
    KvtMgr part(nullptr, 1);
    EXPECT_EQ(Read(part, b, &error, kPrjMaskDispModes), 1);
  }
}

TEST_F(PrjFile, PaletteWithoutBrushesIsIgnored) {
  // A palette without pens, brushes or point patterns, written as it is.
  KvtMgr source(nullptr, 1);
  source.GetLayerFolder()->Add(NewLayer(u"L"));
  source.SetStoredRenderParams(new RenderParams);
  const ImageBytes bytes = Write(source);
  KvtMgr back(nullptr, 1);
  RenderParams* before = back.GetRenderParams();
  ASSERT_EQ(Read(back, bytes), 1);
  EXPECT_EQ(back.GetRenderParams(), before);
}

// A picture's path is stored in the project's path mode: relative mode gives
// the picture back the path it had, absolute mode leaves it absolute; after
// the write no picture is modified, one without a path neither.
TEST_F(PrjFile, PicturePathsFollowThePathMode) {
  const std::string dir = TempDir("picture-paths");
  const std::u16string project = HxU16FromUtf8(dir + "/p.kvt");
  const std::u16string absolute = HxU16FromUtf8(dir + "/img/a.png");
  struct Case {
    int relative;
    const char16_t* before;
    std::u16string after;
  };
  for (const Case& c : {Case{1, absolute.c_str(), absolute}, Case{0, u"img/a.png", absolute}}) {
    KvtMgr mgr(nullptr, 1);
    mgr.SetCurrentFilePath(project);
    mgr.SetRelativePaths(c.relative);
    auto* picture = new KvtPicture;
    picture->SetPathName(c.before);
    mgr.GetPictureFolder()->Add(picture);
    auto* embedded = new KvtPicture;
    embedded->SetTitle(u"Sketch");
    mgr.GetPictureFolder()->Add(embedded);
    embedded->SetModified(TRUE);
    int error = 0;
    ASSERT_FALSE(Write(mgr, -1, &error).empty()) << error;
    EXPECT_EQ(HxUtf8FromU16(picture->GetPathNameRaw()), HxUtf8FromU16(c.after)) << c.relative;
    EXPECT_FALSE(picture->IsModified());
    EXPECT_FALSE(embedded->IsModified());
  }
}

TEST_F(PrjFile, AreaMapsNestFiveDeep) {
  // A chain of six area maps below the root.
  auto root = std::make_unique<KvtMgr>(nullptr, 1);
  root->GetLayerFolder()->Add(NewLayer(u"L0"));
  KvtMgr* at = root.get();
  for (int level = 1; level <= 6; ++level) {
    auto* area = new KvtMgr(nullptr, 1);
    area->GetLayerFolder()->Add(NewLayer(u"L"));
    at->SetLinkedProject(area);
    at = area;
  }
  const ImageBytes bytes = Write(*root);
  KvtMgr back(nullptr, 1);
  int error = 0;
  ASSERT_EQ(Read(back, bytes, &error), 1) << error;
  int depth = 0;
  for (KvtMgr* p = back.GetLinkedProject(); p; p = p->GetLinkedProject()) ++depth;
  EXPECT_EQ(depth, 5);
}

}  // namespace

// The second reader of the current form takes the layers with their tree,
// the settings block, the keys and the bookmarks, and leaves the tables,
// the display modes and the memo's neighbours out.
TEST_F(PrjFile, LayerSectionsReaderTakesTheLayersTreeSettingsKeysAndBookmarksOnly) {
  const std::string dir = TempDir("layer-sections");
  auto project = RichProject(dir);
  project->GetSysEnv()->CrossHair1 = 5;
  project->SetStringProperty(u"Colour", u"teal");
  auto* blob = new HxMemFile;  // the project takes it
  blob->Write("abc", 3);
  project->SetBlob(12, blob);
  ImageBytes bytes = Write(*project);
  ASSERT_FALSE(bytes.empty());
  KvtMgr back(nullptr, 1);
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  int error = -1;
  ASSERT_TRUE(KvtPrjReadLayerSections(back, &file, &error, nullptr)) << error;
  EXPECT_EQ(back.GetTitle(), u"Rich");
  KvtFolder<KvtLayer>* root = back.GetLayerFolder();
  ASSERT_EQ(root->GetCount(kKvtFolderWholeTree), 3);
  ASSERT_EQ(root->GetFolderCount(0), 2);
  EXPECT_EQ(root->GetFolderAt(0)->GetTitle(), u"Water");
  EXPECT_EQ(root->GetFolderAt(0)->GetAt(0)->GetTitle(), u"Rivers");
  EXPECT_EQ(root->GetFolderAt(1)->GetAt(0)->GetTitle(), u"Parks");
  EXPECT_EQ(back.GetSysEnv()->CrossHair1, 5);
  EXPECT_EQ(back.GetKeyString(u"Author"), u"Hanako");
  std::u16string colour;
  EXPECT_TRUE(back.GetStringProperty(u"Colour", colour));
  EXPECT_EQ(colour, u"teal");
  ASSERT_NE(back.GetBlob(12), nullptr);
  EXPECT_EQ(back.GetBlob(12)->GetLength(), 3u);
  EXPECT_EQ(back.GetBookMarkList()->GetCount(1), project->GetBookMarkList()->GetCount(1));
  EXPECT_GT(back.GetBookMarkList()->GetCount(1), 0);
  // Not read: tables, display modes.
  EXPECT_EQ(back.GetDbCount(), 0);
  EXPECT_EQ(back.GetDispModeCount(), 0);
  std::filesystem::remove_all(dir);
}

// One layer folder saved as a project of its own: titled like the folder,
// its layers written into the file (they load with their files gone), its
// sub-folders kept; no temporary file stays beside the target, and a target
// that cannot be written leaves nothing.
TEST_F(PrjFile, LayerFolderSavedAsAProjectOfItsOwn) {
  const std::string dir = TempDir("layer-folder");
  auto project = RichProject(dir);
  project->GetSysEnv()->CrossHair1 = 7;
  struct Case {
    int folder;  // -1: the root
    const char* name;
    std::u16string title;
    int layers, folders;
  };
  const Case cases[] = {
      {0, "water.kvt", u"Water", 1, 0},
      {-1, "all.kvt", project->GetLayerFolder()->GetTitle(), 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvtFolder<KvtLayer>* folder =
        c.folder < 0 ? project->GetLayerFolder() : project->GetLayerFolder()->GetFolderAt(c.folder);
    const std::string path = dir + "/" + c.name;
    int error = -1;
    ASSERT_TRUE(KvtPrjSaveLayerFolder(*project, *folder, U16(path), &error, nullptr)) << error;
    const std::string side = path.substr(0, path.size() - 4) + "-.kvt";
    EXPECT_FALSE(std::filesystem::exists(side));
    KvtMgr back(nullptr, 1);
    std::filesystem::rename(dir + "/rivers.nav", dir + "/rivers.away");
    const BOOL loaded = back.LoadFile(U16(path), &error, nullptr);
    std::filesystem::rename(dir + "/rivers.away", dir + "/rivers.nav");
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(back.GetTitle(), c.title);
    EXPECT_EQ(back.GetLayerFolder()->GetCount(kKvtFolderWholeTree), c.layers);
    EXPECT_EQ(back.GetLayerFolder()->GetFolderCount(kKvtFolderWholeTree), c.folders);
    EXPECT_EQ(back.GetSysEnv()->CrossHair1, 7);
    EXPECT_EQ(back.GetDbCount(), 0);
    if (c.folder == 0) EXPECT_EQ(back.GetLayerFolder()->GetAt(0)->GetTitle(), u"Rivers");
  }
  // The source keeps its layers and paths.
  EXPECT_EQ(project->GetLayerCount(), 3);
  EXPECT_FALSE(project->GetLayerFolder()->GetFolderAt(0)->GetAt(0)->GetPathName().empty());
  int error = 0;
  EXPECT_FALSE(KvtPrjSaveLayerFolder(*project, *project->GetLayerFolder(), U16(dir + "/none/x.kvt"), &error, nullptr));
  EXPECT_FALSE(std::filesystem::exists(dir + "/none"));
  std::filesystem::remove_all(dir);
}
