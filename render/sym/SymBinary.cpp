/*
 * Converts symbol libraries between a little-endian binary image and a vector of lists. The image
 * holds a magic text, a slot count and a table of offsets, each used slot pointing to one list
 * whose definitions, lines, parts and user phases follow in nested order. Reading gives each list
 * its own bounded cursor and drops a list that fails; writing builds the whole image in memory and
 * fills in the offsets as lists are added. The read and write functions mirror each other field by
 * field, so a change to one side needs the same change on the other.
 */
#include "render/sym/SymBinary.h"

#include <algorithm>
#include <cstring>

#include "platform/fs/FsSafeSave.h"
#include "util/HxOsPath.h"

namespace {

// Record sizes of the file (its list head of 348 bytes is read field by field).
constexpr size_t kDefBytes = 176, kLineBytes = 96, kPartBytes = 56, kPhaseBytes = 20,
                 kUsrLineBytes = 16, kUsrCircleBytes = 24, kPointBytes = 24;

// A bounded little-endian cursor: a read past the end fails and stays failed.
class Cursor {
public:
  // Keeps a pointer to the caller's bytes, which must outlive the cursor. A start equal to the
  // size is valid with nothing left; a start beyond it fails at once.
  Cursor(const uint8_t* data, size_t size, size_t at) : m_data(data), m_size(size), m_at(at), m_ok(at <= size) {}
  bool Ok() const { return m_ok; }
  size_t Left() const { return m_ok ? m_size - m_at : 0; }
  // Whether `count` records of `bytes` each can still be there.
  bool Fits(int64_t count, size_t bytes) const {
    // Dividing what is left avoids an overflow in count times bytes. With 1000 bytes left and
    // 24-byte records at most 41 fit, so a damaged count of two billion is refused before any
    // vector is resized.
    return m_ok && count >= 0 && static_cast<uint64_t>(count) <= Left() / bytes;
  }
  const uint8_t* Take(size_t n) {
    // Since m_at stays within m_size, the subtraction cannot wrap, whereas m_at + n could for a
    // huge n.
    if (!m_ok || n > m_size - m_at) {
      m_ok = false;
      return nullptr;
    }
    const uint8_t* p = m_data + m_at;
    m_at += n;
    return p;
  }
  // Built byte by byte, so the host's byte order does not matter: 2C 01 00 00 gives 300. A failed
  // read gives 0, which looks like a real value, so callers have to check Ok().
  int Int() {
    const uint8_t* p = Take(4);
    if (!p) return 0;
    return static_cast<int>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                            static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
  }
  double Double() {
    const uint8_t* p = Take(8);
    if (!p) return 0;
    uint64_t u = 0;
    // Starts at the highest byte, so the first byte of the file ends up lowest; the bit pattern is
    // then copied, not converted.
    for (int i = 7; i >= 0; --i) u = u << 8 | p[i];
    double d;
    std::memcpy(&d, &u, 8);
    return d;
  }
  // Consumes the full field width however short the text is. On failure the field keeps its
  // earlier content.
  void Text(char* field, int bytes) {
    const uint8_t* p = Take(static_cast<size_t>(bytes));
    if (!p) return;
    SymCopyNarrow(field, bytes, reinterpret_cast<const char*>(p), bytes);
  }

private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at;
  bool m_ok;
};

// A count as stored; 0 or less reads nothing.
int Count(int n) { return n > 0 ? n : 0; }

bool ReadPart(Cursor& c, PART& p) {
  p.FUNC = c.Int();
  p.FLAG = c.Int();
  for (double& v : p.P) v = c.Double();
  // One check after all the reads is enough, because a failed cursor stays failed.
  return c.Ok();
}

bool ReadParts(Cursor& c, int n, std::vector<PART>& out) {
  if (!c.Fits(n, kPartBytes)) return false;
  out.resize(static_cast<size_t>(n));
  for (PART& p : out)
    if (!ReadPart(c, p)) return false;
  return true;
}

bool ReadPoints(Cursor& c, int n, std::vector<_FPOINT>& out) {
  if (!c.Fits(n, kPointBytes)) return false;
  out.resize(static_cast<size_t>(n));
  for (_FPOINT& p : out) {
    p.x = c.Double();
    p.y = c.Double();
    p.z = c.Double();
  }
  return c.Ok();
}

bool ReadLine(Cursor& c, SLINE& l) {
  l.DIR = c.Int();
  // Skipped integers in these readers still have to be consumed to keep later fields aligned; the
  // writer puts zeros in this one.
  c.Int();
  l.LEN = c.Double();
  l.DRAWMODE = c.Int();
  l.CHK_F = c.Int();
  const int parts = Count(c.Int());
  c.Int();
  int counts[5];
  // The five counts come before the parts, but the lists they measure come after them, so they are
  // held until then.
  for (int& k : counts) k = Count(c.Int());
  // Skips 20 bytes, matching the 20 zeros the writer puts here.
  for (int i = 0; i < 5; ++i) c.Int();
  l.RPT_LEN = c.Double();
  l.STP_LEN = c.Double();
  l.EDP_LEN = c.Double();
  if (!c.Ok() || !ReadParts(c, parts, l.PART_DEF)) return false;
  for (int i = 0; i < 5; ++i) {
    if (!c.Fits(counts[i], 4)) return false;
    std::vector<int>& list = l.List(i);
    list.resize(static_cast<size_t>(counts[i]));
    for (int& v : list) v = c.Int();
  }
  return c.Ok();
}

bool ReadDefinition(Cursor& c, SYMDEF& d) {
  d.ID = c.Int();
  d.ATTR = c.Int();
  c.Text(d.NAME, kSymNameBytes);
  d.DRAWCOLOR = static_cast<COLORREF>(c.Int());
  d.MASKCOLOR = static_cast<COLORREF>(c.Int());
  const int lines = Count(c.Int());
  c.Int();
  const int parts = Count(c.Int());
  c.Int();
  d.RECT.x1 = c.Double();
  d.RECT.y1 = c.Double();
  d.RECT.x2 = c.Double();
  d.RECT.y2 = c.Double();
  d.DXY.x = c.Double();
  d.DXY.y = c.Double();
  d.DXY.z = c.Double();
  d.MATMODE = c.Int();
  d.MASKMODE = c.Int();
  d.MASKWIDTH[0] = c.Double();
  d.MASKWIDTH[1] = c.Double();
  // A lower bound only: it counts the fixed part of each line, and the parts and lists inside a
  // line are checked again as they are read.
  if (!c.Fits(lines, kLineBytes)) return false;
  d.LINE_DEF.resize(static_cast<size_t>(lines));
  for (SLINE& l : d.LINE_DEF)
    if (!ReadLine(c, l)) return false;
  // The definition's own parts follow after all its lines, each of which has brought its own parts
  // and lists along.
  return ReadParts(c, parts, d.PART_DEF);
}

bool ReadPhase(Cursor& c, USRPHASE& p) {
  p.ID = c.Int();
  const int lines = Count(c.Int());
  c.Int();
  const int circles = Count(c.Int());
  c.Int();
  if (!c.Fits(lines, kUsrLineBytes)) return false;
  p.USRLINE_DEF.resize(static_cast<size_t>(lines));
  for (USRLINE& l : p.USRLINE_DEF) {
    l.W = c.Double();
    const int n = Count(c.Int());
    c.Int();
    if (!ReadPoints(c, n, l.POS)) return false;
  }
  if (!c.Fits(circles, kUsrCircleBytes)) return false;
  p.USRCIRCLE_DEF.resize(static_cast<size_t>(circles));
  for (USRCIRCLE& l : p.USRCIRCLE_DEF) {
    l.W = c.Double();
    l.L = c.Double();
    const int n = Count(c.Int());
    c.Int();
    if (!ReadPoints(c, n, l.POS)) return false;
  }
  return c.Ok();
}

bool ReadList(Cursor& c, SYMLIST& s) {
  c.Text(s.szPath, kSymPathBytes);
  s.ID = c.Int();
  c.Text(s.TITLE, kSymTitleBytes);
  s.KEY = c.Int();
  s.EDIT = c.Int();
  s.TYPE = c.Int();
  s.TIME = c.Int();
  c.Int();  // the allocated counts become the counts read
  const int defs = Count(c.Int());
  c.Int();
  // The integer above ends the group for definitions; this one opens the group for phases, with
  // the used count next.
  c.Int();
  const int phases = Count(c.Int());
  c.Int();
  if (!c.Fits(defs, kDefBytes)) return false;
  s.SYMDEF_DEF.resize(static_cast<size_t>(defs));
  for (SYMDEF& d : s.SYMDEF_DEF)
    if (!ReadDefinition(c, d)) return false;
  if (!c.Fits(phases, kPhaseBytes)) return false;
  s.USRPHASE_DEF.resize(static_cast<size_t>(phases));
  for (USRPHASE& p : s.USRPHASE_DEF)
    if (!ReadPhase(c, p)) return false;
  s.nDefAlloc = defs;
  s.nPhaseAlloc = phases;
  return c.Ok();
}

// ---- writing ----

class Out {
public:
  // Lowest byte first, the reverse of Cursor::Int: 300 becomes 2C 01 00 00.
  void Int(int v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
  }
  void Double(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    for (int i = 0; i < 8; ++i) m_bytes.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
  }
  // Writes exactly `bytes` bytes and keeps the last one zero. In a field of 8, ROAD takes four
  // characters and four zeros, and longer text is cut at 7. The width must be at least 1.
  void Text(const char* field, int bytes) {
    const size_t n = strnlen(field, static_cast<size_t>(bytes - 1));
    m_bytes.append(field, n);
    m_bytes.append(static_cast<size_t>(bytes) - n, '\0');
  }
  void Zeros(int n) { m_bytes.append(static_cast<size_t>(n), '\0'); }
  // Overwrites four bytes that must already have been written; it does not extend the buffer.
  void PutInt(size_t at, int v) {
    for (int i = 0; i < 4; ++i) m_bytes[at + static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  }
  std::string& Bytes() { return m_bytes; }

private:
  std::string m_bytes;
};

int Size(size_t n) { return static_cast<int>(n); }

void WritePart(Out& o, const PART& p) {
  o.Int(p.FUNC);
  o.Int(p.FLAG);
  for (double v : p.P) o.Double(v);
}

void WritePoints(Out& o, const std::vector<_FPOINT>& points) {
  for (const _FPOINT& p : points) {
    o.Double(p.x);
    o.Double(p.y);
    o.Double(p.z);
  }
}

void WriteList(Out& o, const SYMLIST& s) {
  o.Text(s.szPath, kSymPathBytes);
  o.Int(s.ID);
  o.Text(s.TITLE, kSymTitleBytes);
  o.Int(s.KEY);
  o.Int(s.EDIT);
  o.Int(s.TYPE);
  o.Int(s.TIME);
  // The allocated and the used count are both written as the vector's size, so spare capacity is
  // not stored.
  o.Int(Size(s.SYMDEF_DEF.size()));
  o.Int(Size(s.SYMDEF_DEF.size()));
  o.Int(0);
  o.Int(Size(s.USRPHASE_DEF.size()));
  o.Int(Size(s.USRPHASE_DEF.size()));
  o.Int(0);
  for (const SYMDEF& d : s.SYMDEF_DEF) {
    o.Int(d.ID);
    o.Int(d.ATTR);
    o.Text(d.NAME, kSymNameBytes);
    o.Int(static_cast<int>(d.DRAWCOLOR));
    o.Int(static_cast<int>(d.MASKCOLOR));
    o.Int(Size(d.LINE_DEF.size()));
    o.Int(0);
    o.Int(Size(d.PART_DEF.size()));
    o.Int(0);
    o.Double(d.RECT.x1);
    o.Double(d.RECT.y1);
    o.Double(d.RECT.x2);
    o.Double(d.RECT.y2);
    o.Double(d.DXY.x);
    o.Double(d.DXY.y);
    o.Double(d.DXY.z);
    o.Int(d.MATMODE);
    o.Int(d.MASKMODE);
    o.Double(d.MASKWIDTH[0]);
    o.Double(d.MASKWIDTH[1]);
    for (const SLINE& l : d.LINE_DEF) {
      o.Int(l.DIR);
      o.Int(0);
      o.Double(l.LEN);
      o.Int(l.DRAWMODE);
      o.Int(l.CHK_F);
      o.Int(Size(l.PART_DEF.size()));
      o.Int(0);
      for (int i = 0; i < 5; ++i) o.Int(Size(l.List(i).size()));
      o.Zeros(20);
      o.Double(l.RPT_LEN);
      o.Double(l.STP_LEN);
      o.Double(l.EDP_LEN);
      for (const PART& p : l.PART_DEF) WritePart(o, p);
      for (int i = 0; i < 5; ++i)
        for (int v : l.List(i)) o.Int(v);
    }
    for (const PART& p : d.PART_DEF) WritePart(o, p);
  }
  for (const USRPHASE& p : s.USRPHASE_DEF) {
    o.Int(p.ID);
    o.Int(Size(p.USRLINE_DEF.size()));
    o.Int(0);
    o.Int(Size(p.USRCIRCLE_DEF.size()));
    o.Int(0);
    for (const USRLINE& l : p.USRLINE_DEF) {
      o.Double(l.W);
      o.Int(Size(l.POS.size()));
      o.Int(0);
      WritePoints(o, l.POS);
    }
    for (const USRCIRCLE& l : p.USRCIRCLE_DEF) {
      o.Double(l.W);
      o.Double(l.L);
      o.Int(Size(l.POS.size()));
      o.Int(0);
      WritePoints(o, l.POS);
    }
  }
}

}  // namespace

// Returns 1 once the header is accepted and no zero offset turns up, even if damaged lists were
// dropped, so a position in the result need not equal the slot number.
int ReadSymbolLibrary(const uint8_t* data, size_t size, std::vector<SYMLIST>& lists) {
  lists.clear();
  if (!data || size < static_cast<size_t>(kSymHeaderBytes)) return 0;
  if (strncmp(reinterpret_cast<const char*>(data), kSymMagic, 128) != 0) return 0;
  Cursor head(data, size, 128);
  // The slot count is not trusted: never more slots than the table or the header hold.
  const int n = std::min(std::max(head.Int(), 0), std::min(kSymMaxLists, kSymHeaderOffsets));
  for (int i = 0; i < n; ++i) {
    const int offset = head.Int();
    // A zero offset within the counted slots ends the read with 0; lists read before it stay in
    // the vector.
    if (offset == 0) return 0;
    if (offset < 0 || static_cast<size_t>(offset) >= size) continue;  // outside the file: the list is dropped
    Cursor c(data, size, static_cast<size_t>(offset));
    // Filled as a local and moved over only on success, so a half-read list does not reach the
    // result.
    SYMLIST list;
    if (ReadList(c, list)) lists.push_back(std::move(list));
  }
  return 1;
}

std::string WriteSymbolLibrary(const std::vector<SYMLIST>& lists) {
  Out o;
  const int n = std::min(Size(lists.size()), kSymMaxLists);
  char magic[128] = {};
  std::memcpy(magic, kSymMagic, sizeof kSymMagic);
  o.Bytes().append(magic, sizeof magic);
  o.Int(n);
  // Reserves the offset table, since the positions are known only as the lists are written.
  o.Zeros(4 * kSymHeaderOffsets);
  for (int i = 0; i < n; ++i) {
    // The table starts at 132, after 128 bytes of magic and 4 of count, so slot 2 lies at 140. The
    // size is taken before WriteList, which makes it the list's start.
    o.PutInt(132 + 4 * static_cast<size_t>(i), Size(o.Bytes().size()));
    WriteList(o, lists[static_cast<size_t>(i)]);
  }
  // Bytes() returns a reference, so without the move the whole image would be copied.
  return std::move(o.Bytes());
}

// An empty path is refused before the image is built; otherwise the result of the save becomes 1
// or 0.
int SaveSymbolFile(const std::u16string& path, const std::vector<SYMLIST>& lists) {
  if (path.empty()) return 0;
  return FsSaveFile(HxOsPath(path), WriteSymbolLibrary(lists)) ? 1 : 0;
}
