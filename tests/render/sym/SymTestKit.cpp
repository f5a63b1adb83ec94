/*
 * Gives tests a temporary folder that lasts as long as its SymScratch object, and symbol libraries
 * built in memory. Write stores bytes under a name in that folder and hands back the wide path,
 * while Read takes any path and returns the raw bytes. SampleLists assembles its lists bottom-up,
 * with MakePart filling the parts.
 */
#include "tests/render/sym/SymTestKit.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "util/HxEncoding.h"

SymScratch::SymScratch() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sym-XXXXXX").string();
  // mkdtemp replaces the X characters inside pattern itself, so the real folder name is known only
  // after it succeeds; on failure m_dir stays empty.
  if (mkdtemp(pattern.data())) m_dir = pattern;
}

SymScratch::~SymScratch() {
  // With an error code remove_all reports failure instead of throwing out of the destructor.
  std::error_code ec;
  if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
}

std::u16string SymScratch::Wide(const std::string& name) const { return HxToWString(Path(name).string(), 65001); }

std::u16string SymScratch::Write(const std::string& name, const std::string& bytes) const {
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path is returned.
  std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << bytes;
  return Wide(name);
}

std::string SymScratch::Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  // A file that can't be opened yields an empty string, the same as an empty file.
  s << in.rdbuf();
  return s.str();
}

PART MakePart(int func, std::initializer_list<double> params, int flag) {
  PART p;
  p.FUNC = func;
  p.FLAG = flag;
  int i = 0;
  // Values fill P from index 0 with no bound check, so params must not outnumber its elements.
  for (double v : params) p.P[i++] = v;
  return p;
}

std::vector<SYMLIST> SampleLists() {
  // Sized up front, because arc, pnt and pol refer to elements and growing the vector would
  // invalidate them.
  std::vector<SYMLIST> out(3);
  SYMLIST& arc = out[0];
  std::strcpy(arc.TITLE, "Rail & <road>");
  arc.ID = 1;
  arc.KEY = 1;
  arc.EDIT = 7;
  arc.TYPE = kSymTypeArc;
  arc.TIME = 12345;
  SYMDEF d;
  d.ID = 1;
  d.ATTR = 5;
  std::strcpy(d.NAME, "rail");
  d.DRAWCOLOR = 0x102030;
  SLINE l;
  l.DIR = kSymDirRight;
  l.LEN = 0.75;
  l.DRAWMODE = kSymModeKahen | kSymModeYohaku;
  l.PART_DEF = {MakePart(kSymRpt, {}), MakePart(kSymLin, {0.3, 3}), MakePart(kSymSpc, {1}),
                MakePart(kSymVln, {0.2, 1.5, 90, 0.75}), MakePart(kSymEnd, {})};
  DeriveSLineLists(l);
  l.EDP_LEN = 2.5;
  // push_back stores a copy, so l must be finished by now.
  d.LINE_DEF.push_back(l);
  arc.SYMDEF_DEF.push_back(d);
  arc.nDefAlloc = 1;

  SYMLIST& pnt = out[1];
  std::strcpy(pnt.TITLE, "points");
  pnt.ID = 1;
  pnt.KEY = 2;
  pnt.TYPE = kSymTypePnt;
  SYMDEF p;
  p.ID = 1;
  p.ATTR = 3;
  std::strcpy(p.NAME, "dot");
  p.DRAWCOLOR = 0x0000FF;
  p.MASKCOLOR = 0xFFFFFF;
  p.RECT = {-1.5, -1.5, 1.5, 1.5};
  p.MASKMODE = kSymMaskRct | kSymMaskLine;
  p.MASKWIDTH[0] = 0.5;
  p.MASKWIDTH[1] = 0.25;
  p.PART_DEF = {MakePart(kSymOff, {0.5, 0}), MakePart(kSymCir, {1.5, -1}), MakePart(kSymVwv, {1, 2, 4, 0.2, 0, 45}),
                MakePart(kSymCln, {1, 0.2, 2, 30, 0}), MakePart(kSymUsr, {1})};
  pnt.SYMDEF_DEF.push_back(p);
  pnt.nDefAlloc = 1;
  USRPHASE ph;
  ph.ID = 1;
  USRLINE ul;
  ul.W = 0.2;
  // A zigzag of 12 points: i = 3 gives (1.5, 1, 0), and the last is (5.5, 1, 0).
  for (int i = 0; i < 12; ++i) ul.POS.push_back({i * 0.5, (i % 2) * 1.0, 0});
  ph.USRLINE_DEF.push_back(ul);
  USRCIRCLE uc;
  uc.W = 0.1;
  uc.L = 0.4;
  uc.POS = {{0, 0, 0}, {1, 1, 0}};
  ph.USRCIRCLE_DEF.push_back(uc);
  pnt.USRPHASE_DEF.push_back(ph);
  pnt.nPhaseAlloc = 1;

  SYMLIST& pol = out[2];
  std::strcpy(pol.TITLE, "fills");
  pol.ID = 1;
  pol.KEY = 3;
  pol.TYPE = kSymTypePol;
  SYMDEF f;
  f.ID = 1;
  f.ATTR = 1;
  std::strcpy(f.NAME, "dots");
  f.DXY = {5, 2.5, 0};
  f.MATMODE = kSymMatCrs;
  f.MASKMODE = kSymMaskOrg;
  f.PART_DEF = {MakePart(kSymCir, {0.5, -1})};
  pol.SYMDEF_DEF.push_back(f);
  pol.nDefAlloc = 1;
  return out;
}
