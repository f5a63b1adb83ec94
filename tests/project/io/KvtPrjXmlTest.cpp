/*
 * Saves projects as XML descriptions and loads them back, or loads hand-written descriptions, then
 * checks what survives, what is dropped and what is refused. Small helpers write and read the file
 * as raw bytes, so a test can look at the saved text as well as at the loaded project. Later tests
 * measure heap use and registry counts around a load, which makes the order of their steps matter.
 * The settings target is shared by the tests, so those that depend on the member cap set it before
 * they load. The last test skips files and calls the folder-tree reader directly on parsed text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <malloc.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#if defined(__SANITIZE_ADDRESS__) || (defined(__has_feature) && __has_feature(address_sanitizer))
#include <sanitizer/allocator_interface.h>
// Selects the heap counter that HeapBytes uses. Under AddressSanitizer, malloc is replaced by the
// sanitizer's own allocator, so glibc's statistics would not follow the program's allocations.
#define KVT_TEST_ASAN_HEAP 1
#endif

#include "doc/DocLoadReason.h"
#include "doc/KvtScript.h"
#include "db/KvtDb.h"
#include "elev/KvtTin.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "project/KvtDispMode.h"
#include "project/KvtPrjStore.h"
#include "project/KvtPrjTestKit.h"
#include "project/io/KvtPrjFolderXml.h"
#include "project/io/KvtPrjXmlKeys.h"
#include "util/HxBlobText.h"
#include "util/HxConf.h"
#include "util/HxMemFile.h"
#include "util/HxXmlParser.h"

using namespace prjtest;

namespace {

class PrjXml : public ::testing::Test {};

// Binary mode keeps the CR LF line ends as written. A file that can't be opened gives an empty
// text, in which a search for forbidden words finds nothing, so the tests assert that the save
// succeeded before they read.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held, which lets the cases of one test share a path. The stream is closed
// on return, so the text is on disk before a load opens it.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The search resumes one character after a hit, so overlapping hits count: "aa" is found twice in
// "aaa". The tests pass tags with their opening bracket, which keeps closing tags out of the
// count.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failed load
// the caller still gets the project, and its own checks run on whatever that holds.
std::unique_ptr<KvtMgr> Load(const std::string& path) {
  auto project = std::make_unique<KvtMgr>(nullptr, 1);
  EXPECT_TRUE(project->ReadXml(U16(path), nullptr, nullptr)) << path;
  return project;
}

// Joins the titles of the folder's direct items in order, without a separator and without those of
// sub-folders. One-letter titles keep the result unambiguous: "AB" is A, then B.
std::u16string Titles(KvtFolder<KvtLayer>* folder) {
  std::u16string out;
  for (int i = 0; i < folder->GetCount(0); ++i) out += folder->GetAt(i)->GetTitle();
  return out;
}

// The default display mode travels without its per-layer list (the
// project's own keeps it) and the folder's display modes come back flat.
TEST_F(PrjXml, DisplayModesRoundTrip) {
  const std::string dir = TempDir("xml-modes");
  KvtMgr project(nullptr, 1);
  project.GetLayerFolder()->Add(NewLayer(u"A"));
  project.GetDispMode()->SetTitle(u"Standard");
  project.GetDispMode()->Capture(&project, 0);
  // OrderOf reports these entries as pairs with the last number first: {1, 0, 101} is expected
  // back as {101, 1} and {0, 0, 2} as {2, 0}.
  project.GetDispMode()->SetDrawOrder({{1, 0, 101}, {0, 0, 2}});
  for (const char16_t* title : {u"Day", u"Night"}) {
    auto* mode = new KvtDispMode;
    mode->SetTitle(title);
    mode->SetDrawOrder({{0, 0, 7}});
    project.AddDispMode(mode, 0);
  }
  // Moves "Night" from the root into a sub-folder. It has to be added there before the removal,
  // since index 1 no longer reaches it afterwards.
  project.GetDispModeFolder()->AddFolder(u"Later")->Add(project.GetDispModeFolder()->GetAt(1));
  project.GetDispModeFolder()->RemoveAt(1, 0);
  const std::string path = dir + "/m.kvtex";
  ASSERT_TRUE(project.SaveXml(U16(path), nullptr, nullptr, 0));
  // Saving leaves the project's own list alone: the captured entry for layer A is still there,
  // while the loaded copy below has none.
  EXPECT_EQ(project.GetDispMode()->GetLayerDispCount(), 1);
  // The default mode, "Day" and the nested "Night".
  EXPECT_EQ(Count(ReadText(path), "<KvtDispMode>"), 3u);

  auto back = Load(path);
  KvtDispMode* standard = back->GetDispMode();
  EXPECT_EQ(standard->GetTitle(), u"Standard");
  EXPECT_EQ(standard->GetLayerDispCount(), 0);
  EXPECT_EQ(OrderOf(*standard), (DrawCodes{{101, 1}, {2, 0}}));
  ASSERT_EQ(back->GetDispModeCount(), 2);
  EXPECT_EQ(back->GetDispModeFolder()->GetFolderCount(0), 0);
  EXPECT_EQ(back->GetDispModeAt(0)->GetTitle(), u"Day");
  EXPECT_EQ(back->GetDispModeAt(1)->GetTitle(), u"Night");
  EXPECT_FALSE(back->IsModified());
  EXPECT_FALSE(back->GetDispModeFolder()->IsModified(9999));
}

TEST_F(PrjXml, DescriptionRoundTrip) {
  const std::string dir = TempDir("xml");
  KvtMgr project(nullptr, 1);
  project.SetTitle(u"Map & <more>");
  project.PrjStore().m_strMemo = u"a memo";
  auto* layers = project.GetLayerFolder();
  layers->Add(NewLayer(u"A"));
  layers->Add(NewLayer(u"B"));
  layers->AddFolder(u"F1 \"quoted\" & <'x'>")->Add(NewLayer(u"C"));
  KvtFolder<KvtLayer>* f2 = layers->AddFolder(u"F2");
  f2->Add(NewLayer(u"D"));
  f2->Add(NewLayer(u"E"));
  f2->AddFolder(u"Empty");
  // The index runs through the layers in tree order, sub-folders included: A, B, C, D, E are 0 to
  // 4, so 3 is D, which the loaded project must name as its base layer.
  project.SetBaseLayer(3, 1);
  project.GetDbFolder()->Add(NewDb(u"T1"));
  project.GetDbFolder()->AddFolder(u"Sub")->Add(NewDb(u"T2"));
  // The nested brackets and the "]]" must come back unchanged, as the comparison of the whole
  // script text after the load shows.
  project.SetScript(u"var a = x[y[0]]; // ]] end", 0);
  project.AddSubProject(new KvtMgr(nullptr, 1));
  const std::string path = dir + "/p.kvtex";
  ASSERT_TRUE(project.SaveXml(U16(path), nullptr, nullptr, 0));

  auto back = Load(path);
  EXPECT_EQ(back->GetTitle(), u"Map & <more>");
  EXPECT_EQ(back->PrjStore().m_strMemo, u"a memo");
  KvtFolder<KvtLayer>* root = back->GetLayerFolder();
  EXPECT_EQ(Titles(root), u"AB");
  ASSERT_EQ(root->GetFolderCount(0), 2);
  EXPECT_EQ(root->GetFolderAt(0)->GetName(), u"F1 \"quoted\" & <'x'>");
  EXPECT_EQ(Titles(root->GetFolderAt(0)), u"C");
  EXPECT_EQ(Titles(root->GetFolderAt(1)), u"DE");
  // With 9999 nested folders count too: F1, F2 and the "Empty" inside F2 make 3, where 0 gave the
  // two direct ones. A folder without items therefore survives the round trip.
  EXPECT_EQ(root->GetFolderCount(9999), 3);
  EXPECT_EQ(back->GetBaseLayer()->GetTitle(), u"D");
  EXPECT_EQ(back->GetDbFolder()->FindByPath(u"Sub\\T2")->GetTitle(), u"T2");
  EXPECT_EQ(back->Script().GetScriptText(), u"var a = x[y[0]]; // ]] end");
  EXPECT_FALSE(back->IsModified());
  // Background projects are written, not read.
  EXPECT_EQ(Count(ReadText(path), "<BkProject>"), 1u);
  EXPECT_EQ(back->GetSubProjectCount(), 0);

  // An encoded script travels as blob text lines between the two comments.
  project.SetScript(u"secret script", 1);
  ASSERT_TRUE(project.SaveXml(U16(path), nullptr, nullptr, 0));
  const std::string text = ReadText(path);
  // The script's words must not be readable in the file. The load at the end shows that they are
  // still recoverable from it.
  EXPECT_EQ(text.find("secret"), std::string::npos);
  EXPECT_EQ(Count(text, "ProjectScript Data"), 2u);
  EXPECT_EQ(Load(path)->Script().GetScriptText(), u"secret script");
}

// The UTF-16 text that blob text under `key` holds.
std::u16string XmlBlobBack(const std::string& blob, const char16_t* key) {
  HxBlobText codec;
  codec.SetKey(key);
  int64_t length = 0;
  // The length comes back in bytes, hence the division by two: 12 bytes are the 6 characters of
  // "hanako". The buffer belongs to the caller and is released with free once the text has been
  // copied out.
  BYTE* bytes = codec.DecodeA(blob.c_str(), &length);
  std::u16string text(reinterpret_cast<const char16_t*>(bytes), static_cast<size_t>(length / 2));
  std::free(bytes);
  return text;
}

std::string XmlAttribute(const std::string& text, const std::string& name) {
  const size_t at = text.find(" " + name + "=\"");
  if (at == std::string::npos) return "<none>";
  const size_t start = at + name.size() + 3;
  return text.substr(start, text.find('"', start) - start);
}

TEST_F(PrjXml, NetworkLinkedBackgroundProjectsNameTheirSource) {
  const std::string dir = TempDir("xml-bknet");
  KvtMgr project(nullptr, 1);
  auto* linked = new KvtMgr(nullptr, 1);
  NetConnectParams* net = linked->GetNetConnectParams(1);
  net->m_strUrl = u"https://maps.example/svc/main.aspx?a=1&b=2";
  net->m_strUserName = u"hanako";
  net->m_strPasswd = u"s3cret";
  net->m_strOrgPath = u"maps/bk.kvt";
  project.AddSubProject(linked);
  auto* anonymous = new KvtMgr(nullptr, 1);
  anonymous->GetNetConnectParams(1)->m_strUrl = u"http://h/";
  project.AddSubProject(anonymous);
  const std::string path = dir + "/p.kvtex";
  ASSERT_TRUE(project.SaveXml(U16(path), nullptr, nullptr, 0));
  const std::string text = ReadText(path);
  EXPECT_EQ(Count(text, "<HttpConnect "), 2u);
  EXPECT_EQ(Count(text, "<FilePath>"), 0u);
  EXPECT_EQ(text.find("hanako"), std::string::npos);
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  EXPECT_EQ(XmlAttribute(text, "Url"), "https://maps.example/svc/main.aspx?a=1&amp;b=2");
  EXPECT_EQ(XmlAttribute(text, "HttpOrgPath"), "maps/bk.kvt");
  const std::string user = XmlAttribute(text, "UserName");
  // Blob text uses just the sixteen letters A to P. An empty value would pass this check as well,
  // so the decoding that follows is what proves the content.
  EXPECT_EQ(user.find_first_not_of("ABCDEFGHIJKLMNOP"), std::string::npos);
  EXPECT_EQ(XmlBlobBack(user, kPrjXmlCredentialKeyBDefault), u"hanako");
  // The password is wrapped twice: decoding with the B key yields another blob text, which the A
  // key then opens. The user name has the B layer alone. Narrowing the inner text to char loses
  // nothing because its letters are ASCII.
  const std::u16string inner = XmlBlobBack(XmlAttribute(text, "Password"), kPrjXmlCredentialKeyBDefault);
  EXPECT_EQ(XmlBlobBack(std::string(inner.begin(), inner.end()), kPrjXmlCredentialKeyADefault), u"s3cret");
  // Empty credentials stay empty.
  const size_t second = text.find("<HttpConnect ", text.find("<HttpConnect ") + 1);
  EXPECT_EQ(XmlAttribute(text.substr(second), "UserName"), "");
  EXPECT_EQ(XmlAttribute(text.substr(second), "Password"), "");
}

// A description with two layers listed flat and the given folder elements.
std::string TreeDocument(const std::string& folders) {
  // The layers A, B and C precede the folder elements and form the list that the folder counts
  // deal from.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<KvtProject>\r\n<KvtLayers CurLayerPos=\"0\">\r\n"
         "<KvtLayer><Title>A</Title></KvtLayer>\r\n<KvtLayer><Title>B</Title></KvtLayer>\r\n"
         "<KvtLayer><Title>C</Title></KvtLayer>\r\n</KvtLayers>\r\n" +
         folders + "\r\n</KvtProject>\r\n";
}

TEST_F(PrjXml, FolderCountsDealThePendingLayers) {
  const std::string dir = TempDir("xmltree");
  struct Case {
    const char* name;
    std::string folders;
    const char16_t* root;
    const char16_t* sub;  // null: no sub-folder
  };
  // The counts decide, not the item lines. In the first case the root's 1 takes A and S's 2 takes
  // B and C, though S lists B alone. An Items of 99 takes the two that remain. With 0 and -4 no
  // folder takes anything, so all three end up in the root.
  const Case cases[] = {
      {"counts as written", R"(<RootLayerFolder Title="R" Items="1" Childs="1"><LayerFolder Title="S" Items="2" Childs="0"><LayerItem Index="0">B</LayerItem></LayerFolder><LayerItem Index="0">A</LayerItem></RootLayerFolder>)", u"A", u"BC"},
      {"item lines missing or reordered change nothing", R"(<RootLayerFolder Title="R" Items="1"><LayerItem Index="5">Z</LayerItem><LayerFolder Title="S" Items="2"/></RootLayerFolder>)", u"A", u"BC"},
      {"Items beyond the list takes what is left", R"(<RootLayerFolder Title="R" Items="1"><LayerFolder Title="S" Items="99"/></RootLayerFolder>)", u"A", u"BC"},
      {"zero and negative take nothing; the rest goes to the root", R"(<RootLayerFolder Title="R" Items="0"><LayerFolder Title="S" Items="-4"/></RootLayerFolder>)", u"ABC", u""},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/t.kvtex";
    WriteText(path, TreeDocument(c.folders));
    auto back = Load(path);
    KvtFolder<KvtLayer>* root = back->GetLayerFolder();
    // Three in each case: whatever the counts say, no layer is lost or doubled.
    EXPECT_EQ(back->GetLayerCount(), 3) << c.name;
    EXPECT_EQ(Titles(root), c.root) << c.name;
    ASSERT_EQ(root->GetFolderCount(0), 1) << c.name;
    EXPECT_EQ(Titles(root->GetFolderAt(0)), c.sub) << c.name;
  }
}

TEST_F(PrjXml, AreaMapsNestFiveDeep) {
  const std::string dir = TempDir("xmlarea");
  KvtMgr root(nullptr, 1);
  KvtMgr* at = &root;
  // Builds a chain of six linked projects below the root, one more than the file is expected to
  // carry. The test deletes none of them, as each is handed to the project that links it.
  for (int level = 1; level <= 6; ++level) {
    auto* area = new KvtMgr(nullptr, 1);
    at->SetLinkedProject(area);
    at = area;
  }
  const std::string path = dir + "/chain.kvtex";
  ASSERT_TRUE(root.SaveXml(U16(path), nullptr, nullptr, 0));
  // The sixth level is left out of the file without making the save fail.
  EXPECT_EQ(Count(ReadText(path), "<AreaMap>"), 5u);

  std::string doc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
  // Ten levels are written by hand because a save stops at five, so this tests the reader's own
  // limit. Deeper levels are dropped and the load still succeeds.
  for (int i = 0; i < 10; ++i) doc += "<KvtProject><AreaMap>";
  for (int i = 0; i < 10; ++i) doc += "</AreaMap></KvtProject>";
  WriteText(path, doc + "\r\n");
  auto back = Load(path);
  int depth = 0;
  // Counts the linked projects below the loaded one, not the loaded one itself.
  for (KvtMgr* p = back->GetLinkedProject(); p; p = p->GetLinkedProject()) ++depth;
  EXPECT_EQ(depth, 5);
}

TEST_F(PrjXml, ElementNamesIgnoreCaseButTheTitleParentDoesNot) {
  const std::string dir = TempDir("xmlcase");
  const std::string path = dir + "/c.kvtex";
  WriteText(path,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<KvtProject><Title>Kept</Title>"
            "<kvtlayer><Title>L1</Title></kvtlayer><KVTLAYER><Title>L2</Title></KVTLAYER>"
            "<KvtDbs><KvtLayer><Title>L3</Title></KvtLayer></KvtDbs></KvtProject>\r\n");
  auto back = Load(path);
  // The layers' titles come later in the text and must not replace the project's own, even where
  // the enclosing element is spelled "kvtlayer" or "KVTLAYER".
  EXPECT_EQ(back->GetTitle(), u"Kept");
  // Both odd spellings give a layer, and so does the element that stands inside KvtDbs.
  EXPECT_EQ(back->GetLayerCount(), 3);
}

}  // namespace

// A description listing many layers loads in time and memory in step with
// its size (20,000 empty layers once took 35 s and 600 MB) up to the member
// cap; one with more is refused at the cap with its reason, without reading on.
TEST_F(PrjXml, ManyEmptyLayersLoadUpToTheMemberCap) {
  const std::string dir = TempDir("xmlmany");
  struct Case {
    const char* name;
    int layers;
    const char* settings;  // the "ProjectXml" section
    bool loads;
  };
  // The cap itself is still allowed: with MaxMembers=300, 300 layers load and 301 are refused.
  // Empty settings leave the default cap in force.
  const Case cases[] = {
      {"100,000 against the default cap", 100000, "", false},
      {"as many as a cap of the settings", 300, "MaxMembers=300\n", true},
      {"one past a cap of the settings", 301, "MaxMembers=300\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string doc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<KvtProject>\r\n<KvtLayers CurLayerPos=\"0\">\r\n";
    for (int i = 0; i < c.layers; ++i) doc += "<KvtLayer></KvtLayer>\r\n";
    doc += "</KvtLayers>\r\n</KvtProject>\r\n";
    const std::string path = dir + "/many.kvtex";
    WriteText(path, doc);
    WriteText(dir + "/settings.ini", std::string("[ProjectXml]\n") + c.settings);
    // Set after the file is written, so the load finds this case's cap.
    HxConfSetTarget(U16(dir + "/settings.ini").c_str());
    // Clears any reason left by an earlier load, which could otherwise satisfy the search for
    // "MaxMembers" below.
    DocClearLoadReason();
    KvtMgr project(nullptr, 1);
    int error = 0;
    const bool loaded = project.ReadXml(U16(path), &error, nullptr);
    // Put back right after the load, so that this case's cap does not reach code that runs later.
    HxConfSetTarget(u"@None");
    EXPECT_EQ(loaded, c.loads) << error;
    if (c.loads) {
      EXPECT_EQ(project.GetLayerCount(), c.layers);
    } else {
      EXPECT_NE(DocLoadReason().find(u"ProjectXml MaxMembers"), std::u16string::npos);
      EXPECT_NE(error, 0);
    }
  }
}

namespace {

// What an empty layer may hold, in bytes of its description.
constexpr int64_t kEmptyLayerCostFactor = 26;

// Bytes the heap holds for the program now.
int64_t HeapBytes() {
#ifdef KVT_TEST_ASAN_HEAP
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  return static_cast<int64_t>(mallinfo2().uordblks);
#endif
}

// The text around the layers is the same for any count, so the size difference between two such
// documents is exactly the layer lines. The line of layer 0 is 40 bytes with its CR LF.
std::string EmptyLayers(int layers) {
  std::string doc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<KvtProject>\r\n<KvtLayers CurLayerPos=\"0\">\r\n";
  for (int i = 0; i < layers; ++i) doc += "<KvtLayer><Title>L" + std::to_string(i) + "</Title></KvtLayer>\r\n";
  return doc + "</KvtLayers>\r\n</KvtProject>\r\n";
}

// What the project read from the description holds on the heap, with the
// project's layer count.
std::pair<int64_t, int> HeldByProject(const std::string& path) {
  // Created before the first measurement, so the cost of a bare project is not counted.
  KvtMgr project(nullptr, 1);
  const int64_t before = HeapBytes();
  int error = 0;
  EXPECT_TRUE(project.ReadXml(U16(path), &error, nullptr)) << error;
  // The heap is read while the project is still alive. A braced list is evaluated left to right,
  // so the measurement comes before the layer count is asked for.
  return {HeapBytes() - before, project.GetLayerCount()};
}

}  // namespace

// An empty layer costs a small multiple of its description: what it does not
// use (attribute tables, display records of its own, saved flags, render-set
// names, the multi-user block) it holds only once something asks for it.
TEST_F(PrjXml, EmptyLayersCostASmallMultipleOfTheirDescription) {
  const std::string dir = TempDir("xmlcost");
  // Keeps the default cap in force, under which the largest case of 9,999 layers still loads.
  HxConfSetTarget(u"@None");
  { KvtLayer first; }  // what every layer shares is there before the count
  const std::string path = dir + "/empty.kvtex";
  WriteText(path, EmptyLayers(0));
  // The load of a description without layers is the baseline. Subtracting it below leaves what the
  // layers themselves hold.
  const auto [none, noLayers] = HeldByProject(path);
  EXPECT_EQ(noLayers, 0);
  // The bare document is 112 bytes, so at the factor of 26 the load may hold 2,912 bytes.
  EXPECT_LE(none, kEmptyLayerCostFactor * static_cast<int64_t>(EmptyLayers(0).size()));
  // One layer shows up a large cost for the first, and 9,999 shows up a cost that grows faster
  // than the count.
  for (int layers : {1, 1000, 9999}) {
    SCOPED_TRACE(layers);
    const std::string doc = EmptyLayers(layers);
    WriteText(path, doc);
    const auto [held, count] = HeldByProject(path);
    EXPECT_EQ(count, layers);
    const int64_t bytes = static_cast<int64_t>(doc.size() - EmptyLayers(0).size());
    // For 1,000 layers the lines add up to 41,890 bytes, so the layers may hold 1,089,140 bytes,
    // or about 1,089 for each one.
    EXPECT_LE(held - none, kEmptyLayerCostFactor * bytes)
        << (held - none) / layers << " bytes per layer for " << bytes / layers << " bytes of description";
  }
}

// The attribute tables of an empty layer are there for whoever asks, one per
// kind, and asking leaves the layer unmodified.
TEST_F(PrjXml, EmptyLayersMakeTheirTablesWhenAsked) {
  const std::string dir = TempDir("xmltables");
  const std::string path = dir + "/empty.kvtex";
  WriteText(path, EmptyLayers(10));
  auto project = Load(path);
  KvtLayer* layer = project->GetLayerAt(5);
  ASSERT_TRUE(layer);
  for (int kind : {KIND_NODE, KIND_ARC, KIND_POL, KIND_PNT}) {
    KvtDb* table = layer->GetDb(kind);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->GetRecordCount(), 0);
    // A second request returns the same table, so it is made once and kept by the layer.
    EXPECT_EQ(layer->GetDb(kind), table);
  }
  EXPECT_FALSE(layer->IsModified());
}

namespace {

// A description of `layers` empty layers and `tables` empty tables, cut
// short before its end when `broken`.
std::string Description(int layers, int tables, bool broken = false) {
  std::string doc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<KvtProject>\r\n<KvtLayers CurLayerPos=\"0\">\r\n";
  for (int i = 0; i < layers; ++i) doc += "<KvtLayer><Title>Layer " + std::to_string(i) + "</Title></KvtLayer>\r\n";
  doc += "</KvtLayers>\r\n<KvtDbs>\r\n";
  for (int i = 0; i < tables; ++i) doc += "<KvtDb><Title>Table " + std::to_string(i) + "</Title></KvtDb>\r\n";
  // The cut falls inside a closing tag after all the requested layers and tables, so everything
  // before it is well formed and the reader meets the error last.
  if (broken) return doc + "<KvtDb><Title>cut</Ti";
  return doc + "</KvtDbs>\r\n</KvtProject>\r\n";
}

}  // namespace

// A description refused part way (at the member cap, or broken text after
// thousands of members) leaves the project empty: every layer and table it
// had read is gone again, and with them the memory they held (an empty
// layer holds some 800 bytes; what stays, some 15 bytes a member at most,
// is the registries' own hash tables, kept for the next load).
TEST_F(PrjXml, ARefusedDescriptionLeavesNothingOfWhatItRead) {
  const std::string dir = TempDir("xmlrefused");
  // Layers and tables count together against the cap: 6,000 and 4,001 make 10,001, as do the
  // 10,001 layers alone. The third case stays far below it, so only the broken text can cause the
  // refusal.
  struct Case {
    const char* name;
    int layers, tables;
    bool broken;
  } cases[] = {
      {"one layer past the cap", 10001, 0, false},
      {"layers and tables past the cap", 6000, 4001, false},
      {"broken text after 3,000 members", 2000, 1000, true},
  };
  HxConfSetTarget(u"@None");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/refused.kvtex";
    WriteText(path, Description(c.layers, c.tables, c.broken));
    const int layersBefore = KvtLayer::GetLayerCount(), tablesBefore = KvtDb::GetRegistry().GetCount();
    KvtMgr project(nullptr, 1);
    // Counted again once the project exists, since a new project may register members of its own.
    // The refusal has to bring the registries back to these numbers, not to the earlier ones.
    const int layersOfNew = KvtLayer::GetLayerCount(), tablesOfNew = KvtDb::GetRegistry().GetCount();
    int error = 0;
    const int64_t before = HeapBytes();
    EXPECT_FALSE(project.ReadXml(U16(path), &error, nullptr));
    const int64_t held = HeapBytes() - before;
    // For 10,001 members the limit is 320,032 bytes, while that many empty layers at some 800
    // bytes would hold about 8 million. Layers left behind would therefore show clearly, and the
    // small remainder in the hash tables still passes.
    EXPECT_LT(held, 32 * static_cast<int64_t>(c.layers + c.tables)) << held << " bytes held after the refusal";
    EXPECT_NE(error, 0);
    EXPECT_EQ(project.GetLayerCount(), 0);
    EXPECT_EQ(project.GetDbCount(), 0);
    EXPECT_EQ(KvtLayer::GetLayerCount(), layersOfNew);
    EXPECT_EQ(KvtDb::GetRegistry().GetCount(), tablesOfNew);
    EXPECT_GE(layersOfNew, layersBefore);
    EXPECT_GE(tablesOfNew, tablesBefore);
    // The project takes a good description afterwards.
    WriteText(path, Description(2, 1));
    // The same project object is used again, so the counts of 2 and 1 below also show that nothing
    // from the refused load is mixed in.
    EXPECT_TRUE(project.ReadXml(U16(path), &error, nullptr)) << error;
    EXPECT_EQ(project.GetLayerCount(), 2);
    EXPECT_EQ(project.GetDbCount(), 1);
  }
}

// The index map and thumbnail images and the triangulated network travel in
// the description, each at its place in the order; a background project's
// display modes are written with it (and, like it, not read back).
TEST_F(PrjXml, ImagesNetworkAndBackgroundDisplayModesAreWritten) {
  const std::string dir = TempDir("xml-members");
  KvtMgr project(nullptr, 1);
  project.GetLayerFolder()->Add(NewLayer(u"A"));
  auto index = std::make_unique<KvtImage>();
  // The widths differ, 5 here and 4 for the thumbnail, so a load that swapped the two images would
  // be noticed.
  ASSERT_EQ(KvtImage::Create(index.get(), 5, 3, 8, 0, nullptr, 0), 1);
  // The project takes over the image. Until then the unique_ptr owns it, so a failed assertion
  // above frees it.
  project.SetIndexMap(index.release());
  auto thumb = std::make_unique<KvtImage>();
  ASSERT_EQ(KvtImage::Create(thumb.get(), 4, 2, 24, 0, nullptr, 0), 1);
  project.SetThumbnail(thumb.release());
  auto tin = std::make_unique<KvtTin>();
  for (const _FPOINT& p : {_FPOINT(0, 0, 10), _FPOINT(50, 0, 11), _FPOINT(0, 50, 12)}) tin->AddPoint(p.x, p.y, p.z);
  // Names its corners by point number counting from 1, so the three points have to be added first.
  tin->AddTriangle(1, 2, 3, 0);
  project.SetTin(tin.release());
  auto bk = std::make_unique<KvtMgr>(nullptr, 1);
  auto* evening = new KvtDispMode;
  evening->SetTitle(u"Evening");
  bk->AddDispMode(evening, 0);
  project.AddSubProject(bk.release());
  const std::string path = dir + "/p.kvtex";
  ASSERT_TRUE(project.SaveXml(U16(path), nullptr, nullptr, 0));

  const std::string text = ReadText(path);
  const size_t indexAt = text.find("<IndexMap>"), tinAt = text.find("<KvtTin>"),
               thumbAt = text.find("<ThumbnailImage>"), sysEnvAt = text.find("<SystemEnvParams");
  ASSERT_NE(indexAt, std::string::npos);
  ASSERT_NE(tinAt, std::string::npos);
  ASSERT_NE(thumbAt, std::string::npos);
  // Also fails if the SystemEnvParams element is absent, because npos is larger than any position
  // found.
  EXPECT_LT(sysEnvAt, indexAt);
  EXPECT_LT(indexAt, tinAt);
  EXPECT_LT(tinAt, thumbAt);
  const size_t modes = text.find("<BkProjectDispModes>");
  ASSERT_NE(modes, std::string::npos);
  // Cut down to the background project's section, so the project's own default mode, written
  // elsewhere in the file, does not enter the count.
  const std::string bkModes = text.substr(modes, text.find("</BkProjectDispModes>") - modes);
  EXPECT_EQ(Count(bkModes, "<KvtDispMode>"), 2u);  // its default one and "Evening"
  EXPECT_NE(bkModes.find("Evening"), std::string::npos);

  auto back = Load(path);
  ASSERT_NE(back->GetIndexMap(), nullptr);
  EXPECT_EQ(back->GetIndexMap()->GetWidth(), 5);
  ASSERT_NE(back->GetThumbnail(), nullptr);
  EXPECT_EQ(back->GetThumbnail()->GetWidth(), 4);
  ASSERT_NE(back->GetTin(), nullptr);
  EXPECT_EQ(back->GetTin()->m_nPoint, 3);
  EXPECT_EQ(back->GetTin()->m_nTri, 1);
  EXPECT_EQ(back->GetSubProjectCount(), 0);
  EXPECT_EQ(back->GetDispModeCount(), 0);  // the background's modes are not the project's
  EXPECT_FALSE(back->IsModified());
}

// The counts deal the pending items in order: a null entry uses up a place
// of a count, attribute names ignore case, and what no count takes is left
// in the list for the caller.
TEST_F(PrjXml, FolderCountsUseUpNullPlaces) {
  HxXmlParser parser;
  ASSERT_EQ(parser.ParseText(u"<RootLayerFolder title=\"R\" ITEMS=\"2\" Childs=\"1\">"
                             u"<layerfolder Title=\"S\" Items=\"1\"/></RootLayerFolder>"),
            1);
  COXParserElement* element = parser.GetRoot()->FindElement(u"RootLayerFolder");
  ASSERT_NE(element, nullptr);
  KvtFolder<KvtLayer> root;
  // The root's count of 2 uses up A and the null, so the root gets A alone. S's count of 1 then
  // takes B, and C is left over.
  std::vector<KvtLayer*> pending = {NewLayer(u"A"), nullptr, NewLayer(u"B"), NewLayer(u"C")};
  // Takes the dealt entries out of the list, which is why its size is checked afterwards.
  ReadFolderTreeXml(element, &root, pending, u"LayerFolder");
  EXPECT_EQ(root.GetName(), u"R");
  EXPECT_EQ(Titles(&root), u"A");
  ASSERT_EQ(root.GetFolderCount(0), 1);
  EXPECT_EQ(root.GetFolderAt(0)->GetName(), u"S");
  EXPECT_EQ(Titles(root.GetFolderAt(0)), u"B");
  ASSERT_EQ(pending.size(), 1u);
  // No folder took C, so it still belongs to the caller and has to be freed here.
  std::unique_ptr<KvtLayer> left(pending[0]);
  EXPECT_EQ(left->GetTitle(), u"C");
}
