// The text form: the reader's rules as one table of documents, the writer's
// lines, and hostile documents.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "render/sym/CLineSymbol.h"
#include "tests/render/sym/SymTestKit.h"

namespace {

// Writes all six attributes because the reader refuses a list that lacks one. The title is
// inserted without escaping, so it must not contain markup characters.
std::string List(const std::string& type, const std::string& body, const std::string& title = "t") {
  return "<SYMLIST TITLE=\"" + title + "\" KEY=\"1\" TYPE=\"" + type + "\" ID=\"1\" EDIT=\"0\" TIME=\"0\">" + body +
         "</SYMLIST>\n";
}

std::string Def(const std::string& body, const std::string& attrs = "ID=\"1\" ATTR=\"1\" NAME=\"n\"") {
  return "<SYMDEF_DEF N=\"1\"><SYMDEF " + attrs + ">" + body + "</SYMDEF></SYMDEF_DEF>";
}

// The default attributes omit EDP_LEN, which the reader takes as 0. A caller that passes attrs
// replaces the whole set and must repeat every required attribute, not just the one it changes.
std::string Line(const std::string& body, const std::string& attrs =
                                              "DIR=\"RIGHT\" LEN=\"0\" DRAWMODE=\"\" CHK_F=\"0\" RPT_LEN=\"1\" STP_LEN=\"0\"") {
  return "<LINE_DEF N=\"1\"><SLINE " + attrs + ">" + body + "</SLINE></LINE_DEF>";
}

// n is only the announced count and is not checked against the elements in parts; tests announce
// 20 for nine of them.
std::string Parts(const std::string& parts, int n = 1) {
  return "<PART_DEF N=\"" + std::to_string(n) + "\">" + parts + "</PART_DEF>";
}

// Shares ownership of the lists, so they stay valid after the library that read them is gone. At
// throws for a missing list instead of reading past the end.
struct Loaded {
  int result = 0;
  std::shared_ptr<const SymLibraryLists> lists;
  const SYMLIST& At(size_t i) const { return lists->lists.at(i); }
  size_t Count() const { return lists->lists.size(); }
};

Loaded LoadText(const std::string& text) {
  SymScratch scratch;
  CLineSymbol lib;
  Loaded out;
  // The declaration is added here, so the documents in the tests start at their first element.
  // Text is stored under a .sym name, which Load must recognise by its content.
  out.result = lib.Load(scratch.Write("kvt.sym", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + text));
  out.lists = lib.Lists();
  return out;
}

std::string SaveText(const std::vector<SYMLIST>& lists) {
  SymScratch scratch;
  CLineSymbol lib;
  lib.SetLists(lists);
  lib.SaveXml(scratch.Wide("out.xml"));
  // The file's text comes back as written, with its line ends and tabs, which the writer test
  // compares.
  return SymScratch::Read(scratch.Path("out.xml"));
}

}  // namespace

TEST(SymLibraryText, ReaderRules) {
  const std::string rpt = "<PART FUNC=\"SPC\" FLAG=\"1\" L=\"2\"/>";
  struct Case {
    const char* what;
    std::string text;
    std::function<void(const Loaded&)> check;
  } cases[] = {
      {"two lists side by side, no root",
       List("ARC", Def(""), "a") + List("PNT", Def(""), "b"),
       [](const Loaded& l) {
         // Two top-level elements are not well-formed XML, yet both lists must be read, in
         // document order.
         ASSERT_EQ(l.Count(), 2u);
         EXPECT_STREQ(l.At(0).TITLE, "a");
         EXPECT_EQ(l.At(1).TYPE, kSymTypePnt);
       }},
      {"the same wrapped in an outer element",
       "<Any>" + List("ARC", Def(""), "a") + List("PNT", Def(""), "b") + "</Any>",
       [](const Loaded& l) { ASSERT_EQ(l.Count(), 2u); }},
      {"names in any letter case",
       "<symlist title=\"x\" key=\"4\" type=\"POL\" id=\"1\" edit=\"2\" time=\"3\"><symdef_def n=\"1\">"
       "<symdef id=\"1\" attr=\"9\" name=\"q\"/></symdef_def></symlist>",
       [](const Loaded& l) {
         // Element and attribute names match in any case, but the value of TYPE does not: POL is
         // accepted here, while the lower-case arc of the next row refuses its list.
         ASSERT_EQ(l.Count(), 1u);
         EXPECT_EQ(l.At(0).KEY, 4);
         EXPECT_EQ(l.At(0).SYMDEF_DEF.at(0).ATTR, 9);
       }},
      {"TYPE arc refuses the list", List("arc", Def("")), [](const Loaded& l) { EXPECT_EQ(l.Count(), 0u); }},
      {"a missing attribute refuses the list",
       "<SYMLIST TITLE=\"t\" KEY=\"1\" TYPE=\"ARC\" ID=\"1\" EDIT=\"0\">" + Def("") + "</SYMLIST>",
       [](const Loaded& l) { EXPECT_EQ(l.Count(), 0u); }},
      {"SYMDEF_DEF N 0 and no phases refuses the list",
       List("ARC", "<SYMDEF_DEF N=\"0\"><SYMDEF ID=\"1\" ATTR=\"1\" NAME=\"n\"/></SYMDEF_DEF>"),
       [](const Loaded& l) { EXPECT_EQ(l.Count(), 0u); }},
      {"N 2 with three members, the first without NAME",
       List("ARC", "<SYMDEF_DEF N=\"2\"><SYMDEF ID=\"1\" ATTR=\"1\"/><SYMDEF ID=\"1\" ATTR=\"2\" NAME=\"b\"/>"
                   "<SYMDEF ID=\"1\" ATTR=\"3\" NAME=\"c\"/></SYMDEF_DEF>"),
       [](const Loaded& l) {
         ASSERT_EQ(l.Count(), 1u);
         // The refused first member does not use up one of the two announced places, so the second
         // and third are both kept.
         ASSERT_EQ(l.At(0).SYMDEF_DEF.size(), 2u);
         EXPECT_EQ(l.At(0).SYMDEF_DEF[0].ATTR, 2);
         EXPECT_EQ(l.At(0).SYMDEF_DEF[1].ATTR, 3);
       }},
      {"N 1000000000 is only a hint",
       List("ARC", "<SYMDEF_DEF N=\"1000000000\"><SYMDEF ID=\"1\" ATTR=\"1\" NAME=\"n\"/></SYMDEF_DEF>"),
       [](const Loaded& l) {
         ASSERT_EQ(l.Count(), 1u);
         EXPECT_EQ(l.At(0).SYMDEF_DEF.size(), 1u);
         // The allocation count follows the members really read, one here, and not the announced
         // number, so a document cannot demand memory by its N alone.
         EXPECT_EQ(l.At(0).nDefAlloc, 1);
       }},
      {"an index list of the wrong length refuses only its line",
       List("ARC", "<SYMDEF_DEF N=\"1\"><SYMDEF ID=\"1\" ATTR=\"1\" NAME=\"n\"><LINE_DEF N=\"2\">"
                   "<SLINE DIR=\"LEFT\" LEN=\"1\" DRAWMODE=\"BP\" CHK_F=\"0\" RPT_LEN=\"1\" STP_LEN=\"0\">"
                   "<STP N=\"3\">0, 1</STP></SLINE>"
                   "<SLINE DIR=\"left\" LEN=\"2\" DRAWMODE=\"\" CHK_F=\"0\" RPT_LEN=\"1\" STP_LEN=\"0\"/>"
                   "</LINE_DEF></SYMDEF></SYMDEF_DEF>"),
       [](const Loaded& l) {
         const SYMDEF& d = l.At(0).SYMDEF_DEF.at(0);
         // The first line announces three indices and gives two, so it alone is dropped. LEN 2
         // shows that the survivor is the second line, whose lower-case DIR is accepted, unlike a
         // lower-case TYPE.
         ASSERT_EQ(d.LINE_DEF.size(), 1u);
         EXPECT_DOUBLE_EQ(d.LINE_DEF[0].LEN, 2);
         EXPECT_EQ(d.LINE_DEF[0].DIR, kSymDirLeft);
       }},
      {"values in quotes, colours, DXY with one number",
       List("POL", Def("<DXY> \"5\"</DXY><DRAWCOLOR> \"255,0,0\" </DRAWCOLOR><MASKCOLOR>#FF0000</MASKCOLOR>"
                       "<RECT> \"1,2,3\"</RECT><MATMODE>rnd</MATMODE><MASKWIDTH>\"0.5\"</MASKWIDTH>")),
       [](const Loaded& l) {
         // Numbers missing from the end of a value become 0: one number for DXY leaves y at 0, and
         // three for RECT fill x1, y1 and x2 but leave y2 at 0. Quotes and blanks around a value
         // are ignored.
         const SYMDEF& d = l.At(0).SYMDEF_DEF.at(0);
         EXPECT_DOUBLE_EQ(d.DXY.x, 5);
         EXPECT_DOUBLE_EQ(d.DXY.y, 0);
         // Both notations mean pure red. A COLORREF keeps red in its lowest byte, so 255,0,0 and
         // #FF0000 both give 0x0000FF and not 0xFF0000.
         EXPECT_EQ(d.DRAWCOLOR, 0x0000FFu);
         EXPECT_EQ(d.MASKCOLOR, 0x0000FFu);
         EXPECT_DOUBLE_EQ(d.RECT.x2, 3);
         EXPECT_DOUBLE_EQ(d.RECT.y2, 0);
         EXPECT_EQ(d.MATMODE, kSymMatRnd);
         EXPECT_DOUBLE_EQ(d.MASKWIDTH[0], 0.5);
         EXPECT_DOUBLE_EQ(d.MASKWIDTH[1], 0);
       }},
      {"MASKMODE org;usr",
       List("PNT", Def("<MASKMODE>org;usr</MASKMODE>")),
       [](const Loaded& l) { EXPECT_EQ(l.At(0).SYMDEF_DEF.at(0).MASKMODE, 0xC); }},
      {"DRAWMODE keywords, EDP_LEN absent",
       List("ARC", Def(Line("", "DIR=\"CENTER\" LEN=\"0\" DRAWMODE=\"KAHEN | KOTEI_S\" CHK_F=\"2\" RPT_LEN=\"1\" "
                               "STP_LEN=\"0\""))),
       [](const Loaded& l) {
         const SLINE& s = l.At(0).SYMDEF_DEF.at(0).LINE_DEF.at(0);
         // The two keywords are combined as bits, 2 and 4 making 6. The missing EDP_LEN does not
         // refuse the line but reads as 0.
         EXPECT_EQ(s.DRAWMODE, 6);
         EXPECT_EQ(s.CHK_F, 2);
         EXPECT_EQ(s.EDP_LEN, 0);
       }},
      {"DIR UP refuses the line",
       List("ARC", Def(Line("", "DIR=\"UP\" LEN=\"0\" DRAWMODE=\"\" CHK_F=\"0\" RPT_LEN=\"1\" STP_LEN=\"0\""))),
       [](const Loaded& l) { EXPECT_TRUE(l.At(0).SYMDEF_DEF.at(0).LINE_DEF.empty()); }},
      {"user line points in pairs, N replaced",
       List("PNT", "<USRPHASE_DEF N=\"1\"><USRPHASE ID=\"3\"><USRLINE_DEF N=\"2\">"
                   "<USRLINE N=\"9\" W=\"0.2\"><POS>1.5,2, 3,4, 5</POS></USRLINE>"
                   "<USRLINE N=\"0\" W=\"0.2\"></USRLINE>"
                   "</USRLINE_DEF><USRCIRCLE_DEF N=\"1\"><USRCIRCLE N=\"1\" W=\"1\"><POS>0,0</POS></USRCIRCLE>"
                   "</USRCIRCLE_DEF></USRPHASE></USRPHASE_DEF>"),
       [](const Loaded& l) {
         const USRPHASE& p = l.At(0).USRPHASE_DEF.at(0);
         EXPECT_EQ(p.ID, 3);
         ASSERT_EQ(p.USRLINE_DEF.size(), 2u);
         // Five numbers make two points, (1.5, 2) and (3, 4); the fifth has no partner and is
         // dropped.
         ASSERT_EQ(p.USRLINE_DEF[0].POS.size(), 2u);
         EXPECT_DOUBLE_EQ(p.USRLINE_DEF[0].POS[1].y, 4);
         // A user line without any POS element is kept with no points. The next row shows the
         // difference: a POS that is present but blank refuses the line.
         EXPECT_TRUE(p.USRLINE_DEF[1].POS.empty());
         EXPECT_TRUE(p.USRCIRCLE_DEF.empty());  // no L: refused
       }},
      {"an empty POS refuses its user line",
       List("PNT", "<USRPHASE_DEF N=\"1\"><USRPHASE ID=\"1\"><USRLINE_DEF N=\"1\">"
                   "<USRLINE N=\"0\" W=\"0.2\"><POS>\n</POS></USRLINE></USRLINE_DEF></USRPHASE></USRPHASE_DEF>"),
       [](const Loaded& l) { EXPECT_TRUE(l.At(0).USRPHASE_DEF.at(0).USRLINE_DEF.empty()); }},
      {"parts of a line list",
       List("ARC", Def(Line(Parts("<PART FUNC=\"USR\" FLAG=\"0\" SEC=\"3\"/>"
                                  "<PART FUNC=\"ARC\" FLAG=\"0\" L=\"2\" W=\"0.1\" SANG=\"0\" EANG=\"90\"/>"
                                  "<PART FUNC=\"OFF\" FLAG=\"0\" XOFF=\"1\" YOFF=\"1\"/>"
                                  "<PART FUNC=\"spc\" FLAG=\"0\" L=\"1\"/>"
                                  "<PART FUNC=\"TRI\" FLAG=\"0\" HL=\"1\" VL=\"1\" W=\"1\" ANG=\"0\"/>"
                                  "<part func=\"SWV\" flag=\"3x\" VL=\"1\" CICLE=\"abc\" HL=\"1\" W=\"1\" SANG=\"0\" ANG=\"9\"/>"
                                  "<PART FUNC=\"NSP\" FLAG=\"0\" W=\"4\"/>"
                                  "<PART FUNC=\"CHK\" FLAG=\"0\" LN=\"0.5\" PN=\"0\" CN=\"1\"/>" + rpt,
                                  20)))),
       [](const Loaded& l) {
         const std::vector<PART>& p = l.At(0).SYMDEF_DEF.at(0).LINE_DEF.at(0).PART_DEF;
         // Nine parts go in and six stay. OFF and TRI are not accepted in a line list, and the
         // value spc must be in capitals, although element and attribute names may be in lower
         // case.
         ASSERT_EQ(p.size(), 6u);
         EXPECT_EQ(p[0].FUNC, kSymUsr);
         EXPECT_DOUBLE_EQ(p[0].P[0], 3);
         EXPECT_EQ(p[1].FUNC, kSymArc);
         EXPECT_EQ(p[2].FUNC, kSymSwv);
         // Numbers are read as far as they make sense: 3x gives 3, and abc, as the CICLE value in
         // P[1], gives 0.
         EXPECT_EQ(p[2].FLAG, 3);
         EXPECT_DOUBLE_EQ(p[2].P[1], 0);
         // P[5] is the place of ANG. A line list ignores the 9 given here, whereas a polygon list
         // needs the attribute and stores it.
         EXPECT_DOUBLE_EQ(p[2].P[5], 0);
         EXPECT_EQ(p[3].FUNC, kSymNsp);
         // The W of 4 is not taken over, since NSP keeps no value in P[0].
         EXPECT_DOUBLE_EQ(p[3].P[0], 0);
         EXPECT_EQ(p[4].FUNC, kSymChk);
         EXPECT_DOUBLE_EQ(p[4].P[0], 0.5);
         EXPECT_DOUBLE_EQ(p[4].P[2], 1);
         EXPECT_EQ(p[5].FUNC, kSymSpc);
       }},
      {"parts of point and polygon lists",
       List("PNT", Def(Parts("<PART FUNC=\"SPC\" FLAG=\"0\" L=\"1\"/>"
                             "<PART FUNC=\"TRI\" FLAG=\"0\" HL=\"1\" VL=\"1\" W=\"1\" ANG=\"0\"/>"
                             "<PART FUNC=\"CLN\" FLAG=\"2\" RL=\"1\" W=\"1\" L=\"1\" DANG=\"5\" SANG=\"0\"/>",
                             3))) +
           List("POL", Def(Parts("<PART FUNC=\"SWV\" FLAG=\"0\" VL=\"1\" CICLE=\"2\" HL=\"1\" W=\"1\" SANG=\"0\"/>"
                                 "<PART FUNC=\"SWV\" FLAG=\"0\" VL=\"1\" CICLE=\"2\" HL=\"1\" W=\"1\" SANG=\"0\" ANG=\"7\"/>",
                                 2))),
       [](const Loaded& l) {
         ASSERT_EQ(l.Count(), 2u);
         const std::vector<PART>& p = l.At(0).SYMDEF_DEF.at(0).PART_DEF;
         // A point list refuses SPC, which a line list takes, and accepts TRI, which a line list
         // refuses.
         ASSERT_EQ(p.size(), 2u);
         EXPECT_EQ(p[0].FUNC, kSymTri);
         EXPECT_EQ(p[1].FUNC, kSymCln);
         const std::vector<PART>& q = l.At(1).SYMDEF_DEF.at(0).PART_DEF;
         // The SWV without ANG is refused in a polygon list, so only the second one remains, with
         // its 7 in P[5].
         ASSERT_EQ(q.size(), 1u);
         EXPECT_DOUBLE_EQ(q[0].P[5], 7);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Loaded l = LoadText(c.text);
    // A failed ASSERT inside a check leaves only that lambda, so the later rows still run. An
    // exception from at() ends the whole test instead.
    c.check(l);
  }
}

TEST(SymLibraryText, TwentyNineListsAtMost) {
  std::string text;
  for (int i = 0; i < 31; ++i) text += List("ARC", Def(""), "l" + std::to_string(i));
  const Loaded l = LoadText(text);
  // The first 29 lists are kept and the rest ignored, so l28 is the last title while l29 and l30
  // are lost.
  ASSERT_EQ(l.Count(), 29u);
  EXPECT_STREQ(l.At(28).TITLE, "l28");
}

TEST(SymLibraryText, LongTitlesAndValuesAreCut) {
  const std::string title(200, 'T');
  std::string modes;
  // Each repeat is 8 characters, so YOHAKU starts at 4000. The first 1023 hold 127 whole repeats
  // (1016 characters) and the start of another, and repeating one keyword sets the same bit again.
  for (int i = 0; i < 500; ++i) modes += "KAHEN | ";
  modes += "YOHAKU";  // beyond the first 1023 units: not seen
  const Loaded l = LoadText(List("ARC", Def(Line("", "DIR=\"RIGHT\" LEN=\"0\" DRAWMODE=\"" + modes +
                                                        "\" CHK_F=\"0\" RPT_LEN=\"1\" STP_LEN=\"0\""),
                                            "ID=\"1\" ATTR=\"1\" NAME=\"" + std::string(100, 'N') + "\""),
                                 title));
  ASSERT_EQ(l.Count(), 1u);
  // Overlong text is shortened, not refused: 200 characters become 41 in the title and 100 become
  // 63 in the name, while the list itself is kept.
  EXPECT_EQ(std::string(l.At(0).TITLE), std::string(41, 'T'));
  EXPECT_EQ(std::string(l.At(0).SYMDEF_DEF.at(0).NAME), std::string(63, 'N'));
  EXPECT_EQ(l.At(0).SYMDEF_DEF.at(0).LINE_DEF.at(0).DRAWMODE, kSymModeKahen);
}

TEST(SymLibraryText, WriterLines) {
  std::vector<SYMLIST> lists = SampleLists();
  lists[0].SYMDEF_DEF[0].LINE_DEF[0].PART_DEF.push_back(MakePart(5, {1}));  // no row: not written
  const std::string text = SaveText(lists);
  // Searches for exact text, so blanks, quotes and tabs are part of what is checked, such as the
  // tab before SANG in the VWV and CLN parts.
  auto has = [&](const std::string& s) { return text.find(s) != std::string::npos; };
  EXPECT_TRUE(has("<SYMLIST TITLE=\"Rail &amp; &lt;road&gt;\" KEY=\"1\" TYPE=\"ARC\" ID=\"1\" EDIT=\"7\" TIME=\"12345\">"));
  EXPECT_TRUE(has("<SLINE DIR=\"RIGHT\" LEN=\"0.75\" DRAWMODE=\"KAHEN | YOHAKU\" CHK_F=\"0\" RPT_LEN=\"4\" "
                  "STP_LEN=\"0\" EDP_LEN=\"2.5\">"));
  EXPECT_TRUE(has("<PART_DEF N=\"6\">"));
  // A function code without a row must not slip out as a bare number either.
  EXPECT_EQ(text.find("FUNC=\"5\""), std::string::npos);
  EXPECT_TRUE(has("<PART FUNC=\"VLN\" FLAG=\"1\" W=\"0.2\" L=\"1.5\" ANG=\"90\" POS=\"0.75\"/>"));
  EXPECT_TRUE(has("<MASKMODE> \"RCT | LINE\"</MASKMODE>"));
  EXPECT_TRUE(has("<PART FUNC=\"VWV\" FLAG=\"0\" VL=\"1\" CICLE=\"2\" HL=\"4\" W=\"0.2\"\tSANG=\"0\" ANG=\"45\"/>"));
  EXPECT_TRUE(has("<PART FUNC=\"CLN\" FLAG=\"0\" RL=\"1\" W=\"0.2\" L=\"2\" DANG=\"30\"\tSANG=\"0\"/>"));
  EXPECT_TRUE(has("<PART FUNC=\"OFF\" FLAG=\"0\" XOFF=\"0.5\" YOFF=\"0\"/>"));
  EXPECT_TRUE(has("<DXY> \"5,2.5\"</DXY>"));
  EXPECT_TRUE(has("<MATMODE> \"CRS\"</MATMODE>"));
  // Components are written red first: 0x102030 has 0x30 = 48 in its lowest byte, then 32, then 16.
  EXPECT_TRUE(has("<DRAWCOLOR> \"48,32,16\" </DRAWCOLOR>"));
  // Ten points to a line, the last without a comma.
  EXPECT_TRUE(has("4,0, 4.5,1, \r\n"));
  // The sample line has twelve points, x rising by 0.5 from 0. The tenth is therefore 4.5,1,
  // followed by a comma and the line break, and the last two stand on a line of their own.
  EXPECT_TRUE(has("5,0, 5.5,1\r\n"));
  // Only a point or polygon list writes the mask fields; only a polygon list DXY.
  const size_t arcEnd = text.find("</SYMLIST>");
  EXPECT_EQ(text.substr(0, arcEnd).find("MASKCOLOR"), std::string::npos);
  // The search starts one past the first closing tag; starting on it would find the same tag again
  // and leave an empty span in which the missing DXY proves nothing.
  const size_t pntEnd = text.find("</SYMLIST>", arcEnd + 1);
  EXPECT_EQ(text.substr(arcEnd, pntEnd - arcEnd).find("<DXY>"), std::string::npos);
  EXPECT_NE(text.substr(arcEnd, pntEnd - arcEnd).find("<RECT> \"-1.5,-1.5,1.5,1.5\"</RECT>"), std::string::npos);
}

// Goes through a file and a second library, so the values compared come from the reader and not
// from the lists that were set.
TEST(SymLibraryText, WriteThenReadGivesEveryField) {
  const std::vector<SYMLIST> lists = SampleLists();
  SymScratch scratch;
  CLineSymbol out;
  out.SetLists(lists);
  ASSERT_TRUE(out.SaveXml(scratch.Wide("a.xml")));
  CLineSymbol in;
  ASSERT_EQ(in.Load(scratch.Wide("a.xml")), 1);
  const auto back = in.Lists();
  ASSERT_EQ(back->lists.size(), 3u);
  // The entities the writer puts into the title must be turned back into the plain characters.
  EXPECT_STREQ(back->lists[0].TITLE, "Rail & <road>");
  const SLINE& l = back->lists[0].SYMDEF_DEF.at(0).LINE_DEF.at(0);
  EXPECT_EQ(l.RPT, lists[0].SYMDEF_DEF[0].LINE_DEF[0].RPT);
  EXPECT_DOUBLE_EQ(l.EDP_LEN, 2.5);
  EXPECT_EQ(back->lists[1].SYMDEF_DEF.at(0).MASKMODE, 0x12);
  // All twelve points return, although the writer breaks the line after the tenth.
  EXPECT_EQ(back->lists[1].USRPHASE_DEF.at(0).USRLINE_DEF.at(0).POS.size(), 12u);
}
