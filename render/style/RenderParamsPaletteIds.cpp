// The palette id list of a style table: which entries its legend lists, in
// which order.
#include "render/style/RenderParams.h"

// A position outside the list gives 0, and GetPaletteIdKind then gives 0 as well.
int RenderParams::GetDefaultPaletteId(int pos) const {
  return pos >= 0 && pos < GetPaletteIdCount() ? m_PaletteIds[pos] : 0;
}

int RenderParams::GetPaletteIdKind(int pos) const { return GetDefaultPaletteId(pos) & kPaletteIdKindMask; }

// Splits the id into its kind bits and its index and looks the entry up in the table of that kind.
// The result belongs to this object; an unknown kind gives null.
void* RenderParams::EntryFromPaletteId(int pos) {
  if (pos < 0 || pos >= GetPaletteIdCount()) return nullptr;
  const int32_t id = m_PaletteIds[pos];
  const int index = id & kPaletteIdIndexMask;
  switch (id & kPaletteIdKindMask) {
    case kPaletteIdPen:
      return FindArcPen(this, index, 0);
    case kPaletteIdBrush:
      return FindPolBrush(this, index, 0);
    case kPaletteIdPntPat:
      return FindPntPat(this, index, 0);
    case kPaletteIdArrow:
      return FindArcArrow(this, index, 0);
    case kPaletteIdTextBox:
      return FindTextBox(this, index, 0);
    default:
      return nullptr;
  }
}

// The tables are put in order first, because each id stores an entry's position and a later sort
// would make it point elsewhere. Two pens and one brush give pen 0, pen 1, brush 0.
int RenderParams::RegeneratePaletteIds() {
  m_PaletteIds.clear();
  if (m_ArcPens.size() > 1) RebuildArcPenIndex();
  if (m_PolBrushes.size() > 1) RebuildPolBrushIndex();
  if (m_PntPats.size() > 1) RebuildPntPatIndex();
  if (m_ArcArrows.size() > 1) SortArcArrows();
  if (m_TextBoxes.size() > 1) SortTextBoxes();
  auto add = [this](size_t count, int32_t kind) {
    for (size_t i = 0; i < count; ++i) m_PaletteIds.push_back(kind | static_cast<int32_t>(i));
  };
  add(m_ArcPens.size(), kPaletteIdPen);
  add(m_PolBrushes.size(), kPaletteIdBrush);
  add(m_PntPats.size(), kPaletteIdPntPat);
  add(m_ArcArrows.size(), kPaletteIdArrow);
  add(m_TextBoxes.size(), kPaletteIdTextBox);
  return 1;
}

// `out` is filled in either case; the return value tells whether its Size is the expected one.
int RenderParams::GetPaletteWindow(PaletteWindow& out) const {
  out = m_PaletteWindow;
  return out.Size == kPaletteWindowSize ? 1 : 0;
}

int RenderParams::GetColumnWidths(std::vector<int32_t>& out) const {
  out = m_ColumnWidths;
  return out.empty() ? 0 : 1;
}
