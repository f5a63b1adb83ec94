// The parser's element events and target stack, and how picture file names
// written in a document are resolved: only inside the document's folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/KvtBase.h"
#include "style/StyleRecords.h"
#include "style/StyleXmlTestUtil.h"
#include "util/HxXmlValues.h"

namespace {

// Records every event it receives as "<tag>:<event>@<depth>".
class RecordingDoc : public KvtBase {
public:
  // The log is borrowed and must outlive the recorder. Several recorders may share one log, which
  // puts their events in a single sequence.
  explicit RecordingDoc(std::string tag, std::vector<std::string>* log) : m_tag(std::move(tag)), m_log(log) {}

  KvtBase* pushOn = nullptr;          // pushed as target when this element starts
  std::u16string pushElement;
  // Result handed back for each element event: 1 takes the element out of the tree, 0 leaves it
  // with its parent.
  int consume = 1;

  // The push happens inside the start event, so this recorder still logs the start of the element
  // itself and the pushed target receives what lies inside it.
  void OnXmlStart(COXParserElement* e, KvtBaseParser* p) override {
    Log("start " + Name(e), p);
    if (pushOn && e->GetName() == pushElement) p->PushTarget(pushOn);
  }
  int OnXmlElement(COXParserElement* e, KvtBaseParser* p) override {
    Log("element " + Name(e), p);
    return consume;
  }
  void OnXmlEnd(COXParserElement* e, KvtBaseParser* p) override { Log("end " + Name(e), p); }
  void OnXmlClose(KvtBaseParser* p) override { Log("close", p); }

private:
  static std::string Name(const COXParserElement* e) { return HxUtf8FromU16(e->GetName()); }
  // The depth is read from the parser at the moment of the event, which makes the expected lists
  // show nesting as well as order.
  void Log(const std::string& what, KvtBaseParser* p) {
    m_log->push_back(m_tag + ":" + what + "@" + std::to_string(p->GetDepth()));
  }
  std::string m_tag;
  std::vector<std::string>* m_log;
};

}  // namespace

TEST(KvtBaseParser, EventsOfEmptyAndFullElementsComeInProtocolOrder) {
  std::vector<std::string> log;
  RecordingDoc doc("d", &log);
  KvtBaseParser parser(1);
  parser.PushTarget(&doc);
  ASSERT_EQ(parser.ParseText(u"<A><B/><C>text</C></A>"), 1);
  // B is empty and yields a single element event, while C has content and yields start, end and
  // then element. The root gets a start and finally a close at depth 0, but no end or element
  // event.
  const std::vector<std::string> expected = {
      "d:start [Root]@0", "d:start A@1",   "d:element B@2", "d:start C@2", "d:end C@2",
      "d:element C@2",    "d:end A@1",     "d:element A@1", "d:close@0",
  };
  EXPECT_EQ(log, expected);
  // The parse has removed the target that was pushed before it.
  EXPECT_EQ(parser.TopTarget(), nullptr);
}

TEST(KvtBaseParser, ContainedDocumentGetsTheInnerEventsAndLeavesAtItsEnd) {
  std::vector<std::string> log;
  RecordingDoc outer("o", &log), inner("i", &log);
  outer.pushOn = &inner;
  outer.pushElement = u"Layer";
  KvtBaseParser parser(1);
  parser.PushTarget(&outer);
  ASSERT_EQ(parser.ParseText(u"<Project><Layer><Pen/></Layer><Memo/></Project>"), 1);
  // Layer starts with the outer recorder, Pen at depth 3 goes to the inner one, and the inner one
  // is closed at depth 2 before the outer one sees the end of Layer. Nobody pops the inner target
  // by hand, and Memo already goes to the outer recorder again.
  const std::vector<std::string> expected = {
      "o:start [Root]@0", "o:start Project@1", "o:start Layer@2", "i:element Pen@3", "i:close@2",
      "o:end Layer@2",    "o:element Layer@2", "o:element Memo@2", "o:end Project@1", "o:element Project@1",
      "o:close@0",
  };
  EXPECT_EQ(log, expected);
}

TEST(KvtBaseParser, UnconsumedElementsStayWithTheirParent) {
  std::vector<std::string> log;
  RecordingDoc doc("d", &log);
  // With 0 from the element event, both ArcPen and its child DashStyle must still be in the tree
  // after the parse.
  doc.consume = 0;
  KvtBaseParser parser(1);
  parser.PushTarget(&doc);
  ASSERT_EQ(parser.ParseText(u"<ArcPen><DashStyle>1,2</DashStyle></ArcPen>"), 1);
  const COXParserElement* pen = parser.GetRoot()->FindElement(u"ArcPen");
  ASSERT_NE(pen, nullptr);
  EXPECT_NE(pen->FindElement(u"DashStyle"), nullptr);
}

TEST(KvtBaseParser, WithoutTargetTheDefaultResultDecides) {
  // The constructor argument stands in for the element result when no target is pushed: 1 drops A,
  // 0 keeps it.
  KvtBaseParser dropping(1), keeping(0);
  dropping.ParseText(u"<A/>");
  keeping.ParseText(u"<A/>");
  EXPECT_EQ(dropping.GetRoot()->FindElement(u"A"), nullptr);
  EXPECT_NE(keeping.GetRoot()->FindElement(u"A"), nullptr);
}

TEST(KvtBaseParser, StateStack) {
  KvtBaseParser parser;
  EXPECT_EQ(parser.TopState(), 0);
  // The result is the number of states held before the push, not the previous state: the second
  // push returns 1, although the state below it is 5.
  EXPECT_EQ(parser.PushState(5), 0);
  EXPECT_EQ(parser.PushState(7), 1);
  EXPECT_EQ(parser.TopState(), 7);
  parser.PopState();
  parser.PopState();
  // Two states were pushed, so this third pop meets an empty stack and must do nothing.
  parser.PopState();
  EXPECT_EQ(parser.TopState(), 0);
  parser.PopTarget();  // empty stacks stay empty
  EXPECT_EQ(parser.TopTarget(), nullptr);
}

TEST(KvtBaseParser, PicturePathsResolveOnlyInsideTheDocumentFolder) {
  HxTestDir dir;
  // Only the picture folder is created, none of the pictures. A name is therefore judged by where
  // it leads, not by whether the file exists.
  std::filesystem::create_directories(dir.Path() + "/doc.Images");
  KvtBaseParser parser;
  parser.SetDocPath(dir.WPath("doc.xml"));
  // Both slash directions and an absolute path into the folder are accepted. Refused are names
  // that climb out with "..", absolute paths elsewhere, network shares, URLs and blank names.
  struct Case {
    std::u16string name;
    bool found;
  } cases[] = {
      {u"pat.png", true},
      {u"doc.Images\\pat.png", true},
      {u"./doc.Images/pat.png", true},
      {dir.WPath("doc.Images\\pat.png"), true},
      {u"..\\secret.png", false},
      {u"doc.Images/../../secret.png", false},
      {u"/etc/passwd", false},
      {u"C:\\Windows\\win.ini", false},
      {u"\\\\server\\share\\x.png", false},
      {u"http://example.org/x.png", false},
      {u"file:///etc/passwd", false},
      {u"", false},
      {u"   ", false},
  };
  for (const Case& c : cases) {
    // An empty result is the refusal; there is no separate error value.
    const std::u16string full = parser.ResolvePath(c.name);
    EXPECT_EQ(!full.empty(), c.found) << HxUtf8FromU16(c.name);
  }
  EXPECT_EQ(parser.ResolvePath(u"pat.png"), dir.WPath("pat.png"));
  // Without a document path there is no folder to resolve against, and a document loaded from a
  // URL has no local folder either.
  KvtBaseParser noDoc;
  EXPECT_EQ(noDoc.ResolvePath(u"pat.png"), u"");
  noDoc.SetDocPath(u"https://example.org/maps/doc.xml");
  EXPECT_EQ(noDoc.ResolvePath(u"pat.png"), u"");
}

TEST(KvtBaseParser, BitmapFileBesideTheDocumentIsLoadedThroughTheHook) {
  HxTestDir dir;
  RawPictureHooks hooks;
  StyleBlock dib = TestDib(4, 2, 8);
  ASSERT_TRUE(RawSave(dib.Data(), dib.Size(), dir.WPath("pat.bmp")));
  // Nine bytes are the text without its terminating zero: a file that exists but holds no bitmap.
  ASSERT_TRUE(RawSave(reinterpret_cast<const uint8_t*>("not a dib"), 9, dir.WPath("bad.bmp")));

  ParsedXml doc(u"<P><BitmapFile>pat.bmp</BitmapFile><BitmapFile>bad.bmp</BitmapFile>"
                u"<BitmapFile>missing.bmp</BitmapFile></P>");
  doc.parser.SetDocPath(dir.WPath("doc.xml"));
  const COXParserElement* p = doc.First();
  ASSERT_EQ(p->NumObjects(), 3);
  StyleBlock loaded = doc.parser.LoadBitmapFile(static_cast<const COXParserElement*>(p->GetObject(0)));
  ASSERT_TRUE(loaded.IsDib());
  EXPECT_EQ(loaded.Size(), dib.Size());
  // An unreadable bitmap and a missing file give the same result, an empty block.
  EXPECT_FALSE(doc.parser.LoadBitmapFile(static_cast<const COXParserElement*>(p->GetObject(1))));
  EXPECT_FALSE(doc.parser.LoadBitmapFile(static_cast<const COXParserElement*>(p->GetObject(2))));

  // The brush keeps the loaded size; a failed load leaves both empty.
  ParsedXml brushXml(u"<PolBrush Pattern=\"BITMAP\"><BitmapFile>pat.bmp</BitmapFile></PolBrush>");
  brushXml.parser.SetDocPath(dir.WPath("doc.xml"));
  _POLBRUSH brush;
  ReadPolBrushXml(&brushXml.parser, brushXml.First(), brush);
  EXPECT_EQ(brush.ImageSize, static_cast<int32_t>(dib.Size()));
  NoPictureHooks none;
  // The same brush is read again on purpose: it still holds the image of the first read, so the
  // failed load has to clear both the image and its size.
  ReadPolBrushXml(&brushXml.parser, brushXml.First(), brush);
  EXPECT_FALSE(brush.Image);
  EXPECT_EQ(brush.ImageSize, 0);
}
