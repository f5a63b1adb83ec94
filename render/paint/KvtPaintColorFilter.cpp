// The colour filter: the project's table "@ColorFilter@" read into maps of
// colours, widths, hatches, patterns, fonts and text attributes, and the
// lookups the element drawing makes through it. Record-valued fields are
// used only when they are exactly the size of their kind.
#include <cstring>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldDefs.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"

namespace {
// The values are column positions in the filter table, so their order must follow its fields. Each
// From column is followed by its To column.
enum : int {
  kFieldFlags = 0, kFieldColor, kFieldColorTo, kFieldHatch, kFieldHatchTo, kFieldWidth, kFieldWidthTo,
  kFieldPattern, kFieldPatternTo, kFieldFont, kFieldFontTo, kFieldTextAttr, kFieldTextAttrTo
};
constexpr int kFaceOffset = 44;

// The record of a record-valued cell when its field and its own size word are `size`.
const BYTE* RecordCell(KvtDb& table, int field, int record, int size) {
  KvtDbField* f = nullptr;
  const void* raw = table.GetRawValue(field, record, 1, &f);
  // The field's declared size and the size word at the start of the record must both agree, so
  // callers can copy `size` bytes without a further check.
  if (!raw || !f || f->GetValueSize() != size || RecGet<int32_t>(raw, 0) != size) return nullptr;
  return static_cast<const BYTE*>(raw);
}

// The buffer is zeroed and one character longer than the stored face, so a face that fills its
// field still ends in a null.
std::u16string FaceOf(const BYTE* record) {
  char16_t face[(kFontFaceSize - kFaceOffset) / 2 + 1] = {};
  std::memcpy(face, record + kFaceOffset, kFontFaceSize - kFaceOffset);
  return std::u16string(face);
}

// Bits 24 to 26 and bit 31 must agree. With bit 31 clear the rest is ignored; with it set, bit 28
// must agree too, and the low 24 bits count only when bit 28 is clear. So 0x80000011 and
// 0x80000012 differ, while 0x90000011 and 0x90000012 match.
int ColorWordsMatch(uint32_t a, uint32_t b) {
  if ((a & 0x07000000u) != (b & 0x07000000u) || (a & 0x80000000u) != (b & 0x80000000u)) return 0;
  if (!(a & 0x80000000u)) return 1;
  if ((a & 0x10000000u) != (b & 0x10000000u)) return 0;
  return ((a & 0x10000000u) || (a & 0xFFFFFFu) == (b & 0xFFFFFFu)) ? 1 : 0;
}

// The face is not compared here because FilterTextAttr has already selected candidates by it.
// Differences in other bytes do not prevent a match.
int TextAttrMatches(const BYTE* a, const BYTE* b) {
  return ColorWordsMatch(RecGet<uint32_t>(a, 4), RecGet<uint32_t>(b, 4)) && a[8] == b[8] &&
         RecGet<int32_t>(a, 32) == RecGet<int32_t>(b, 32) && a[36] == b[36] && a[37] == b[37] && a[38] == b[38];
}
}  // namespace

// Nothing is cleared first, so rows add to what the session already holds.
void KvtPaint::LoadColorFilter() {
  KvtDb* table = m_session.Mgr() ? m_session.Mgr()->FindDb(u"@ColorFilter@") : nullptr;
  if (!table) return;
  // A deferred table is loaded before its mode key and records are read.
  if (table->GetLoadState() == KvtLoadDeferred) table->LoadDeferred(0, nullptr);
  const int mode = table->GetKeyInt(u"Mode", 0);
  if (mode > 0) m_session.SetColorFilterMode(mode);
  for (int r = 1; r <= table->GetRecordCount(); ++r) {
    const int flags = table->GetInt(kFieldFlags, r);
    // The low two flag bits go into bits 24 and 25 for FilterColor: flags 2 with target 0x00FF00
    // gives 0x0200FF00. Equal colours are stored too, because in mode 1 a colour missing from the
    // map makes FilterColor return 1.
    if (flags & 3)
      m_session.ColorMap().emplace(table->GetInt(kFieldColor, r), ((flags & 3) << 24) | (table->GetInt(kFieldColorTo, r) & 0xFFFFFF));
    if (flags & 4) {
      const int from = table->GetInt(kFieldHatch, r), to = table->GetInt(kFieldHatchTo, r);
      if (from != to) m_session.HatchMap().emplace(from, to);
    }
    if (flags & 8) {
      // Both widths are narrowed before the comparison, so the keys have the float precision that
      // FilterWidth looks up.
      const float from = static_cast<float>(table->GetDouble(kFieldWidth, r));
      const float to = static_cast<float>(table->GetDouble(kFieldWidthTo, r));
      if (from != to) m_session.WidthMap().emplace(from, to);
    }
    if (flags & 16) {
      const int from = table->GetInt(kFieldPattern, r), to = table->GetInt(kFieldPatternTo, r);
      if (from != to) m_session.PatternMap().emplace(from, to);
    }
    if (flags & 32) {
      const BYTE* from = RecordCell(*table, kFieldFont, r, kTextSizeSize);
      const BYTE* to = RecordCell(*table, kFieldFontTo, r, kTextSizeSize);
      if (from && to && std::memcmp(from, to, kTextSizeSize) != 0) {
        // The From and To lists grow together, so one index serves both.
        m_session.FontFrom().emplace_back(), m_session.FontTo().emplace_back();
        std::memcpy(m_session.FontFrom().back().data(), from, kTextSizeSize);
        std::memcpy(m_session.FontTo().back().data(), to, kTextSizeSize);
        m_session.FontIndex().emplace(RecGet<double>(from, 16), static_cast<int>(m_session.FontFrom().size() - 1));
      }
    }
    if (flags & 64) {
      const BYTE* from = RecordCell(*table, kFieldTextAttr, r, kFontFaceSize);
      const BYTE* to = RecordCell(*table, kFieldTextAttrTo, r, kFontFaceSize);
      if (from && to && std::memcmp(from, to, kFontFaceSize) != 0) {
        m_session.TextAttrFrom().emplace_back(), m_session.TextAttrTo().emplace_back();
        std::memcpy(m_session.TextAttrFrom().back().data(), from, kFontFaceSize);
        std::memcpy(m_session.TextAttrTo().back().data(), to, kFontFaceSize);
        m_session.TextAttrIndex().emplace(FaceOf(from), static_cast<int>(m_session.TextAttrFrom().size() - 1));
      }
    }
  }
}

// A result of 1 leaves the colour unchanged; 0 means it may have been replaced. The whole word is
// the key, including its top byte.
int PaintSession::FilterColor(COLORREF* color) const {
  if (m_colorMap.empty() || !color) return 0;
  const auto it = m_colorMap.find(static_cast<int>(*color));
  if (it == m_colorMap.end()) return m_nColorFilterMode == 1 ? 1 : 0;
  if (((static_cast<uint32_t>(it->second) >> 24) & 0xFF) == 2) return 1;
  *color = static_cast<COLORREF>(it->second) & 0xFFFFFF;
  return 0;
}

int PaintSession::FilterWidth(float* width) const {
  if (!width) return 0;
  const auto it = m_widthMap.find(*width);
  if (it == m_widthMap.end()) return 0;
  if (it->second < 0) return 1;
  *width = it->second;
  return 0;
}

// Only the low four bits are looked up and replaced: with 5 mapped to 2, 0x35 becomes 0x32. A
// negative target returns 1 and changes nothing.
int PaintSession::FilterHatch(int* hatch) const {
  if (!hatch) return 0;
  const auto it = m_hatchMap.find(*hatch & 15);
  if (it == m_hatchMap.end()) return 0;
  if (it->second < 0) return 1;
  *hatch = (*hatch & ~15) | (it->second & 15);
  return 0;
}

int PaintSession::FilterPattern(BYTE* pattern) const {
  if (!pattern) return 0;
  const auto it = m_patternMap.find(*pattern);
  if (it == m_patternMap.end()) return 0;
  if (it->second < 0) return 1;
  *pattern = static_cast<BYTE>(it->second & 0xFF);
  return 0;
}

// Here 1 means a replacement was found, unlike the colour, width, hatch and pattern lookups. The
// size at byte 16 narrows the search, then the whole record must be identical.
int PaintSession::FilterFont(const BYTE* in, BYTE* out) const {
  if (!in) return 0;
  const auto range = m_fontIndex.equal_range(RecGet<double>(in, 16));
  for (auto it = range.first; it != range.second; ++it)
    if (std::memcmp(m_fontFrom[it->second].data(), in, kTextSizeSize) == 0) {
      if (out) std::memcpy(out, m_fontTo[it->second].data(), kTextSizeSize);
      return 1;
    }
  // On a miss the input is passed through, so `out` is filled whenever both pointers are given.
  if (out && out != in) std::memcpy(out, in, kTextSizeSize);
  return 0;
}

// Unlike FilterFont, a miss leaves `out` untouched, so the caller must check the result before
// using it.
int PaintSession::FilterTextAttr(const BYTE* in, BYTE* out) const {
  if (!in || m_textAttrIndex.empty()) return 0;
  const auto range = m_textAttrIndex.equal_range(FaceOf(in));
  for (auto it = range.first; it != range.second; ++it)
    if (TextAttrMatches(m_textAttrFrom[it->second].data(), in)) {
      if (out) std::memcpy(out, m_textAttrTo[it->second].data(), kFontFaceSize);
      return 1;
    }
  return 0;
}
