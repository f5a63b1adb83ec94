// The oldest display-mode forms, without an object file header: form A (a
// data-file header and a small directory) and form B (a bare 528-byte record
// followed by layer records). Texts are narrow, in the console code page.
#include <algorithm>
#include <cstring>
#include <vector>

#include "doc/BlockFile.h"
#include "doc/DocError.h"
#include "doc/LegacyFileHeader.h"
#include "project/KvtDispMode.h"
#include "util/HxEncoding.h"
#include "util/HxFileBase.h"

namespace {

constexpr int kDirSize = 144;
// The form A layer record adds up as 8 leading bytes, five texts of 256 (up to 1288) and four
// kinds times two display records of 152 (up to 2504), then image bytes, status, counts and
// settings up to 2796.
constexpr int kRecordSizeA = 2796;
// Without the 8 leading bytes, the form B texts end at 1280 and the switches start at 1280 + 1216
// = 2496. The offsets used in ReadLegacyB depend on this shift.
constexpr int kRecordSizeB = 2532;
constexpr int kHeadSizeB = 528;
constexpr int kOldFieldSize = 272;
constexpr int kOldDispSize = 152;
constexpr int kOldKinds = 4;

// Accepts a null error pointer, and is used in a comma expression so that a failing read can set
// the code and return FALSE in one statement.
void SetError(int* error, int code) {
  if (error) *error = code;
}

// Copies the bytes instead of casting the pointer, because offsets in these packed records need
// not be aligned for an int32_t.
int32_t I32(const uint8_t* p, size_t at) {
  int32_t v;
  std::memcpy(&v, p + at, 4);
  return v;
}

// The length stops at the first zero byte or at the field size, so a text that fills its whole
// field without a terminator is not read past its end.
std::u16string Narrow(const uint8_t* p, size_t bytes) {
  const char* text = reinterpret_cast<const char*>(p);
  std::u16string out;
  HxNarrowToCStringN(text, static_cast<int>(strnlen(text, bytes)), out);
  return out;
}

void ConvertDisp(const uint8_t* p, LayerDisp& d) {
  std::memcpy(d.LDShape, p, 8);
  std::memcpy(d.LDAttrib, p + 8, 8);
  d.Horzontal = p[16];
  d.SizeFix = p[17];
  d.NoGdiplus = 0;  // byte 18 is not carried over
  d.NoMark = p[19];
  std::memcpy(d.LDExtra, p + 20, 4);
  // The font record takes the 60 bytes from 24 to 83, directly before the colour at 84. It holds a
  // narrow name, so it is widened and cannot be copied as it stands.
  HxWidenNameRecord(p + 24, &d.Font);
  d.FontColor = I32(p, 84);
}

// The field records of kind indices 0-3 after a layer record: count[k]
// records of 272 bytes each, all of which must be in the file.
bool ReadOldFields(CFile* file, const int32_t counts[kOldKinds], std::vector<uint8_t> fields[kOldKinds]) {
  for (int k = 0; k < kOldKinds; ++k) {
    fields[k].clear();
    // A zero or negative count means no records of this kind. The list was already cleared, so
    // nothing from the previous layer remains in it.
    if (counts[k] <= 0) continue;
    const uint64_t bytes = static_cast<uint64_t>(counts[k]) * kOldFieldSize;
    // The size is compared with the rest of the file before the buffer grows, so a damaged count
    // fails here and does not cause a huge allocation. The 64-bit product cannot overflow for a
    // 32-bit count.
    if (bytes > DocRemaining(file)) return false;
    fields[k].resize(static_cast<size_t>(bytes));
    if (!DocReadExact(file, fields[k].data(), bytes)) return false;
  }
  return true;
}

// The common part of both layer records: title and render titles at
// `texts` (five narrow texts of 256 bytes), image bytes and field records.
LayerDispMode BuildRecord(const uint8_t* texts, const uint8_t* image, std::vector<uint8_t> fields[kOldKinds]) {
  LayerDispMode r;
  r.m_strTitle = Narrow(texts, 256);
  // Text 0 is the title, so the render title of kind k is text k + 1; kind 2, for example, starts
  // at byte 768.
  for (int k = 0; k < kOldKinds; ++k) r.m_strRender[static_cast<size_t>(k)] = Narrow(texts + 256 * (k + 1), 256);
  r.m_BkImage.Disp = image[0];
  r.m_BkImage.Level = image[1];
  for (int k = 0; k < kOldKinds; ++k) {
    const std::vector<uint8_t>& bytes = fields[k];
    // Steps through whole records only: 544 bytes give records at 0 and 272. RenderSubKey has no
    // byte in the old record and keeps its initial value.
    for (size_t at = 0; at + kOldFieldSize <= bytes.size(); at += kOldFieldSize) {
      const uint8_t* p = bytes.data() + at;
      LayerDispField f;
      f.Name = Narrow(p, 256);
      f.DispKeyF = p[256];
      f.DispKeyB = p[257];
      f.RenderKey = p[258];
      uint16_t type, order;
      std::memcpy(&type, p + 260, 2);
      std::memcpy(&order, p + 262, 2);
      f.Type = type;
      f.Order = order;
      r.m_Fields[static_cast<size_t>(k)].push_back(std::move(f));
    }
    fields[k].clear();
  }
  return r;
}

}  // namespace

// Tries form A first, then form B from the same start. ReadLegacyB takes no error pointer, so its
// outcome is known from the return value alone.
BOOL KvtDispMode::ReadLegacy(CFile* file, int* error, HxProgress*) {
  if (!file) return FALSE;
  const uint64_t start = file->GetPosition();
  if (ReadLegacyA(file, error)) return TRUE;
  // Form A has already consumed at least part of its header, and form B must see its record from
  // the first byte.
  file->Seek(static_cast<int64_t>(start), CFile::begin);
  return ReadLegacyB(file);
}

BOOL KvtDispMode::ReadLegacyA(CFile* file, int* error) {
  const uint64_t start = file->GetPosition();
  LegacyFileHeader header;
  if (!DocReadExact(file, &header, sizeof header)) return SetError(error, KvtErrRead), FALSE;
  int headerError = 0;
  // Only headers of class 13 with a level of at least 5 are accepted. The level is compared as a
  // signed byte, so 0x80 and above count as negative and are refused.
  if (!CheckFileHeader(&header, &headerError, nullptr) || header.nClass != 13 ||
      static_cast<int8_t>(header.nLevel) < 5)
    return SetError(error, KvtErrUnsupported), FALSE;
  uint8_t dir[kDirSize];
  if (!DocReadExact(file, dir, sizeof dir)) return SetError(error, KvtErrRead), FALSE;
  if (I32(dir, 0) != kDirSize) return SetError(error, KvtErrBadBlock), FALSE;
  // Directory entries are pairs of length and offset from byte 16 on: entry 2 has its length at 32
  // and its offset at 36. Offsets are applied relative to the start of the file header.
  auto length = [&](int i) { return I32(dir, 16 + 8 * static_cast<size_t>(i)); };
  auto offset = [&](int i) { return static_cast<int64_t>(I32(dir, 20 + 8 * static_cast<size_t>(i))); };

  if (length(0) > 0) {
    const uint64_t bytes = static_cast<uint64_t>(length(0));
    if (!DocSeekBlock(file, start, offset(0), bytes)) return SetError(error, KvtErrRead), FALSE;
    // The zeroed buffer is longer than the stored text, so the text is terminated even if the file
    // has no zero byte. A 10-byte title gets 260 bytes.
    std::vector<uint8_t> text(std::max<size_t>(bytes, 256) + 4, 0);
    if (!DocReadExact(file, text.data(), bytes)) return SetError(error, KvtErrRead), FALSE;
    m_strTitle = Narrow(text.data(), text.size());
  }
  // A mode record of another length is skipped and m_Mode keeps its current values.
  if (length(1) == kDispModeRecordSize) {
    uint8_t old[kDispModeRecordSize];
    if (!DocSeekBlock(file, start, offset(1), sizeof old) || !DocReadExact(file, old, sizeof old))
      return SetError(error, KvtErrRead), FALSE;
    uint8_t* mode = reinterpret_cast<uint8_t*>(&m_Mode);
    std::memset(mode, 0, sizeof m_Mode);
    m_Mode.Size = I32(old, 0) == kDispModeRecordSize ? kDispModeRecordSize : 0;
    m_Mode.Version = 6;
    // Both ends of a range are included, so {16, 25} copies 10 bytes. Bytes outside the four
    // ranges stay zero from the memset, apart from Size and Version set above.
    for (auto [from, to] : {std::pair{16, 25}, {28, 34}, {48, 95}, {96, 263}})
      std::memcpy(mode + from, old + from, static_cast<size_t>(to - from + 1));
  }
  if (length(2) > 0) {
    m_LayerDispModes.clear();
    // Entry 2 holds a number of records where the other entries hold a length in bytes. One seek
    // is enough, since each record is followed by its own field records and then by the next
    // layer.
    if (!DocSeekBlock(file, start, offset(2), kRecordSizeA)) return SetError(error, KvtErrRead), FALSE;
    std::vector<uint8_t> fields[kOldKinds];
    for (int i = 0; i < length(2); ++i) {
      uint8_t rec[kRecordSizeA];
      int32_t counts[kOldKinds];
      if (!DocReadExact(file, rec, sizeof rec)) return SetError(error, KvtErrRead), FALSE;
      std::memcpy(counts, rec + 2508, sizeof counts);
      if (!ReadOldFields(file, counts, fields)) return SetError(error, KvtErrRead), FALSE;
      const uint8_t image[2] = {rec[2504], rec[2505]};
      LayerDispMode r = BuildRecord(rec + 8, image, fields);
      r.m_nLayerId = I32(rec, 0);
      for (int k = 0; k < kOldKinds; ++k)
        for (int bk = 0; bk < 2; ++bk) ConvertDisp(rec + 1288 + 304 * k + 152 * bk, r.Disp(k, bk));
      r.m_nStatus = rec[2506];
      r.PolFillLevel = rec[2540];
      r.NoTextAlign = rec[2541];
      r.TextInScreen = rec[2542];
      std::memcpy(&r.m_ScaleDispControl, rec + 2544, sizeof r.m_ScaleDispControl);
      m_LayerDispModes.push_back(std::move(r));
    }
  }
  // The old form stores no draw order. An empty list is what CompleteDrawOrder replaces with the
  // default order.
  m_DrawOrder.clear();
  SetModified(FALSE);
  SetFormatVersion(500);
  return TRUE;
}

BOOL KvtDispMode::ReadLegacyB(CFile* file) {
  uint8_t head[kHeadSizeB];
  // The record has no signature; its first integer must equal its own size, 528, or the data is
  // not taken as form B.
  if (!DocReadExact(file, head, sizeof head) || I32(head, 0) != kHeadSizeB) return FALSE;
  m_LayerDispModes.clear();
  m_strTitle = Narrow(head + 8, 256);
  uint8_t* mode = reinterpret_cast<uint8_t*>(&m_Mode);
  std::memcpy(&m_Mode.Foreground, head + 264, sizeof m_Mode.Foreground);
  std::memcpy(&m_Mode.Background, head + 348, sizeof m_Mode.Background);
  std::memcpy(mode + 16, head + 432, 8);
  std::memcpy(&m_Mode.GridSpace, head + 448, sizeof m_Mode.GridSpace);
  std::memcpy(&m_Mode.GridSpaceUsed, head + 472, sizeof m_Mode.GridSpaceUsed);
  m_Mode.GridCoord = head[496];
  m_Mode.GridAuto = head[497];
  m_Mode.Spare28 = head[500];
  m_Mode.HideBpos = head[501];
  m_Mode.Union = head[502];

  const int32_t count = I32(head, 440);
  std::vector<uint8_t> fields[kOldKinds];
  // A negative or zero count leaves the layer list empty, and the read still succeeds.
  for (int32_t i = 0; i < count; ++i) {
    uint8_t rec[kRecordSizeB];
    int32_t counts[kOldKinds];
    // A short file ends the list without failing: if the fourth of five records is cut off, three
    // layers are kept and TRUE is returned. Form A refuses the same situation.
    if (!DocReadExact(file, rec, sizeof rec)) break;
    std::memcpy(counts, rec + 2500, sizeof counts);
    if (!ReadOldFields(file, counts, fields)) break;
    const uint8_t image[2] = {rec[2496], rec[2497]};
    // Form B carries no layer ID, status, settings or display records.
    m_LayerDispModes.push_back(BuildRecord(rec, image, fields));
  }
  m_DrawOrder.clear();
  SetFormatVersion(400);
  return TRUE;
}
