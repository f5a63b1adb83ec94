/*
 * Looks up records in a symbol list, packs and unpacks style ids, derives a line definition's
 * lists from its parts, and copies narrow text into fixed fields. The lookups return pointers into
 * the list's own vectors, so they hold only until that vector changes or Clear runs. Deriving
 * works in passes: repeat flags first, then the index lists that read them, then the lengths that
 * read the lists.
 */
#include "render/sym/SymModel.h"

#include <algorithm>
#include <cstring>

const USRPHASE* SYMLIST::FindUserPhase(int id) const {
  for (const USRPHASE& p : USRPHASE_DEF)
    if (p.ID == id) return &p;
  return nullptr;
}

// n counts down on accepted definitions only: with IDs 1, 0, 1 and all at 0, n = 1 gives the third
// one.
const SYMDEF* SYMLIST::NthDefinition(int n, int all) const {
  if (n < 0) return nullptr;
  for (const SYMDEF& d : SYMDEF_DEF) {
    if (!all && d.ID != 1) continue;
    if (n-- == 0) return &d;
  }
  return nullptr;
}

void SYMLIST::Clear() {
  SYMDEF_DEF.clear();
  USRPHASE_DEF.clear();
  nDefAlloc = 0;
  nPhaseAlloc = 0;
}

// For example, 0x10300005 gives type 0x10000000, key 3 and attr 5.
SymStyleId DecodeSymStyleId(int id) {
  SymStyleId s;
  const uint32_t u = static_cast<uint32_t>(id);
  s.type = static_cast<int>(u & kSymTypeMask);
  s.key = static_cast<int>((u >> 20) & 0xFF);
  s.attr = static_cast<int>(u & 0xFFFFF);
  s.valid = s.type != 0 && s.key > 0;
  return s;
}

// Masking keeps a field from spilling into its neighbour; a key of 256 becomes 0, which decodes as
// not valid.
int MakeSymStyleId(int type, int key, int attr) {
  return static_cast<int>((static_cast<uint32_t>(type) & kSymTypeMask) | ((static_cast<uint32_t>(key) & 0xFF) << 20) |
                          (static_cast<uint32_t>(attr) & 0xFFFFF));
}

void DeriveSLineLists(SLINE& line) {
  bool repeat = false;
  for (PART& p : line.PART_DEF) {
    // The two markers stay outside the group they enclose, so their own repeat bit is cleared.
    if (p.FUNC == kSymRpt || p.FUNC == kSymEnd) {
      repeat = p.FUNC == kSymRpt;
      p.FLAG &= ~1;
    } else if (repeat) {
      p.FLAG |= 1;
    }
  }
  for (int i = 0; i < 5; ++i) line.List(i).clear();
  int group = 0;
  for (int i = 0; i < static_cast<int>(line.PART_DEF.size()); ++i) {
    PART& p = line.PART_DEF[static_cast<size_t>(i)];
    if (p.FUNC == kSymNsp) {
      // Mode and CHK_F bits are only added here; bits set before the call stay set.
      line.DRAWMODE |= kSymModeBp;
      continue;
    }
    if (p.FUNC == kSymChk) {
      if (p.P[0] != 0) line.CHK_F |= kSymCheckSegment;
      if (p.P[1] != 0) line.CHK_F |= kSymCheckParts;
      if (p.P[2] != 0) line.CHK_F |= kSymCheckLine;
      continue;
    }
    if (p.FUNC == kSymSpc || p.FUNC == kSymCtp || p.FUNC == kSymStp || p.FUNC == kSymEdp) group = p.FUNC;
    p.FLAG &= 1;
    // The order decides: a repeated part goes to RPT even inside a start or end group, and a
    // negative length outranks the group.
    if (p.FLAG & 1)
      line.RPT.push_back(i);
    else if ((p.FUNC == kSymLin && p.P[1] < 0) || ((p.FUNC == kSymSwv || p.FUNC == kSymVwv) && p.P[2] < 0))
      line.LIN.push_back(i);
    else if (group == kSymStp)
      line.STP.push_back(i);
    else if (group == kSymEdp)
      line.EDP.push_back(i);
    else
      line.ETC.push_back(i);
  }
  line.STP_LEN = 0;
  line.EDP_LEN = 0;
  line.RPT_LEN = 0;
  // STP also holds the parts that follow a kSymStp, so the code is checked again before P[0]
  // counts as a length.
  for (int i : line.STP)
    if (line.PART_DEF[static_cast<size_t>(i)].FUNC == kSymStp)
      line.STP_LEN = std::max(line.STP_LEN, line.PART_DEF[static_cast<size_t>(i)].P[0]);
  for (int i : line.EDP)
    if (line.PART_DEF[static_cast<size_t>(i)].FUNC == kSymEdp)
      line.EDP_LEN = std::max(line.EDP_LEN, line.PART_DEF[static_cast<size_t>(i)].P[0]);
  for (int i : line.RPT) {
    const PART& p = line.PART_DEF[static_cast<size_t>(i)];
    if (p.FUNC == kSymSpc) line.RPT_LEN += p.P[0];
    if (p.FUNC == kSymLin) line.RPT_LEN += p.P[1];
  }
}

void SymCopyNarrow(char* field, int bytes, const char* text, int length) {
  std::memset(field, 0, static_cast<size_t>(bytes));
  if (!text || bytes <= 1) return;
  int n = 0;
  while (n < length && text[n]) {
    const unsigned char c = static_cast<unsigned char>(text[n]);
    const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    const int step = lead && n + 1 < length && text[n + 1] ? 2 : 1;
    // One byte is kept for the terminator: with bytes = 4, two double-byte characters are cut to
    // the first, as 2 + 2 exceeds 3.
    if (n + step > bytes - 1) break;
    n += step;
  }
  std::memcpy(field, text, static_cast<size_t>(n));
}
