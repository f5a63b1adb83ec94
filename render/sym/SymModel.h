// The records of the line-symbol library: symbol lists of one kind (line,
// point or polygon symbols), their definitions, the line definitions and parts
// a definition is built from, and the user phases that "USR" parts draw. Both
// stored forms (the binary "kvt.sym" and the XML text form) carry exactly these
// records. Every record owns its arrays; a count of 0 goes with an empty array.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

// Kinds of symbol list: bits 28 to 30 of a style id.
enum : int {
  kSymTypeArc = 0x10000000,
  kSymTypePnt = 0x20000000,
  kSymTypePol = 0x40000000,
  kSymTypeMask = 0x70000000,
};

// Part codes. Code 1 and code 21 mean different parts in line symbols and in
// point and polygon symbols.
enum : int {
  kSymNew = -1,
  kSymSpc = 1,  // line symbols; kSymOff in point symbols
  kSymOff = 1,
  kSymCtp = 2,
  kSymStp = 3,
  kSymEdp = 4,
  kSymNsp = 6,
  kSymRpt = 8,
  kSymEnd = 9,
  kSymChk = 10,
  kSymLin = 11,
  kSymVln = 12,
  kSymCrs = 13,
  kSymCir = 14,
  kSymTri = 15,
  kSymBox = 16,
  kSymSwv = 17,
  kSymVwv = 18,
  kSymArc = 19,
  kSymUsr = 20,
  kSymNln = 21,  // line symbols; kSymCln in point symbols
  kSymCln = 21,
  kSymTln = 22,
  kSymBln = 23,
  kSymElp = 24,
};

// SLINE sides.
enum : int { kSymDirRight = 1, kSymDirCenter = 2, kSymDirLeft = 3, kSymDirRightLeft = 4 };

// SLINE drawing modes.
enum : int {
  kSymModeBp = 0x1,
  kSymModeKahen = 0x2,
  kSymModeKoteiS = 0x4,
  kSymModeKoteiC = 0x8,
  kSymModeKoteiE = 0x10,
  kSymModeYohaku = 0x20,
  kSymModeIsou = 0x40,
};

// CHK_F bits: 1 shift whole segments by a trial, 2 keep clear of the parts
// placed before, 4 keep clear of the line.
enum : int { kSymCheckSegment = 0x1, kSymCheckParts = 0x2, kSymCheckLine = 0x4 };

// Mask kinds of point and polygon symbols.
enum : int { kSymMaskRct = 0x2, kSymMaskOrg = 0x4, kSymMaskUsr = 0x8, kSymMaskLine = 0x10 };

// Repetition patterns of polygon symbols.
enum : int { kSymMatStd = 0, kSymMatCrs = 1, kSymMatRnd = 2 };

// The FLAG bit that makes a part a mask shape, drawn only by the "USR" mask.
constexpr int kSymPartMaskFlag = 0x2;

// Widths of the narrow text fields (terminator included).
constexpr int kSymPathBytes = 260;
constexpr int kSymTitleBytes = 44;
constexpr int kSymNameBytes = 64;

struct PART {
  int FUNC = 0;
  int FLAG = 0;
  double P[6] = {0, 0, 0, 0, 0, 0};
};

struct SLINE {
  int DIR = 0;
  double LEN = 0;
  int DRAWMODE = 0;
  int CHK_F = 0;
  std::vector<PART> PART_DEF;
  std::vector<int> STP, EDP, RPT, LIN, ETC;
  double RPT_LEN = 0;
  double STP_LEN = 0;
  double EDP_LEN = 0;

  // The five index lists in their stored order: STP, EDP, RPT, LIN, ETC.
  std::vector<int>& List(int i) { return i == 0 ? STP : i == 1 ? EDP : i == 2 ? RPT : i == 3 ? LIN : ETC; }
  const std::vector<int>& List(int i) const { return const_cast<SLINE*>(this)->List(i); }
};

struct SYMDEF {
  int ID = 0;
  int ATTR = 0;
  char NAME[kSymNameBytes] = {};
  COLORREF DRAWCOLOR = 0;
  COLORREF MASKCOLOR = 0;
  std::vector<SLINE> LINE_DEF;
  std::vector<PART> PART_DEF;
  _FRECT RECT;
  _FPOINT DXY;
  int MATMODE = 0;
  int MASKMODE = 0;
  double MASKWIDTH[2] = {0, 0};
};

struct USRLINE {
  double W = 0;
  std::vector<_FPOINT> POS;  // N is its size
};

struct USRCIRCLE {
  double W = 0;
  double L = 0;
  std::vector<_FPOINT> POS;
};

struct USRPHASE {
  int ID = 0;
  std::vector<USRLINE> USRLINE_DEF;
  std::vector<USRCIRCLE> USRCIRCLE_DEF;
};

struct SYMLIST {
  char szPath[kSymPathBytes] = {};
  int ID = 0;
  char TITLE[kSymTitleBytes] = {};
  int KEY = 0;
  int EDIT = 0;
  int TYPE = 0;
  int TIME = 0;
  int nDefAlloc = 0;
  std::vector<SYMDEF> SYMDEF_DEF;
  int nPhaseAlloc = 0;
  std::vector<USRPHASE> USRPHASE_DEF;

  // The first user phase with that ID, or null.
  const USRPHASE* FindUserPhase(int id) const;
  // The n-th definition counting from 0 over those in use (ID 1), or over all.
  const SYMDEF* NthDefinition(int n, int all) const;
  void Clear();
};

// A style id names a symbol: TYPE | KEY << 20 | ATTR.
struct SymStyleId {
  int type = 0;  // bits 28 to 30
  int key = 0;   // bits 20 to 27
  int attr = 0;  // bits 0 to 19
  // A symbol reference: type bits set and a key above 0.
  bool valid = false;
};
SymStyleId DecodeSymStyleId(int id);
int MakeSymStyleId(int type, int key, int attr);

// The library editor's rule that derives an SLINE's index lists, CHK_F, the
// "BP" mode and the three lengths from its parts (FLAG bit 0 of the parts of
// a repeated group included). Drawing uses the stored lists as they are.
void DeriveSLineLists(SLINE& line);

// Copies a narrow text into a field of `bytes` bytes, cut so that it ends
// inside the field without splitting a double-byte character.
void SymCopyNarrow(char* field, int bytes, const char* text, int length);
