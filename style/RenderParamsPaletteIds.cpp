// The palette id list of a style table: which entries its legend lists, in
// which order.
#include "style/RenderParams.h"

// Keeps the ordered id list that decides what the legend shows and in which order. Each id in
// m_PaletteIds joins a kind with an index into that kind's table, so the list and the tables have
// to change together. Adding appends to both, removing renumbers the ids behind the gap, and
// moving changes the list alone. Callers pass positions in the list, and the methods split the id
// there into kind and index.
int RenderParams::GetDefaultPaletteId(int pos) const {
  return pos >= 0 && pos < GetPaletteIdCount() ? m_PaletteIds[pos] : 0;
}

int RenderParams::GetPaletteIdKind(int pos) const { return GetDefaultPaletteId(pos) & kPaletteIdKindMask; }

// An id of none of the five kinds gives null, as does a position outside the list. LayoutPalette
// skips such positions.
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

// Rebuilds the list from the tables, so an order made with MovePaletteItem is lost. Two pens and
// one brush give pen 0, pen 1, brush 0.
int RenderParams::RegeneratePaletteIds() {
  m_PaletteIds.clear();
  // Sorting moves entries, so it has to be finished before indexes are handed out below. A table
  // with fewer than two entries needs none.
  if (m_ArcPens.size() > 1) RebuildArcPenIndex();
  if (m_PolBrushes.size() > 1) RebuildPolBrushIndex();
  if (m_PntPats.size() > 1) RebuildPntPatIndex();
  if (m_ArcArrows.size() > 1) SortArcArrows();
  if (m_TextBoxes.size() > 1) SortTextBoxes();
  auto add = [this](size_t count, int32_t kind) {
    // The index is not masked here, so a table has to stay small enough for its indexes to fit
    // under kPaletteIdIndexMask.
    for (size_t i = 0; i < count; ++i) m_PaletteIds.push_back(kind | static_cast<int32_t>(i));
  };
  add(m_ArcPens.size(), kPaletteIdPen);
  add(m_PolBrushes.size(), kPaletteIdBrush);
  add(m_PntPats.size(), kPaletteIdPntPat);
  add(m_ArcArrows.size(), kPaletteIdArrow);
  add(m_TextBoxes.size(), kPaletteIdTextBox);
  return 1;
}

// The copy is made either way; the result only tells whether its Size is the expected one.
int RenderParams::GetPaletteWindow(PaletteWindow& out) const {
  out = m_PaletteWindow;
  return out.Size == kPaletteWindowSize ? 1 : 0;
}

int RenderParams::GetColumnWidths(std::vector<int32_t>& out) const {
  out = m_ColumnWidths;
  return out.empty() ? 0 : 1;
}

// ---- editing through the id list -------------------------------------------------------------

namespace {

// The count is taken by the caller before add runs, so it is the index of the entry that add
// appends: with 3 pens in the table the new id is pen 3. Returns the new id's position in the
// list.
template <class Add>
int AddWithId(std::vector<int32_t>& ids, int32_t kind, int count, Add add) {
  add();
  ids.push_back(kind | (count & kPaletteIdIndexMask));
  return static_cast<int>(ids.size()) - 1;
}

}  // namespace

int RenderParams::AddArcPenWithId(const _ARCPEN& r) {
  return AddWithId(m_PaletteIds, kPaletteIdPen, GetArcPenCount(), [&] { AddArcPens(&r, 1, 0); });
}
int RenderParams::AddPolBrushWithId(const _POLBRUSH& r) {
  return AddWithId(m_PaletteIds, kPaletteIdBrush, GetPolBrushCount(), [&] { AddPolBrushes(&r, 1, 0); });
}
int RenderParams::AddPntPatWithId(const _PNTPAT& r) {
  return AddWithId(m_PaletteIds, kPaletteIdPntPat, GetPntPatCount(), [&] { AddPntPats(&r, 1, 0); });
}
int RenderParams::AddArcArrowWithId(const _PNTPAT& r) {
  return AddWithId(m_PaletteIds, kPaletteIdArrow, GetArcArrowCount(), [&] { AddArcArrows(&r, 1, 0); });
}
int RenderParams::AddTextBoxWithId(const _PNTPAT& r) {
  return AddWithId(m_PaletteIds, kPaletteIdTextBox, GetTextBoxCount(), [&] { AddTextBoxes(&r, 1, 0); });
}

// Replacing keeps the id and its place in the legend. A position that holds another kind is
// refused with 0, so a pen cannot land in another table; the four methods below work alike.
int RenderParams::ReplaceArcPenAt(int pos, const _ARCPEN& r) {
  if (GetPaletteIdKind(pos) != kPaletteIdPen) return 0;
  return ReplaceArcPen(GetDefaultPaletteId(pos) & kPaletteIdIndexMask, r, 0);
}
int RenderParams::ReplacePolBrushAt(int pos, const _POLBRUSH& r) {
  if (GetPaletteIdKind(pos) != kPaletteIdBrush) return 0;
  return ReplacePolBrush(GetDefaultPaletteId(pos) & kPaletteIdIndexMask, r, 0);
}
int RenderParams::ReplacePntPatAt(int pos, const _PNTPAT& r) {
  if (GetPaletteIdKind(pos) != kPaletteIdPntPat) return 0;
  return ReplacePntPat(GetDefaultPaletteId(pos) & kPaletteIdIndexMask, r, 0);
}
int RenderParams::ReplaceArcArrowAt(int pos, const _PNTPAT& r) {
  if (GetPaletteIdKind(pos) != kPaletteIdArrow) return 0;
  return ReplaceArcArrow(GetDefaultPaletteId(pos) & kPaletteIdIndexMask, r, 0);
}
int RenderParams::ReplaceTextBoxAt(int pos, const _PNTPAT& r) {
  if (GetPaletteIdKind(pos) != kPaletteIdTextBox) return 0;
  return ReplaceTextBox(GetDefaultPaletteId(pos) & kPaletteIdIndexMask, r, 0);
}

// Removes the entry from its table as well as its id. Arrows and text boxes are not handled and
// give 0.
int RenderParams::RemovePaletteItem(int pos) {
  const int32_t kind = GetPaletteIdKind(pos);
  const int index = GetDefaultPaletteId(pos) & kPaletteIdIndexMask;
  int removed = 0;
  if (kind == kPaletteIdPen)
    removed = RemoveArcPen(index);
  else if (kind == kPaletteIdBrush)
    removed = RemovePolBrush(index);
  else if (kind == kPaletteIdPntPat)
    removed = RemovePntPat(index);
  if (!removed) return 0;
  // The list changes only after the table did, so a refused removal leaves both as they were.
  m_PaletteIds.erase(m_PaletteIds.begin() + pos);
  // Entries behind the removed one moved down by one, and their ids follow. Removing pen 1 turns
  // pen 2 into pen 1; ids of other kinds stay.
  for (int32_t& id : m_PaletteIds)
    if ((id & kPaletteIdKindMask) == kind && (id & kPaletteIdIndexMask) >= index) id = kind | ((id & kPaletteIdIndexMask) - 1);
  SetModified(TRUE);
  return 1;
}

// Takes a whole id, kind included, and removes the first position that holds it.
int RenderParams::RemovePaletteId(int id) {
  for (int pos = 0; pos < GetPaletteIdCount(); ++pos)
    if (m_PaletteIds[pos] == id) return RemovePaletteItem(pos);
  return 0;
}

// Only the list order changes; the tables and the ids' values stay.
int RenderParams::MovePaletteItem(int from, int to) {
  const int n = GetPaletteIdCount();
  if (from < 0 || to < 0 || from >= n || to >= n || from == to) return 0;
  const int step = from < to ? 1 : -1;
  // Neighbour swaps carry the item along and shift those in between by one: moving 0 to 2 turns A
  // B C into B C A.
  for (int i = from; i != to; i += step) std::swap(m_PaletteIds[i], m_PaletteIds[i + step]);
  SetModified(TRUE);
  return 1;
}

int RenderParams::MovePaletteItemUp(int pos) { return pos >= 1 ? MovePaletteItem(pos, pos - 1) : 0; }
// For the last item the target lies past the end, and MovePaletteItem returns 0.
int RenderParams::MovePaletteItemDown(int pos) { return MovePaletteItem(pos, pos + 1); }
