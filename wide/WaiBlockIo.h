// What the catalogue's block readers of every version share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/HxFileBase.h"
#include "wide/KvtWaiLayer.h"

namespace waiblock {

// A narrow (CP932) text of at most `max` bytes, up to its first terminator;
// sequences that are no CP932 read as replacement characters.
std::u16string NarrowText(const uint8_t* bytes, size_t max);
// The text at a byte offset of a raw pool (UTF-16 when `wide`, else narrow),
// up to its terminator or the pool's end; empty for an offset outside it.
std::u16string PoolText(const std::vector<uint8_t>& pool, int64_t offset, bool wide);

inline void SetError(int* error, int code) {
  if (error) *error = code;
}

// A block that is not of the form asked for: the file goes back to its start.
inline BOOL Refuse(CFile* file, uint64_t base, int* error) {
  file->Seek(static_cast<int64_t>(base), CFile::begin);
  SetError(error, 1);
  return FALSE;
}

// Leaves the file after a block's last section (at its end when shorter) and
// reports whether every section was read.
inline BOOL Finish(CFile* file, uint64_t base, int64_t end, bool whole, int* error) {
  const uint64_t length = file->GetLength();
  const uint64_t after = base + static_cast<uint64_t>(end);
  file->Seek(static_cast<int64_t>(after <= length ? after : length), CFile::begin);
  SetError(error, whole ? 0 : 1);
  return whole ? TRUE : FALSE;
}

// The options every level header holds, bytes widened to int.
template <class Head>
void TakeOptions(KvtWaiLayer& level, const Head& h) {
  level.m_Color = static_cast<COLORREF>(h.Color);
  level.m_ColorTP = static_cast<COLORREF>(h.ColorTP);
  level.m_Hide = h.Hide;
  level.m_TopLevel = h.TopLevel;
  level.m_NoGdiplus = h.NoGdiplus;
  level.m_BitMask.BitMask = h.BitMask;
  level.m_Blend = h.Blend;
  level.m_Alpha = h.Alpha;
  level.m_ScaleDispControl = h.Scale;
}

}  // namespace waiblock
