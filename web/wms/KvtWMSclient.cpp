// The stored form of a WMS client and the capabilities driver.
#include "web/wms/KvtWMSclient.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "image/KvtImage.h"
#include "platform/win/WinAsciiCase.h"
#include "util/HxBlobText.h"
#include "util/HxConf.h"
#include "util/HxFile.h"
#include "util/HxMemFile.h"
#include "util/HxOpenFile.h"
#include "util/HxOsPath.h"
#include "util/HxWideText.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"
#include "web/WebClientXml.h"
#include "web/wms/WMSReader.h"

namespace {

// Most bytes one stored client may hold.
constexpr uint64_t kMaxStoredBytes = 4ull << 20;

// The lock and the name below are function-local statics, built on first use, so they are ready
// even if a client is constructed during static initialisation. ProxyName must only be touched
// while this lock is held.
std::mutex& ProxyLock() {
  static std::mutex lock;
  return lock;
}
std::u16string& ProxyName() {
  static std::u16string name;
  return name;
}

// A value as element text that reads back as it was.
std::u16string E(const std::u16string& text) { return WebXmlElementText(text); }

// Scans the whole buffer, ignoring ASCII case, so the word is found in any position, even inside
// an XML comment. Writing the bound as i + 9 <= size avoids unsigned wrap-around for inputs
// shorter than nine bytes.
bool HasDoctype(const std::string& bytes) {
  for (size_t i = 0; i + 9 <= bytes.size(); ++i)
    if (bytes[i] == '<' && bytes[i + 1] == '!') {
      std::string word = bytes.substr(i, 9);
      WinAsciiMakeUpper(word);
      if (word == "<!DOCTYPE") return true;
    }
  return false;
}

bool Positive(const _FRECT& r) { return r.x2 - r.x1 > 0 && r.y2 - r.y1 > 0; }

// Copies a reader's results out as the capabilities driver does.
int TakeResults(KvtWMSclient* client, WMSReader& reader, std::vector<WmsLayerInfo>& layers,
                std::vector<std::u16string>& srsList, std::u16string& title, _FRECT& box) {
  // Title, SRS names, formats and box are handed over even when there are no layers and the result
  // is 0; `layers` is then left untouched. SRS names are appended, so entries already in the
  // caller's list stay and count in the empty test below.
  title = reader.title;
  srsList.insert(srsList.end(), reader.srsList.begin(), reader.srsList.end());
  if (client) client->m_aServerFormats = reader.formats;
  box = reader.box;
  if (reader.layers.empty()) return 0;
  const WmsLayerInfo& first = reader.layers.front();
  // With no SRS listed, the first layer supplies both CRS and box, so the two belong together.
  // Otherwise its box only replaces one without positive width and height: x from 5 to 5 counts as
  // unusable.
  if (srsList.empty()) {
    srsList.push_back(first.CRS);
    box = first.Box;
  } else if (!Positive(box)) {
    box = first.Box;
  }
  layers = std::move(reader.layers);
  return 1;
}

}  // namespace

// Returns a copy made under the lock, so the caller's text can't change when another client is
// constructed.
std::u16string GetWmsProxy() {
  std::lock_guard<std::mutex> lock(ProxyLock());
  return ProxyName();
}

// Twelve letters of our own; a setting may give another word.
std::u16string WmsPassKey() { return HxConfGetString(u"Wms", u"PassKey", u"OnvWmsKeyTxq"); }

// Each construction reads the setting again and replaces the name shared by all clients, cut to
// 255 units. The setting is read before the lock is taken, which keeps the locked part to a single
// move.
KvtWMSclient::KvtWMSclient() {
  std::u16string proxy = HxConfGetString(u"Proxy", u"Name", u"");
  if (proxy.size() > 255) proxy.resize(255);
  {
    std::lock_guard<std::mutex> lock(ProxyLock());
    ProxyName() = std::move(proxy);
  }
  WmsSweepCacheOnStart();
}

KvtWMSclient::~KvtWMSclient() {
  for (const std::u16string& path : m_aTempFiles) {
    // The error_code overload reports a failed removal instead of throwing, so one file that can't
    // be deleted doesn't stop the rest.
    std::error_code ec;
    std::filesystem::remove(HxOsPath(path), ec);
  }
}

// ---- stored form ------------------------------------------------------------------------------

int KvtWMSclient::Write(CFile* file) const {
  if (!file) return 0;
  HxXmlWriter w;
  w.SetIndentChar(u'\t');
  w.SetEncoding(2);
  w.SetFileName(file->GetFilePath());
  w.SetFile(file);
  w.WriteHeader();
  w.WriteLine(0, u"<KvtWMSclient>");
  w.WriteLine(1, u"<Title>%s</Title>", E(Title).c_str());
  w.WriteLine(1, u"<BaseUrl>%s</BaseUrl>", E(BaseUrl).c_str());
  w.WriteLine(1, u"<Version>%s</Version>", E(Version).c_str());
  w.WriteLine(1, u"<SRS>%s</SRS>", E(SRS).c_str());
  w.WriteLine(1, u"<Format>%s</Format>", E(Format).c_str());
  w.WriteLine(1, u"<Options display=\"%d\" alpha=\"%d\" alphalevel=\"%d\" Tp=\"%d\" TpCol=\"%s\" Aspect=\"%d\"/>",
              display, alpha, static_cast<int>(alphalevel), Tp, HxColorText(TpCol).c_str(), Aspect);
  w.WriteLine(1, u"<ScaleDispControl Ctrl=\"%d\" MinDenomi=\"%s\" MaxDenomi=\"%s\"/>", m_scaleCtrl.Ctrl,
              HxDoubleText(m_scaleCtrl.MinDenomi).c_str(), HxDoubleText(m_scaleCtrl.MaxDenomi).c_str());
  for (const std::u16string& name : m_aLayerNames) w.WriteLine(1, u"<LayerName>%s</LayerName>", E(name).c_str());
  // User, Pass and Proxy are left out when empty. Reading such a form doesn't touch those members,
  // so they keep whatever the target object held before.
  if (!User.empty()) w.WriteLine(1, u"<User>%s</User>", E(User).c_str());
  if (!Pass.empty()) w.WriteLine(1, u"<Pass>%s</Pass>", WebXmlEncodePass(Pass, WmsPassKey(), 60).c_str());
  if (!Proxy.empty()) w.WriteLine(1, u"<Proxy>%s</Proxy>", E(Proxy).c_str());
  w.WriteLine(0, u"</KvtWMSclient>");
  return 1;
}

int KvtWMSclient::Read(CFile* file, uint64_t byteCount) {
  // These defaults are set before any check, so even a failed read resets version, format and
  // layer names. The names must be cleared because ReadElement appends to them.
  Version = u"1.1.1";
  Format = u"image/png";
  m_aLayerNames.clear();
  if (!file) return 0;
  const uint64_t position = file->GetPosition();
  const uint64_t length = file->GetLength();
  // Testing the position first keeps length - position from wrapping, and comparing against that
  // difference avoids an overflow in position + byteCount. Exactly 4,194,304 bytes are accepted,
  // one more is refused; the limit also makes the cast to unsigned below lossless.
  if (position > length || byteCount > length - position || byteCount == 0 || byteCount > kMaxStoredBytes) return 0;
  std::string bytes(static_cast<size_t>(byteCount), '\0');
  if (file->Read(bytes.data(), static_cast<unsigned>(bytes.size())) != bytes.size()) return 0;
  if (HasDoctype(bytes)) return 0;
  HxXmlParser parser;
  if (!HxXmlLoadBuffer(&parser, bytes.data(), bytes.size())) return 0;
  return ReadElement(parser.GetRoot());
}

int KvtWMSclient::ReadElement(const COXParserObject* o) {
  if (!o || !o->IsElement()) return 0;
  const auto* e = static_cast<const COXParserElement*>(o);
  const std::u16string& name = o->GetName();
  // The parser's root and the document element are both containers: their child elements are read
  // by recursion, and results of the children are ignored, so an unknown element doesn't fail the
  // whole read. The other elements set one member each or a group of settings; a repeated single
  // value ends up as the last one.
  if (name == u"[Root]" || HxEqualsNoCase(name, u"KvtWMSclient")) {
    for (int i = 0; i < e->NumObjects(); ++i) {
      const COXParserObject* c = e->GetObject(i);
      if (c->IsElement()) ReadElement(c);
    }
    return 1;
  }
  auto text = [&] { return HxXmlElementText(o); };
  if (HxEqualsNoCase(name, u"Title")) Title = text();
  else if (HxEqualsNoCase(name, u"BaseUrl")) BaseUrl = text();
  else if (HxEqualsNoCase(name, u"Version")) Version = text();
  else if (HxEqualsNoCase(name, u"SRS")) SRS = text();
  else if (HxEqualsNoCase(name, u"Format")) Format = text();
  else if (HxEqualsNoCase(name, u"User")) User = text();
  else if (HxEqualsNoCase(name, u"Proxy")) Proxy = text();
  else if (HxEqualsNoCase(name, u"Pass")) {
    // An empty element leaves the current password unchanged.
    if (e->NumObjects() > 0) Pass = WebXmlDecodePass(o, WmsPassKey());
  } else if (HxEqualsNoCase(name, u"Options")) {
    // The element's own content gives a first value for `display`, which a `display` attribute
    // then overrides. The other options change only when their attribute is present.
    display = HxXmlElementInt(o);
    for (int i = 0; i < e->NumAttributes(); ++i) {
      const COXAttribute* a = e->GetAttribute(i);
      const std::u16string& n = a->GetName();
      if (HxEqualsNoCase(n, u"display")) display = HxXmlAttrInt(a);
      else if (HxEqualsNoCase(n, u"Aspect")) Aspect = HxXmlAttrInt(a);
      else if (HxEqualsNoCase(n, u"alpha")) alpha = HxXmlAttrInt(a);
      else if (HxEqualsNoCase(n, u"alphalevel")) alphalevel = static_cast<uint8_t>(HxXmlAttrInt(a) & 0xFF);
      else if (HxEqualsNoCase(n, u"Tp")) Tp = HxXmlAttrInt(a);
      else if (HxEqualsNoCase(n, u"TpCol")) TpCol = HxXmlAttrColor(a);
    }
  } else if (HxEqualsNoCase(name, u"ScaleDispControl")) {
    WebXmlReadScaleCtrl(o, m_scaleCtrl);
  } else if (HxEqualsNoCase(name, u"LayerName")) {
    // Appending keeps the layer names in document order, the same order in which Write puts them
    // out.
    m_aLayerNames.push_back(text());
  } else {
    return 0;
  }
  return 1;
}

int KvtWMSclient::ReadFile(const std::u16string& path) { return ReadXmlDocFile(*this, path); }

int KvtWMSclient::WriteFile(const std::u16string& path) const { return WriteXmlDocFile(*this, path); }

std::unique_ptr<KvtWMSclient> KvtWMSclient::Clone() const { return CloneXmlDoc(*this); }

// ---- capabilities ---------------------------------------------------------------------------

int KvtWMSclient::ParseCapabilities(KvtWMSclient* client, const std::u16string& path,
                                    std::vector<WmsLayerInfo>& layers, std::vector<std::u16string>& srsList,
                                    std::u16string& title, _FRECT& box) {
  // Success is judged by TakeResults from the layers the reader holds after reading, not by a
  // status from ReadPath. `client` may be null; it only receives the server's formats.
  WMSReader reader;
  reader.ReadPath(path);
  return TakeResults(client, reader, layers, srsList, title, box);
}

int KvtWMSclient::ParseCapabilitiesBytes(KvtWMSclient* client, const void* bytes, size_t count,
                                         std::vector<WmsLayerInfo>& layers, std::vector<std::u16string>& srsList,
                                         std::u16string& title, _FRECT& box) {
  // Differs from ParseCapabilities only in reading from memory; the rules for defaults and for the
  // result are shared through TakeResults.
  WMSReader reader;
  reader.ReadBytes(bytes, count);
  return TakeResults(client, reader, layers, srsList, title, box);
}
