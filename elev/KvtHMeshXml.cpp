// The <KvtHMesh> element of elevation project descriptions. The markers are
// written as -9998 (absent) and -9999 (no data), so those two values cannot
// be heights in this form.
#include <algorithm>
#include <vector>

#include "elev/KvtHMesh.h"
#include "util/HxAngle.h"
#include "util/HxArray.h"
#include "util/HxTokenizer.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

constexpr int32_t kXmlAbsent = -9998;
constexpr int32_t kXmlNoData = -9999;

// Absent is tested first, so any other marker goes out as -9999 and is read back as kHMeshNoData.
int32_t HMeshXmlValue(int32_t cell) {
  if (cell == kHMeshAbsent) return kXmlAbsent;
  if (HMeshIsMarker(cell)) return kXmlNoData;
  return cell;
}

// Returns null for a child that is not an element, such as text between the tags; callers skip
// those.
const COXParserElement* HMeshXmlChild(const COXParserElement* parent, int k) {
  const COXParserObject* o = parent->GetObject(k);
  return o && o->IsElement() ? static_cast<const COXParserElement*>(o) : nullptr;
}

// Splits at any of the separators, dropping empty pieces.
std::vector<std::u16string> HMeshXmlSplit(std::u16string text, const char16_t* separators) {
  // HxStrTok works on a writable buffer, which is why the text is taken by value: the caller's
  // string stays as it was.
  std::vector<std::u16string> parts;
  for (char16_t* p = HxStrTok(text.data(), separators); p; p = HxStrTok(nullptr, separators)) parts.emplace_back(p);
  return parts;
}

}  // namespace

// The heights are written as stored integers; HeightFactor in DataInfo gives their scale.
int KvtHMesh::WriteXml(HxXmlWriter* writer, int depth) {
  writer->WriteLine(depth, u"<KvtHMesh>");
  writer->WriteLine(depth + 1, u"<Title>%s</Title>", HxXmlEscape(m_strTitle).c_str());
  if (m_nCoordType == 2) {
    char16_t sw[kHxPairBufferSize], ne[kHxPairBufferSize];
    HxFormatLonLat(_FPOINT(m_Extent.x1, m_Extent.y1), 5, sw, kHxPairBufferSize);
    HxFormatLonLat(_FPOINT(m_Extent.x2, m_Extent.y2), 5, ne, kHxPairBufferSize);
    writer->WriteLine(depth + 1, u"<MeshCoord Rect=\"%s,%s\"  CoordType=\"%d\" JGD=\"%d\" PROJECTION=\"%d\"/>", sw, ne,
                      m_nCoordType, m_nJgd, m_nProjection);
  } else {
    // Each pair has y before x, and ReadXml swaps them back.
    writer->WriteLine(depth + 1, u"<MeshCoord Rect=\"%s,%s,%s,%s\"  CoordType=\"%d\" KEI=\"%d\" JGD=\"%d\" />",
                      HxDoubleText(m_Extent.y1).c_str(), HxDoubleText(m_Extent.x1).c_str(),
                      HxDoubleText(m_Extent.y2).c_str(), HxDoubleText(m_Extent.x2).c_str(), m_nCoordType, m_nKei,
                      m_nJgd);
  }
  // DataInfo has to stand before HeightData: ReadXml takes the children in file order, and
  // ReadXmlRows needs the width and height by then.
  writer->WriteLine(depth + 1, u"<DataInfo Width=\"%d\" Height=\"%d\" HeightFactor=\"%s\" UPP=\"%s\" />", m_nWidth,
                    m_nHeight, HxDoubleText(m_fHeightFactor).c_str(), HxDoubleText(m_fUPP).c_str());
  writer->WriteLine(depth + 1, u"<HeightData Min=\"%d\" Max=\"%d\">", m_nMin, m_nMax);
  // A "NoData" entry mapped in the writer leaves out the rows; the size, minimum and maximum are
  // still written.
  if (HasCells() && !writer->GetMappedId(u"NoData")) {
    std::vector<int> row(static_cast<size_t>(m_nWidth));
    for (int r = 0; r < m_nHeight; ++r) {
      const int32_t* cells = m_pCells.get() + static_cast<size_t>(r) * m_nWidth;
      // A wholly absent row needs no element, because ReadXmlRows starts with each cell absent.
      if (std::all_of(cells, cells + m_nWidth, [](int32_t c) { return c == kHMeshAbsent; })) continue;
      std::transform(cells, cells + m_nWidth, row.begin(), HMeshXmlValue);
      writer->WriteLine(depth + 2, u"<LD N=\"%d\">", r);
      writer->WriteIntList(depth + 3, row.data(), m_nWidth);
      writer->WriteLine(depth + 2, u"</LD>");
    }
  }
  writer->WriteLine(depth + 1, u"</HeightData>");
  writer->WriteLine(depth, u"</KvtHMesh>\r\n");
  return 1;
}

// Attributes that are missing leave their members unchanged, and children with other names are
// ignored. The element's own name must match exactly, while the children's names match in any
// case. On a 0 result after the first check, members read so far keep their new values.
int KvtHMesh::ReadXml(const COXParserElement* element) {
  if (!element || element->GetName() != u"KvtHMesh") return 0;
  for (int k = 0; k < element->NumObjects(); ++k) {
    const COXParserElement* e = HMeshXmlChild(element, k);
    if (!e) continue;
    const std::u16string& name = e->GetName();
    if (HxEqualsNoCase(name, u"Title")) {
      m_strTitle = HxXmlElementText(e);
    } else if (HxEqualsNoCase(name, u"MeshCoord")) {
      // The rectangle is held as text because its form depends on CoordType, which is read after
      // it.
      std::u16string rect;
      if (const COXAttribute* a = e->FindAttribute(u"Rect")) rect = HxXmlAttrText(a);
      if (const COXAttribute* a = e->FindAttribute(u"CoordType")) m_nCoordType = HxXmlAttrInt(a);
      if (const COXAttribute* a = e->FindAttribute(u"KEI")) m_nKei = HxXmlAttrInt(a);
      if (const COXAttribute* a = e->FindAttribute(u"JGD")) m_nJgd = HxXmlAttrInt(a);
      if (const COXAttribute* a = e->FindAttribute(u"PROJECTION")) m_nProjection = HxXmlAttrInt(a);
      if (m_nCoordType == 2) {
        // Only commas separate the two corners here, so blanks within a corner's text survive.
        // With fewer than two corners the extent is left alone.
        const std::vector<std::u16string> corners = HMeshXmlSplit(rect, u",");
        if (corners.size() >= 2) {
          const _FPOINT sw = HxParseLonLat(corners[0].c_str()), ne = HxParseLonLat(corners[1].c_str());
          m_Extent = _FRECT(sw.x, sw.y, ne.x, ne.y);
        }
      } else {
        const std::vector<std::u16string> v = HMeshXmlSplit(rect, u" ,");
        // Here a rectangle with fewer than four numbers, or none at all, fails the whole read.
        if (v.size() < 4) return 0;
        // "100,20,300,60" is y1, x1, y2, x2 and gives x from 20 to 60 and y from 100 to 300.
        m_Extent = _FRECT(HxXmlToDouble(v[1]), HxXmlToDouble(v[0]), HxXmlToDouble(v[3]), HxXmlToDouble(v[2]));
      }
    } else if (HxEqualsNoCase(name, u"DataInfo")) {
      const COXAttribute* w = e->FindAttribute(u"Width");
      const COXAttribute* h = e->FindAttribute(u"Height");
      // A missing side keeps the mesh's present one.
      SetGridSize(w ? HxXmlAttrInt(w) : m_nWidth, h ? HxXmlAttrInt(h) : m_nHeight);
      if (const COXAttribute* a = e->FindAttribute(u"HeightFactor")) m_fHeightFactor = HxXmlAttrDouble(a);
      if (const COXAttribute* a = e->FindAttribute(u"UPP")) m_fUPP = HxXmlAttrDouble(a);
    } else if (HxEqualsNoCase(name, u"HeightData")) {
      // The stated minimum and maximum are taken over; they are not worked out again from the
      // rows.
      if (const COXAttribute* a = e->FindAttribute(u"Min")) m_nMin = HxXmlAttrInt(a);
      if (const COXAttribute* a = e->FindAttribute(u"Max")) m_nMax = HxXmlAttrInt(a);
      ReadXmlRows(e);
    }
  }
  return 1;
}

// The rows are copied in with the file's own marker values, and one pass at the end turns these
// into the mesh's markers.
void KvtHMesh::ReadXmlRows(const COXParserElement* e) {
  if (m_nWidth <= 0 || m_nHeight <= 0) return;
  // The sizes are kept in locals so that they can be put back if the allocation fails.
  const int width = m_nWidth, height = m_nHeight;
  if (!AllocCells(width, height)) {
    SetGridSize(width, height);  // the stated size stays; there are no cells
    return;
  }
  int32_t* cells = m_pCells.get();
  const size_t n = static_cast<size_t>(width) * height;
  // Filled with the file's marker, not the mesh's, so that rows without an element and cells past
  // a short list are converted together with the rest.
  std::fill(cells, cells + n, kXmlAbsent);
  for (int k = 0; k < e->NumObjects(); ++k) {
    const COXParserElement* ld = HMeshXmlChild(e, k);
    if (!ld || !HxEqualsNoCase(ld->GetName(), u"LD")) continue;
    const COXAttribute* a = ld->FindAttribute(u"N");
    // A missing N gives -1 and is skipped like any row outside the grid. If a row number occurs
    // twice, the later values overwrite the earlier ones.
    const int row = a ? HxXmlAttrInt(a) : -1;
    if (row < 0 || row >= height) continue;
    HxArray<int> values;
    HxXmlElementIntList(ld, values);
    // Values beyond the width are dropped, which keeps the copy inside its row.
    const int count = std::min(width, static_cast<int>(values.GetSize()));
    std::copy(values.GetData(), values.GetData() + count, cells + static_cast<size_t>(row) * width);
  }
  // -9998 becomes kHMeshAbsent and -9999 becomes kHMeshNoData; a value such as -500 stays a
  // height.
  for (size_t i = 0; i < n; ++i) {
    if (cells[i] == kXmlAbsent) cells[i] = kHMeshAbsent;
    else if (cells[i] == kXmlNoData) cells[i] = kHMeshNoData;
  }
}
