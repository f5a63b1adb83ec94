#include "web/WebClientXml.h"

#include <cstdlib>

#include "style/ScaleDispControl.h"
#include "util/HxBlobText.h"
#include "util/HxFormat.h"
#include "util/HxWideText.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlValues.h"

std::u16string WebXmlDecodePass(const COXParserObject* o, const std::u16string& key) {
  const auto* e = static_cast<const COXParserElement*>(o);
  if (!e || e->NumObjects() <= 0) return {};
  int count = 0;
  BYTE* bytes = HxXmlBlobDecode(e->GetObject(0), 0, key.c_str(), count);
  std::u16string pass;
  if (bytes) {
    pass.assign(reinterpret_cast<const char16_t*>(bytes), static_cast<size_t>(count / 2));
    std::free(bytes);
  }
  const size_t zero = pass.find(u'\0');
  if (zero != std::u16string::npos) pass.resize(zero);
  return pass;
}

std::u16string WebXmlElementText(const std::u16string& value) {
  // The reader skips the blanks and line ends that open a text, then one "=".
  std::u16string out;
  size_t lead = 0;
  for (; lead < value.size(); ++lead) {
    const char16_t c = value[lead];
    if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') break;
    out += HxFormat(u"&#%d;", static_cast<int>(c));
  }
  if (lead == 0 && !value.empty() && value[0] == u'=') {
    out += u"&#61;";
    lead = 1;
  }
  out += HxXmlEscape(value.substr(lead));
  for (size_t at = out.find(u'\r'); at != std::u16string::npos; at = out.find(u'\r', at + 5))
    out.replace(at, 1, u"&#13;");
  return out;
}

std::u16string WebXmlEncodePass(const std::u16string& pass, const std::u16string& key, int lineLength) {
  std::u16string text;
  if (pass.empty()) return text;
  HxBlobText blob;
  blob.SetKey(key.c_str());
  blob.EncodeToString(pass.data(), static_cast<int64_t>(pass.size() * 2), text, lineLength);
  return text;
}

void WebXmlReadScaleCtrl(const COXParserObject* o, ScaleDispControl& ctrl) {
  const auto* e = static_cast<const COXParserElement*>(o);
  ctrl = ScaleDispControl{};
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    const std::u16string& n = a->GetName();
    if (HxEqualsNoCase(n, u"Ctrl")) ctrl.Ctrl = HxXmlAttrInt(a);
    else if (HxEqualsNoCase(n, u"MinDenomi")) ctrl.MinDenomi = static_cast<float>(HxXmlAttrDouble(a));
    else if (HxEqualsNoCase(n, u"MaxDenomi")) ctrl.MaxDenomi = static_cast<float>(HxXmlAttrDouble(a));
  }
}
