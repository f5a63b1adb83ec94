// The XML form of the slot set: the element "KvtWaLine" of a project's XML
// description with its "KvtWvecSlot" slots and their "WvecLayerInfo"
// entries. Entries keep their path, status and scale range; the rest comes
// again from the layer files when a slot closes.
#include <string>

#include "doc/KvtBaseParser.h"
#include "util/HxFileSearch.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWvecSlot.h"

namespace {

bool Is(const COXParserObject* object, const char16_t* name) { return HxEqualsNoCase(object->GetName(), name); }

// The attribute of that name, its case ignored; null when absent.
const COXAttribute* Attr(const COXParserElement* element, const char16_t* name) {
  // The first attribute that matches wins.
  for (int i = 0; i < element->NumAttributes(); ++i)
    if (const COXAttribute* a = element->GetAttribute(i); a && HxEqualsNoCase(a->GetName(), name)) return a;
  return nullptr;
}

// The fallback decides what a missing attribute means: callers pass the current value to keep a
// field, or 0 to reset it.
int IntOf(const COXParserElement* element, const char16_t* name, int fallback) {
  const COXAttribute* a = Attr(element, name);
  return a ? HxXmlAttrInt(a) : fallback;
}

float FloatOf(const COXParserElement* element, const char16_t* name, float fallback) {
  const COXAttribute* a = Attr(element, name);
  return a ? static_cast<float>(HxXmlAttrDouble(a)) : fallback;
}

}  // namespace

// ---- the slot -------------------------------------------------------------------

int KvtWvecSlot::OnXmlElement(COXParserElement* element, KvtBaseParser* parser) {
  // Handles the elements that reach the slot after KvtWaLine::OnXmlStart has made it the parser's
  // target. The slot's own element finishes it; an unknown name returns 0.
  if (!element) return 0;
  if (Is(element, u"KvtWvecSlot")) {
    OnXmlClose(parser);
  } else if (Is(element, u"Title")) {
    SetTitle(HxXmlElementText(element));
  } else if (Is(element, u"Index")) {
    // Read and not used: slots take their places in order.
  } else if (Is(element, u"Status")) {
    SetVisible(HxXmlElementInt(element) ? TRUE : FALSE);
  } else if (Is(element, u"Flags")) {
    // Each attribute falls back to the field's present value, so a partial Flags element changes
    // only what it names.
    m_Scale.Ctrl = IntOf(element, u"ScaleCtrl", m_Scale.Ctrl);
    m_Scale.MinDenomi = FloatOf(element, u"ScaleMinDenomi", m_Scale.MinDenomi);
    m_Scale.MaxDenomi = FloatOf(element, u"ScaleMaxDenomi", m_Scale.MaxDenomi);
    m_nFlag = IntOf(element, u"NoAttrInq", m_nFlag);
    m_nNoTextAlign = IntOf(element, u"NoTextAlign", m_nNoTextAlign);
    m_nTextInScreen = IntOf(element, u"TextInScreen", m_nTextInScreen);
    m_nLayerSlave = IntOf(element, u"LayerSlave", m_nLayerSlave);
  } else if (Is(element, u"WvecLayerInfo")) {
    // An entry starts from zeros, so a missing Status reads as 0, whereas the INI form takes a
    // missing status as 1.
    _KvtLayerInfoSt record{};
    record.Status = IntOf(element, u"Status", 0);
    record.Scale.Ctrl = IntOf(element, u"ScaleCtrl", 0);
    record.Scale.MinDenomi = FloatOf(element, u"ScaleMinDenomi", 0);
    record.Scale.MaxDenomi = FloatOf(element, u"ScaleMaxDenomi", 0);
    std::u16string path;
    if (const COXAttribute* a = Attr(element, u"Path")) path = HxXmlAttrText(a);
    // Against the document's folder; a name that does not resolve there
    // (a document in memory) is kept as written.
    if (parser && !path.empty())
      if (std::u16string resolved = parser->ResolvePath(path); !resolved.empty()) path = std::move(resolved);
    // The record holds what AddString returns for the path, so the string has to be added before
    // the entry is put. No layer file is opened here; that waits for the refresh at the close.
    record.Path = AddString(path.c_str());
    PutEntry(record);
  } else {
    return 0;
  }
  return 1;
}

// Runs once the entries are in, since the refresh works on them. The flag is cleared last, so that
// reading a document does not leave the slot marked as edited.
void KvtWvecSlot::OnXmlClose(KvtBaseParser*) {
  Refresh(1, nullptr);
  ClearModified();
}

BOOL KvtWvecSlot::WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress*) {
  if (!writer) return FALSE;
  const int d = depth + 1;
  writer->WriteLine(depth, u"<KvtWvecSlot>");
  writer->WriteLine(d, u"<Title>%s</Title>", HxXmlEscape(GetTitle(), 1).c_str());
  writer->WriteLine(d, u"<Status>%d</Status>", IsVisible() ? 1 : 0);
  // The slot's ScaleCtrl is reduced to 0 or 1, so a 2 is written as 1, while the entries below
  // write theirs unchanged. Of m_nFlag only the kWvecNoAttrInq part goes out.
  writer->WriteLine(d,
                    u"<Flags ScaleCtrl=\"%d\" ScaleMinDenomi=\"%s\" ScaleMaxDenomi=\"%s\" NoAttrInq=\"%d\" "
                    u"NoTextAlign=\"%d\" TextInScreen=\"%d\"  LayerSlave=\"%d\"/>",
                    m_Scale.Ctrl ? 1 : 0, HxDoubleText(m_Scale.MinDenomi).c_str(),
                    HxDoubleText(m_Scale.MaxDenomi).c_str(), m_nFlag & kWvecNoAttrInq, m_nNoTextAlign,
                    m_nTextInScreen, m_nLayerSlave);
  for (const _KvtLayerInfoSt& e : m_Entries) {
    // The path is resolved before it is escaped, so the document gets the resolved form rather
    // than the stored one.
    const std::u16string path = ResolvePath(GetString(e.Path));
    writer->WriteLine(d,
                      u"<WvecLayerInfo Status=\"%d\" Path=\"%s\" ScaleCtrl=\"%d\" ScaleMinDenomi=\"%s\" "
                      u"ScaleMaxDenomi=\"%s\" />",
                      e.Status, HxXmlEscape(path, 1).c_str(), e.Scale.Ctrl, HxDoubleText(e.Scale.MinDenomi).c_str(),
                      HxDoubleText(e.Scale.MaxDenomi).c_str());
  }
  writer->WriteLine(depth, u"</KvtWvecSlot>");
  return TRUE;
}

// ---- the set --------------------------------------------------------------------

void KvtWaLine::OnXmlStart(COXParserElement* element, KvtBaseParser* parser) {
  // Other elements need no preparation at their start and are handled in OnXmlElement.
  if (!element || !parser || !Is(element, u"KvtWvecSlot")) return;
  // Made directly and not through NewSlot, so it has no default title, but it gets its manager at
  // once because its entries are refreshed when it closes.
  auto slot = std::make_unique<KvtWvecSlot>();
  slot->SetOwner(this);
  slot->SetMgr(GetMgr());
  // The pointer is taken before the move empties the unique_ptr. It stays valid as the list grows,
  // because the list holds pointers and the slot itself does not move.
  KvtWvecSlot* target = slot.get();
  m_Slots.push_back(std::move(slot));
  parser->PushTarget(target);
}

int KvtWaLine::OnXmlElement(COXParserElement* element, KvtBaseParser* parser) {
  if (!element) return 0;
  if (Is(element, u"KvtWaLine")) {
    OnXmlClose(parser);
    return 1;
  }
  if (Is(element, u"Cache")) {
    // Goes through SetCacheSize, so a Num of 0 or less flushes the cache and leaves the limit
    // alone.
    if (const COXAttribute* a = Attr(element, u"Num")) SetCacheSize(HxXmlAttrInt(a));
    return 1;
  }
  if (Is(element, u"LayerOrder")) {
    if (const COXAttribute* a = Attr(element, u"Flag")) SetLayerOrder(HxXmlAttrInt(a));
    return 1;
  }
  return 0;
}

// Clears the flag that SetLayerOrder raised during reading; the slots clear their own when they
// close.
void KvtWaLine::OnXmlClose(KvtBaseParser*) { ClearModified(); }

BOOL KvtWaLine::WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) {
  if (!writer) return FALSE;
  // Finds the last slot with entries. Empty slots before it are still written, which keeps the
  // filled ones in their relative places: with slots 0 and 3 filled out of 32, slots 0 to 3 go out
  // and the other 28 are dropped.
  int last = -1;
  for (int i = 0; i < GetSlotCount(); ++i)
    if (m_Slots[static_cast<size_t>(i)]->GetCount() > 0) last = i;
  // With no filled slot nothing is written, not even the cache limit or the layer order, and this
  // counts as success.
  if (last < 0) return TRUE;
  writer->WriteLine(depth, u"<KvtWaLine>");
  writer->WriteLine(depth + 1, u"<Cache Num=\"%d\" />", m_nCacheSize);
  writer->WriteLine(depth + 1, u"<LayerOrder Flag=\"%d\" />", m_nLayerOrder);
  for (int i = 0; i <= last; ++i) {
    writer->SetMappedId(u"KvtWvecSlot", i);
    m_Slots[static_cast<size_t>(i)]->WriteXmlBody(writer, depth + 1, progress);
  }
  writer->WriteLine(depth, u"</KvtWaLine>\r\n");
  return TRUE;
}
