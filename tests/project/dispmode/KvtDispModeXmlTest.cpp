// The XML form of a display mode: what is written, and what the reader takes.
#include <gtest/gtest.h>

#include <string>

#include "project/KvtDispMode.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"
#include "util/HxXmlFile.h"
#include "util/HxXmlWriter.h"

namespace {

// Returns the written document as bytes. The length comes from the file, since the buffer need not
// end in a zero, and the string is a copy that outlives the memory file. EXPECT is used because
// ASSERT cannot stand in a function that returns a value.
std::string XmlOf(KvtDispMode& mode) {
  HxMemFile file;
  HxXmlWriter writer;
  writer.SetFile(&file);
  EXPECT_TRUE(mode.WriteXmlBody(&writer, 0, nullptr));
  return std::string(reinterpret_cast<const char*>(file.GetBufferPtr()), static_cast<size_t>(file.GetLength()));
}

int ReadText(KvtDispMode& mode, const std::string& text) {
  HxMemFile file;
  file.Write(text.data(), static_cast<unsigned>(text.size()));
  // Writing leaves the position at the end, so without this step the reader would find nothing.
  file.SeekToBegin();
  return mode.ReadXmlFromFile(&file, 0, nullptr);
}

// A plain substring search, so the fragments the tests look for must match in spacing too, such as
// the two spaces before NodeAttrib.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(DispModeXml, WithoutRecordsWritesNoLayerListButAlwaysTheOrder) {
  KvtDispMode mode;
  const std::string text = XmlOf(mode);
  EXPECT_FALSE(Has(text, "LayerDispModes")) << text;
  EXPECT_TRUE(Has(text, "<DrawOrder>")) << text;
  EXPECT_TRUE(Has(text, "</DrawOrder>")) << text;
  EXPECT_TRUE(Has(text, "TNode=\"1\" JNode=\"1\"  NodeAttrib=\"0\"")) << text;
  EXPECT_TRUE(Has(text, "Frame=\"1\" Image=\"1\"  ScaleCtrl=\"1\" />")) << text;
  EXPECT_TRUE(Has(text, "</KvtDispMode>\r\n")) << text;
}

TEST(DispModeXml, SkipIsWrittenAsOneOrZero) {
  KvtDispMode mode;
  // Any nonzero Skip is written as 1, so the 5 does not survive a save. The reader is less strict
  // and keeps a 2 as it is, as ReaderRules shows.
  mode.SetDrawOrder({{5, 0, 101}, {0, 0, 2}});
  const std::string text = XmlOf(mode);
  EXPECT_TRUE(Has(text, "<DOE ID=\"101\" Skip=\"1\"/>")) << text;
  EXPECT_TRUE(Has(text, "<DOE ID=\"2\" Skip=\"0\"/>")) << text;
}

TEST(DispModeXml, RoundTripOfThreeLayersAndTwentyEntries) {
  KvtDispMode mode;
  // The title holds characters that are markup in XML, so it comes back whole only if the writer
  // escapes them.
  mode.SetTitle(u"Plan <A&B>");
  _DISPMODE& m = *mode.GetModeRecord();
  m.Grid = 1;
  m.BackProject = 12;
  m.DrawLayerMode = 1;
  // 0.125 and 300 have exact binary forms, so the values read back can be compared without a
  // tolerance.
  m.GridSpace = _FPOINT(0.125, 300, 0);
  m.Foreground.ArcVertex = 1;
  m.Background.PntAttrib = 1;
  for (int i = 0; i < 3; ++i) {
    LayerDispMode r;
    r.m_strTitle = u"\\F\\L" + std::u16string(1, static_cast<char16_t>(u'0' + i));
    r.m_nStatus = 2;
    r.m_strRender = {u"n", u"a", u"p", u"t", u"mesh"};
    r.Disp(2, 1).LDAttrib[3] = 4;
    r.m_BkImage.Disp = 1;
    r.m_BkImage.Level = 6;
    r.TextInScreen = 1;
    r.m_ScaleDispControl.Ctrl = 2;
    r.m_ScaleDispControl.MaxDenomi = 1000.0f;
    LayerDispField f;
    f.Name = u"Höhe \"x\"";
    f.DispKeyB = 3;
    f.RenderSubKey = 2;
    f.Type = 4;
    // Title and order both follow i, so a record read into the wrong place is noticed: record 1
    // must have title \F\L1 and order 1.
    f.Order = i;
    r.m_Fields[3].push_back(f);
    mode.AddLayerDispMode(r);
  }
  std::vector<_KvtPaintDrawOrder> order;
  // Skip alternates between 0 and 1, the two values that survive writing. The last entry, i = 19,
  // has ID 19 * 50 = 950 and Skip 1.
  for (int i = 0; i < 20; ++i) order.push_back({static_cast<uint8_t>(i & 1), 0, static_cast<uint16_t>(i * 50)});
  mode.SetDrawOrder(order);

  KvtDispMode back;
  // Marked first to show that a successful read clears the flag.
  back.SetModified(TRUE);
  ASSERT_TRUE(ReadText(back, XmlOf(mode)));
  EXPECT_EQ(back.IsModified(), 0);
  EXPECT_EQ(back.GetTitle(), u"Plan <A&B>");
  const _DISPMODE& b = *back.GetModeRecord();
  EXPECT_EQ(b.Grid, 1);
  EXPECT_EQ(b.BackProject, 12);
  EXPECT_EQ(b.DrawLayerMode, 1);
  EXPECT_EQ(b.GridSpace.x, 0.125);
  EXPECT_EQ(b.GridSpace.y, 300.0);
  EXPECT_EQ(b.Foreground.ArcVertex, 1);
  EXPECT_EQ(b.Background.PntAttrib, 1);
  // Stops the test on a wrong count, because the record below is used through its pointer, which
  // is null past the end.
  ASSERT_EQ(back.GetLayerDispCount(), 3);
  const LayerDispMode& r = *back.GetLayerDispMode(1);
  EXPECT_EQ(r.m_strTitle, u"\\F\\L1");
  EXPECT_EQ(r.m_nStatus, 2);
  EXPECT_EQ(r.m_strRender[2], u"p");
  EXPECT_TRUE(r.m_strRender[4].empty());  // the mesh kind has no XML form
  EXPECT_EQ(r.Disp(2, 1).LDAttrib[3], 4);
  EXPECT_EQ(r.m_BkImage.Level, 6);
  EXPECT_EQ(r.TextInScreen, 1);
  EXPECT_EQ(r.m_ScaleDispControl.MaxDenomi, 1000.0f);
  ASSERT_EQ(r.m_Fields[3].size(), 1u);
  EXPECT_EQ(r.m_Fields[3][0].Name, u"Höhe \"x\"");
  EXPECT_EQ(r.m_Fields[3][0].DispKeyB, 3);
  EXPECT_EQ(r.m_Fields[3][0].Order, 1);
  std::vector<_KvtPaintDrawOrder> read;
  back.GetDrawOrder(read);
  ASSERT_EQ(read.size(), 20u);
  EXPECT_EQ(read[19].ID, 950);
  EXPECT_EQ(read[19].Skip, 1);
}

TEST(DispModeXml, ReaderRules) {
  KvtDispMode mode;
  // Set before reading, since attributes missing from the text must leave the old values in place.
  mode.GetModeRecord()->GridSpace = _FPOINT(5, 6, 7);
  mode.GetModeRecord()->Wai = 1;
  // The root name is in capitals while the writer uses mixed case, so names match without regard
  // to case. The two layer records stand directly under the root, without an enclosing list, and
  // are still taken.
  const std::string text =
      "<KVTDISPMODE><mode Grid=\"257\" GridType=\"3\"><BACKGROUND TNode=\"1\"/></mode>"
      "<DrawOrder><DOE Skip=\"2\"/><DOE ID=\"70000\"/><Other ID=\"5\"/></DrawOrder>"
      "<LayerDispMode><LayerTitle>A</LayerTitle></LayerDispMode>"
      "<LayerDispMode><LayerTitle>B</LayerTitle><PntField><Field Name=\"x\" Type=\"9\"/></PntField></LayerDispMode>"
      "</KVTDISPMODE>";
  ASSERT_TRUE(ReadText(mode, text));
  const _DISPMODE& m = *mode.GetModeRecord();
  // 257 is 0x101, so its low byte 1 remains.
  EXPECT_EQ(m.Grid, 1);  // cut to a byte
  EXPECT_EQ(m.GridType, 3);
  EXPECT_EQ(m.Wai, 1);  // no attribute: kept
  EXPECT_EQ(m.GridSpace.x, 5.0);
  EXPECT_EQ(m.GridSpace.z, 7.0);
  EXPECT_EQ(m.Background.TNode, 1);
  std::vector<_KvtPaintDrawOrder> order;
  mode.GetDrawOrder(order);
  // Two entries, because the element Other is passed over even though it has an ID.
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0].ID, 0);
  EXPECT_EQ(order[0].Skip, 2);
  // The code is cut to 16 bits: 70000 - 65536 = 4464. The entry before it has no ID and reads as
  // 0.
  EXPECT_EQ(order[1].ID, static_cast<uint16_t>(70000));
  ASSERT_EQ(mode.GetLayerDispCount(), 2);
  EXPECT_EQ(mode.GetLayerDispMode(1)->m_strTitle, u"B");
  ASSERT_EQ(mode.GetLayerDispMode(1)->m_Fields[3].size(), 1u);
  EXPECT_EQ(mode.GetLayerDispMode(1)->m_Fields[3][0].Type, 9);
}
