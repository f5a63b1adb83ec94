// The XML form "<KvtTin>" and the choice of form by extension.
#include <algorithm>

#include "elev/KvtTin.h"
#include "util/HxFormat.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"
#include "util/HxWideText.h"

namespace {

// ext is lower case.
bool HasExtension(const std::u16string& path, const char16_t* ext) { return HxEndsWithNoCase(path, ext); }

bool IsText(const std::u16string& path) { return HasExtension(path, u".txt") || HasExtension(path, u".csv"); }

// The path with its extension (after the last separator) replaced.
std::u16string WithExtension(const std::u16string& path, const char16_t* ext) {
  const size_t slash = path.find_last_of(u"/\\:");
  const size_t dot = path.find_last_of(u'.');
  // A dot counts only behind the last separator: "a.b/net" gets the extension appended, while
  // "a/net.v2" loses ".v2".
  const size_t stem = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash) ? dot : path.size();
  return path.substr(0, stem) + ext;
}

const COXParserElement* AsElement(const COXParserObject* object) {
  return object && object->IsElement() ? static_cast<const COXParserElement*>(object) : nullptr;
}

// Every "POS" attribute of the list's elements named `item`.
template <class Visit>
void ForEachPos(const COXParserElement* list, const char16_t* item, Visit visit) {
  for (int k = 0; k < list->NumObjects(); ++k) {
    const COXParserElement* e = AsElement(list->GetObject(k));
    if (!e || e->GetName() != item) continue;
    for (int a = 0; a < e->NumAttributes(); ++a)
      if (const COXAttribute* attr = e->GetAttribute(a); attr && attr->GetName() == u"POS") visit(attr);
  }
}

}  // namespace

std::u16string TinPathWithExtension(const std::u16string& path, const char16_t* ext) { return WithExtension(path, ext); }

// The extension alone picks the reader. The text import is not handed error, so there only the
// return value can tell of a failure.
BOOL KvtTin::LoadFile(const std::u16string& path, int* error, HxProgress* progress) {
  if (HasExtension(path, u".ptnex")) return KvtBase::ReadXml(path, error, progress);
  if (IsText(path)) return ImportText(path, 0, progress);
  return KvtBase::LoadFile(path, error, progress);
}

BOOL KvtTin::Save(const std::u16string& path, int* error, HxProgress* progress) {
  return SaveFile(path, nullptr, 0, error, progress);
}

BOOL KvtTin::SaveFile(const std::u16string& path, int* generation, unsigned flags, int* error,
                      HxProgress* progress) {
  if (HasExtension(path, u".ptnex")) return KvtBase::SaveXml(path, error, progress, 0);
  if (IsText(path)) return ExportText(path, 0, progress);
  // Any other extension is replaced, so a path "net.dat" is passed on as "net.ptn". Only this form
  // receives generation and flags.
  return KvtBase::SaveFile(WithExtension(path, u".ptn"), generation, flags, error, progress);
}

// Both hooks stay empty because OnXmlElement handles the whole element, lists included, and calls
// OnXmlClose itself.
void KvtTin::OnXmlStart(COXParserElement*, KvtBaseParser*) {}
void KvtTin::OnXmlEnd(COXParserElement*, KvtBaseParser*) {}

// Answers 0 for an element that is not a KvtTin and 1 once one has been read. Children are taken
// in document order, but corner numbers are checked only in OnXmlClose, after the loop, so
// Triangles may stand before Points.
int KvtTin::OnXmlElement(COXParserElement* element, KvtBaseParser* parser) {
  if (!element || element->GetName() != u"KvtTin") return 0;
  for (int i = 0; i < element->NumObjects(); ++i) {
    const COXParserElement* e = AsElement(element->GetObject(i));
    if (!e) continue;
    const std::u16string& name = e->GetName();
    if (name == u"Title") {
      m_strTitle = HxXmlElementText(e);
    } else if (name == u"CoordInfo") {
      if (CoordInfo::ReadXml(e)) Update();
    } else if (name == u"Params") {
      // Reservations never exceed what the document holds.
      const int points = e->FindAttribute(u"Points") ? HxXmlAttrInt(e->FindAttribute(u"Points")) : 0;
      const int tris = e->FindAttribute(u"Triangles") ? HxXmlAttrInt(e->FindAttribute(u"Triangles")) : 0;
      if (const COXAttribute* a = e->FindAttribute(u"Disp")) m_nDisp = HxXmlAttrInt(a);
      // The lists are counted ahead here, since WriteXmlBody puts them after Params and they have
      // not been read yet.
      int pointElements = 0, triElements = 0;
      for (int k = 0; k < element->NumObjects(); ++k)
        if (const COXParserElement* list = AsElement(element->GetObject(k))) {
          if (list->GetName() == u"Points") pointElements += list->NumObjects();
          if (list->GetName() == u"Triangles") triElements += list->NumObjects();
        }
      // A document claiming 1000000 points with 3 objects under Points asks for 4; a negative or
      // absent count asks for 1.
      ReservePoints(std::clamp(points, 0, pointElements) + 1);
      ReserveTriangles(std::clamp(tris, 0, triElements) + 1);
    } else if (name == u"Points") {
      ForEachPos(e, u"Point", [this](const COXAttribute* attr) {
        double v[3] = {0, 0, 0};
        HxXmlAttrDouble3(attr, v);
        AddPoint(v[0], v[1], v[2]);
      });
    } else if (name == u"Triangles") {
      ForEachPos(e, u"Triangle", [this](const COXAttribute* attr) {
        int v[3] = {0, 0, 0};
        HxXmlAttrInt3(attr, v);
        // Without room this triangle is left out and the next one is still tried. The reference
        // into m_pTri is taken only after the reservation.
        if (!ReserveTriangles(1)) return;
        _TINTRI& rec = m_pTri[++m_nTri];
        rec = _TINTRI{};
        // The key equals the position, 1 for the first triangle; the neighbours stay -1 until
        // OnXmlClose links them.
        rec.key = m_nTri;
        for (int c = 0; c < 3; ++c) {
          rec.corner[c] = v[c];
          rec.nb[c] = -1;
        }
      });
    }
  }
  OnXmlClose(parser);
  return 1;
}

// Derives what the XML does not carry, such as neighbours and normals. The points stay even when
// the triangles are dropped; the steps that follow then find an empty table and change nothing in
// it. The modified mark is cleared last, after all the work of loading.
void KvtTin::OnXmlClose(KvtBaseParser*) {
  // A triangle naming no point cannot stand: the whole table goes.
  if (!CornersInRange()) m_nTri = 0;
  for (int i = 1; i <= m_nTri; ++i) SetTriangleGeometry(m_pTri[i]);
  UpdateNeighbours();
  OrientTriangles();
  SetModified(FALSE);
}

// Triangles are written as corner numbers only, since OnXmlClose makes the rest again on loading.
// Params comes before the lists so that the reader can reserve room before filling them. FALSE is
// returned only for a null writer.
BOOL KvtTin::WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress*) {
  if (!writer) return FALSE;
  writer->WriteLine(depth, u"<KvtTin>");
  writer->WriteLine(depth + 1, u"<Title>%s</Title>", HxXmlEscape(GetTitle(), 1).c_str());
  CoordInfo::WriteXml(*writer, depth + 1);
  writer->WriteLine(depth + 1, u"<Params Disp=\"%d\" Points=\"%d\" Triangles=\"%d\" />", m_nDisp, m_nPoint, m_nTri);
  writer->WriteLine(depth + 1, u"<Points>");
  // Counting starts at 1, so the first Point element is the one that corner number 1 in a Triangle
  // element refers to.
  for (int i = 1; i <= m_nPoint; ++i) {
    const _FPOINT& p = m_pPoint[i];
    writer->WriteLine(depth + 2, u"<Point POS=\"%s,%s,%s\" />", HxDoubleText(p.x).c_str(), HxDoubleText(p.y).c_str(),
                      HxDoubleText(p.z).c_str());
  }
  writer->WriteLine(depth + 1, u"</Points>");
  writer->WriteLine(depth + 1, u"<Triangles>");
  for (int i = 1; i <= m_nTri; ++i) {
    const int* c = m_pTri[i].corner;
    writer->WriteLine(depth + 2, u"<Triangle POS=\"%d,%d,%d\"/>", c[0], c[1], c[2]);
  }
  writer->WriteLine(depth + 1, u"</Triangles>");
  writer->WriteLine(depth, u"</KvtTin>");
  return TRUE;
}
