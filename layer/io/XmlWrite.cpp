// KvtLayer: writing the <KvtLayer> element. Every position is written in
// whole steps of the layer's own frame, whose <CoordInfo> precedes them.
#include <cmath>
#include <string>
#include <utility>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/LayerElementTables.h"
#include "layer/LayerStoredSettings.h"
#include "layer/io/XmlIo.h"
#include "style/ScaleDispControl.h"
#include "util/HxDateText.h"
#include "util/HxFormat.h"
#include "util/HxNumberChars.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

// Only breaks the text into lines: an arc of 23 vertices gives lines of 10, 10 and 3.
constexpr int kPointsPerLine = 10;

// Appends "x,y,z" of a world position in whole steps ("%.0f" each).
void AppendStepText(std::u16string& out, const KvtLayer& layer, const _FPOINT& p) {
  double xyz[3] = {0, 0, 0};
  layer.WorldToSteps(p, &xyz[0], &xyz[1], &xyz[2]);
  for (int i = 0; i < 3; ++i) {
    if (i) out.push_back(u',');
    char digits[kHxFixedCharsCapacity];
    // The quick path for ordinary numbers. A negative length means it could not write the value,
    // which then goes through the format call. The characters are plain ASCII, so widening them
    // one by one is enough.
    const int n = HxFixedChars(digits, sizeof digits, xyz[i], 0);
    if (n < 0) {
      HxAppendFormat(out, u"%.0f", xyz[i]);  // infinities and NaN
      continue;
    }
    for (int k = 0; k < n; ++k) out.push_back(static_cast<char16_t>(digits[k]));
  }
}

std::u16string StepText(const KvtLayer& layer, const _FPOINT& p) {
  std::u16string text;
  AppendStepText(text, layer, p);
  return text;
}

// A stored time stamp as local time; 0 stands for now.
std::u16string TimeText(int32_t tm) { return HxDateTimeText(static_cast<time_t>(tm)); }

// A null list gives an empty text whatever n says. The buffer has ample room, as a 32-bit number
// takes at most 11 characters.
std::u16string ArcListText(const int32_t* list, int n) {
  std::u16string text;
  char digits[24];
  for (int i = 0; i < n && list; ++i) {
    if (i) text.push_back(u',');
    const int length = HxDecimalChars(digits, list[i]);
    text.append(digits, digits + length);
  }
  return text;
}

void WriteNodes(const KvtLayer& layer, HxXmlWriter* w, int d) {
  w->WriteLine(d, u"<Nodes>");
  // IDs start at 1 and deleted records are skipped, but the others keep their numbers. Nodes 1, 2
  // and 4 are written as such, and on reading ID 4 grows the table by 2 and leaves 3 deleted.
  // Deleted records at the very end leave no trace, so the table read back ends at the last live
  // one.
  for (int id = 1; id <= layer.GetTableCount(KIND_NODE); ++id) {
    const _NODE* n = layer.GetNode(id);
    if (!n) continue;
    // The temporary texts live until the call returns, so their c_str pointers are valid while the
    // line is formatted.
    w->WriteLine(d + 1, u"<Node ID=\"%d\" Flag=\"%08X\" TM=\"%s\" P=\"%s\" A=\"%s\"/>", id, n->Flag,
                 TimeText(n->TM).c_str(), StepText(layer, n->P).c_str(), ArcListText(n->A, n->nA).c_str());
  }
  w->WriteLine(d, u"</Nodes>");
}

void WriteArcPoints(const KvtLayer& layer, HxXmlWriter* w, int d, const _ARC& a) {
  std::u16string line;
  for (int i = 0; i < a.nAP && a.AP; ++i) {
    AppendStepText(line, layer, a.AP[i]);
    // The separator follows every vertex but the last, also at a line's end, so numbers on both
    // sides of a line break stay apart.
    if (i + 1 < a.nAP) line += u", ";
    if ((i + 1) % kPointsPerLine == 0 || i + 1 == a.nAP) {
      w->WriteText(d, line);
      line.clear();
    }
  }
}

void WriteArcs(const KvtLayer& layer, HxXmlWriter* w, int d) {
  w->WriteLine(d, u"<Arcs>");
  for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) {
    const _ARC* a = layer.GetArc(id);
    if (!a) continue;
    // A z of exactly 0 marks a CP that is not set. The attribute is then left out, and ReadArc
    // leaves the field zero in turn.
    const std::u16string cp = a->CP.z == 0.0 ? std::u16string() : u" CP=\"" + StepText(layer, a->CP) + u"\"";
    w->WriteLine(d + 1, u"<Arc ID=\"%d\" Flag=\"%08X\" TM=\"%s\" N1=\"%d\" N2=\"%d\" RA=\"%d\" LA=\"%d\" %s>", id,
                 a->Flag, TimeText(a->TM).c_str(), a->N1, a->N2, a->RA, a->LA, cp.c_str());
    w->WriteLine(d + 2, u"<AP>");
    WriteArcPoints(layer, w, d + 3, *a);
    w->WriteLine(d + 2, u"</AP>");
    w->WriteLine(d + 1, u"</Arc>");
  }
  w->WriteLine(d, u"</Arcs>");
}

void WriteIntListElement(HxXmlWriter* w, int d, const char16_t* name, const int32_t* list, int n) {
  // An empty list writes no element at all, which ReadPol turns back into a null pointer with
  // count 0.
  if (n <= 0 || !list) return;
  w->WriteLine(d, u"<%s>", name);
  w->WriteIntList(d + 1, list, n);
  w->WriteLine(d, u"</%s>", name);
}

void WritePols(const KvtLayer& layer, HxXmlWriter* w, int d) {
  w->WriteLine(d, u"<Pols>");
  const int count = layer.GetTableCount(KIND_POL);
  // Runs from the root record 0 up to and including count: 3 polygons give IDs 0 to 3. An empty
  // table writes nothing, not even the root.
  for (int id = 0; count > 0 && id <= count; ++id) {
    // The second argument is 1 for the root only. The other IDs are fetched as in the other
    // tables, where a deleted record comes back as null.
    const _POL* p = layer.GetPol(id, id == 0);
    if (!p) continue;
    if (id == 0) {
      // The root carries only its ID and lists. On reading it gets flag 0, parent 0 and the
      // current time.
      w->WriteLine(d + 1, u"<Pol ID=\"%d\">", id);
    } else {
      w->WriteLine(d + 1, u"<Pol ID=\"%d\" Flag=\"%08X\" TM=\"%s\" PAR=\"%d\" CP=\"%s\">", id, p->Flag,
                   TimeText(p->TM).c_str(), p->PAR, StepText(layer, p->CP).c_str());
    }
    WriteIntListElement(w, d + 2, u"PBA", p->PBA, p->nPBA);
    WriteIntListElement(w, d + 2, u"PCH", p->PCH, p->nPCH);
    w->WriteLine(d + 1, u"</Pol>");
  }
  w->WriteLine(d, u"</Pols>");
}

void WritePnts(const KvtLayer& layer, HxXmlWriter* w, int d) {
  w->WriteLine(d, u"<Pnts>");
  for (int id = 1; id <= layer.GetTableCount(KIND_PNT); ++id) {
    const _PNT* p = layer.GetPnt(id);
    if (!p) continue;
    w->WriteLine(d + 1, u"<Pnt ID=\"%d\" Flag=\"%08X\" TM=\"%s\" P=\"%s\"/>", id, p->Flag, TimeText(p->TM).c_str(),
                 StepText(layer, p->GetP()).c_str());
  }
  w->WriteLine(d, u"</Pnts>");
}

void WriteNrmPnts(const KvtLayer& layer, HxXmlWriter* w, int d) {
  w->WriteLine(d, u"<NrmPnts>");
  for (int id = 1; id <= layer.GetTableCount(KIND_NRMPNT); ++id) {
    const _NRMPNT* p = layer.GetNrmPnt(id);
    if (!p) continue;
    // R and W are written as plain doubles, since they are not positions in the layer's frame.
    // Only P is given in steps.
    const _FPOINT r = PackedPointGet(&p->R);
    double weight;
    std::memcpy(&weight, &p->W, sizeof weight);
    w->WriteLine(d + 1,
                 u"<NrmPnt ID=\"%d\" Flag=\"%08X\" TM=\"%s\" P=\"%s\" R=\"%s,%s,%s\" W=\"%s\" CoordType=\"%d\" />", id,
                 p->Flag, TimeText(p->TM).c_str(), StepText(layer, p->GetP()).c_str(), HxDoubleText(r.x).c_str(),
                 HxDoubleText(r.y).c_str(), HxDoubleText(r.z).c_str(), HxDoubleText(weight).c_str(),
                 static_cast<int>(p->CoordType));
  }
  w->WriteLine(d, u"</NrmPnts>");
}

void WriteUnions(const KvtLayer& layer, HxXmlWriter* w, int d) {
  w->WriteLine(d, u"<Unions>");
  for (int kind : {KIND_NODE, KIND_ARC, KIND_POL, KIND_PNT}) {
    // The union tables follow one another in the order of the member kinds, which start at 1:
    // KIND_ARC gives KIND_UNION_ARC itself, and KIND_PNT, which is 4, gives KIND_UNION_ARC + 3.
    const int count = layer.GetTableCount(KIND_UNION_ARC - 1 + kind);
    for (int id = 1; id <= count; ++id) {
      const _UNION* u = layer.GetUnion(kind, id);
      // A union without members is not written, as ReadUnion would make nothing of it. Its number
      // is lost, because unions are numbered anew on reading.
      if (!u || u->nMember <= 0 || !u->Member) continue;
      w->WriteLine(d + 1, u"<Union ID=\"%d\" Flag=\"%08X\" TM=\"%s\" Pilot=\"%d\">", id, u->Flag,
                   TimeText(u->TM).c_str(), u->Pilot);
      w->WriteLine(d + 2, u"<UnionMember Type=\"%s\">", LayerUnionTypeWord(kind));
      w->WriteIntList(d + 3, reinterpret_cast<const int*>(u->Member), u->nMember);
      w->WriteLine(d + 2, u"</UnionMember>");
      w->WriteLine(d + 1, u"</Union>");
    }
  }
  w->WriteLine(d, u"</Unions>");
}

void WriteTables(const KvtLayer& layer, HxXmlWriter* w, int d, HxProgress* progress) {
  static const struct {
    int kind;
    const char16_t* name;
  } kTables[] = {{KIND_ARC, u"ArcDb"}, {KIND_NODE, u"NodeDb"}, {KIND_POL, u"PolDb"}, {KIND_PNT, u"PntDb"}};
  for (const auto& t : kTables) {
    // The wrapper is written even when there is no table, and its name must match kTableWrappers
    // in the reader, which picks the table to fill by it.
    w->WriteLine(d, u"<%s>", t.name);
    if (KvtDb* table = layer.GetDb(t.kind)) table->WriteXmlBody(w, d + 1, progress);
    w->WriteLine(d, u"</%s>", t.name);
  }
}

void WriteLayerImage(const KvtLayer& layer, HxXmlWriter* w, int d) {
  const LayerBkImage& bk = layer.GetBkImageInfo();
  w->WriteLine(d, u"<LayerImage>");
  // Takes each colour apart from the low byte up, the reverse of pack in ReadLayerImage: 33023
  // becomes 255,128,0.
  w->WriteLine(d + 1, u"<Flags Disp=\"%d\" Level=\"%d\" Preview=\"%d\" Color=\"%d,%d,%d\" BitMask=\"%02X\"/>", bk.Disp,
               bk.Level, bk.Preview, bk.Color & 0xFF, (bk.Color >> 8) & 0xFF, (bk.Color >> 16) & 0xFF,
               bk.BitMaskBlock.BitMask);
  if (bk.bAlpha) w->WriteLine(d + 1, u"<Alpha>%d</Alpha>", bk.Alpha);
  if (bk.bColorTP)
    w->WriteLine(d + 1, u"<ColorTP>%d,%d,%d</ColorTP>", bk.ColorTP & 0xFF, (bk.ColorTP >> 8) & 0xFF,
                 (bk.ColorTP >> 16) & 0xFF);
  // A path is written only for an image that is not embedded. In all other cases, also when the
  // path is empty, the image object is written if it has pixels, so at most one of the two
  // appears.
  if (bk.bEmbedded == 0 && !bk.ImagePath.empty()) {
    w->WriteLine(d + 1, u"<ImagePath>%s</ImagePath>", HxXmlEscape(bk.ImagePath, 1).c_str());
  } else if (LayerBkImageObject* image = layer.GetBkImageObject(); image && image->HasPixels()) {
    image->AdoptPath(bk.ImagePath);
    image->WriteXml(w, d + 1);
  }
  w->WriteLine(d, u"</LayerImage>");
}

void WriteRenderNames(const KvtLayer& layer, HxXmlWriter* w, int d) {
  static const struct {
    int kind;
    const char16_t* name;
  } kNames[] = {{KIND_ARC, u"ArcRender"}, {KIND_NODE, u"NodeRender"}, {KIND_POL, u"PolRender"},
                {KIND_PNT, u"PntRender"}};
  for (const auto& n : kNames) {
    const std::u16string* name = layer.GetRenderName(n.kind);
    // A kind without a name still gets its element, so reading clears any name the layer had for
    // that kind.
    w->WriteLine(d, u"<%s>%s</%s>", n.name, HxXmlEscape(name ? *name : std::u16string(), 1).c_str(), n.name);
  }
}

}  // namespace

BOOL KvtLayerXmlIo::WriteXmlBody(KvtLayer& layer, HxXmlWriter* writer, int d, HxProgress* progress) {
  if (!writer) return FALSE;
  HxXmlWriter* w = writer;
  w->WriteLine(d, u"<KvtLayer>");
  w->WriteVersion(d + 1);
  w->WriteLine(d + 1, u"<Title>%s</Title>", HxXmlEscape(layer.GetTitle(), 1).c_str());
  w->WriteLine(d + 1, u"<Status>%d</Status>", layer.IsVisible() ? 1 : 0);
  WriteMemoElement(w, d + 1, layer.GetKeyString(u"Memo"));
  // Must come before the elements, because the reader converts every position as it arrives, with
  // the frame it has by then.
  layer.CoordInfo::WriteXml(*w, d + 1);
  // Reads through the const view of the layer, as writing changes none of these options.
  const ConstLayerElementTables tables = ElementTables(std::as_const(layer));
  w->WriteLine(d + 1,
               u"<Flags PolType=\"%d\" PolCPosType=\"%d\" PolFillLevel=\"%d\" NoTextAlign=\"%d\" NoAttrInq=\"%d\" "
               u"TextInScreen=\"%d\" NoQDisp=\"%d\" NoQDispBk=\"%d\"/>",
               tables.PolType, tables.PolCPosType, StoredSettings(layer).PolFillLevel,
               StoredSettings(layer).NoTextAlign, StoredSettings(layer).NoAttrInq, StoredSettings(layer).TextInScreen,
               StoredSettings(layer).NoQDisp, StoredSettings(layer).NoQDispBk);
  WriteNodes(layer, w, d + 1);
  WriteArcs(layer, w, d + 1);
  WritePols(layer, w, d + 1);
  WritePnts(layer, w, d + 1);
  WriteNrmPnts(layer, w, d + 1);
  WriteUnions(layer, w, d + 1);
  WriteTables(layer, w, d + 1, progress);
  LayerDispStyle styles[kLayerDispXmlCount];
  KvtLayerXmlIo::GetDispStyles(layer, styles);
  w->WriteLine(d + 1, u"<LayerDisps>");
  WriteLayerDispsXml(w, d + 2, styles);
  w->WriteLine(d + 1, u"</LayerDisps>");
  WriteLayerImage(layer, w, d + 1);
  WriteRenderNames(layer, w, d + 1);
  ScaleDispControl::WriteXml(w, d + 1, StoredSettings(layer).scaleDispControl);
  w->WriteLine(d, u"</KvtLayer>\r\n");
  return TRUE;
}

// ---- shared pieces ---------------------------------------------------------------------

const char16_t* LayerUnionTypeWord(int kind) {
  switch (kind) {
    case KIND_ARC: return u"ARC";
    case KIND_NODE: return u"NODE";
    case KIND_POL: return u"POL";
    case KIND_PNT: return u"PNT";
    default: return u"";
  }
}

int LayerUnionTypeKind(const std::u16string& word) {
  // Compares with the words of LayerUnionTypeWord, so reader and writer share one list. Only a to
  // z of the given word are raised, without regard to the locale, and so the words in the list
  // must stay in capitals. "Arc" becomes "ARC" and gives KIND_ARC, while "ARCS" already fails on
  // its length.
  for (int kind = KIND_ARC; kind <= KIND_PNT; ++kind) {
    const std::u16string name = LayerUnionTypeWord(kind);
    if (name.size() != word.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) {
      char16_t c = word[i];
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
      same = c == name[i];
    }
    if (same) return kind;
  }
  return 0;
}

void KvtLayerXmlIo::GetDispStyles(const KvtLayer& layer, LayerDispStyle* out) {
  // Fills kLayerDispXmlCount entries, so out must have room for that many. SetDispStyles reads the
  // same number from in.
  for (int i = 0; i < kLayerDispXmlCount; ++i) LayerDispToStyle(StoredSettings(layer).layerDisp[i], out[i]);
}

void KvtLayerXmlIo::SetDispStyles(KvtLayer& layer, const LayerDispStyle* in) {
  LayerDispRecords& records = StoredSettings(layer).layerDisp;
  for (int i = 0; i < kLayerDispXmlCount; ++i) {
    // Starts from the stored record, so whatever the style does not carry survives the conversion.
    // The changed copy is then put back through Set.
    LayerDisp record = records[static_cast<size_t>(i)];
    LayerDispFromStyle(in[i], record);
    records.Set(static_cast<size_t>(i), record);
  }
}
