#include "web/cjbk/CJCatalogue.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "util/HxConf.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxTextFile.h"
#include "util/HxTokenizer.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"
#include "web/WebClientXml.h"

namespace {

constexpr int kLineUnits = 4096;
constexpr int kMaxFields = 20;

struct CatalogueTable {
  std::shared_mutex lock;
  std::vector<CJCatalogue> entries;  // catalogue order
  std::map<std::u16string, size_t> index;  // sid -> one entry (rebuilt with the list)
  std::once_flag filled;
};

CatalogueTable& Table() {
  static CatalogueTable table;
  return table;
}

void Reindex(CatalogueTable& t) {
  t.index.clear();
  for (size_t i = 0; i < t.entries.size(); ++i) t.index[t.entries[i].sid] = i;
}

// Decimal integer from the leading digits (a sign allowed); 0 without digits.
int LeadingInt(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int64_t v = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) v = std::min<int64_t>(v * 10 + (text[i] - u'0'), 1 << 30);
  return static_cast<int>(negative ? -v : v);
}

struct BuiltIn {
  const char16_t* sid;
  const char16_t* src;
  int minZoom;
  int maxZoom;
  const char16_t* title;  // null: the same as src
  const char16_t* path;
  const char16_t* ext;
};

constexpr BuiltIn kBuiltIn[] = {
    {u"std-1", u"電子国土基本図", 18, 18, u"標準地図", u"xyz/std/", u"png"},
    {u"std-2", u"電子国土基本図", 15, 17, u"標準地図", u"xyz/std/", u"png"},
    {u"std-3", u"電子国土基本図（一部、小縮尺地図20万分１）", 12, 14, u"標準地図", u"xyz/std/", u"png"},
    {u"std-4", u"小縮尺地図（100万分1）", 9, 11, u"標準地図", u"xyz/std/", u"png"},
    {u"std-5", u"小縮尺地図（500万分1）", 5, 8, u"標準地図", u"xyz/std/", u"png"},
    {u"std-6", u"地球地図（標高）", 2, 4, u"標準地図", u"xyz/std/", u"png"},
    {u"pale-1", u"電子国土基本図", 18, 18, u"淡色地図", u"xyz/pale/", u"png"},
    {u"pale-2", u"電子国土基本図", 15, 17, u"淡色地図", u"xyz/pale/", u"png"},
    {u"pale-3", u"電子国土基本図", 12, 14, u"淡色地図", u"xyz/pale/", u"png"},
    {u"blank-1", u"白地図", 5, 14, u"白地図", u"xyz/blank/", u"png"},
    {u"english-1", u"English", 5, 8, u"English", u"xyz/english/", u"png"},
    {u"english-2", u"English", 9, 11, u"English", u"xyz/english/", u"png"},
    {u"relief-1", u"色別標高図", 5, 15, u"色別標高図", u"xyz/relief/", u"png"},
    {u"ort-1", u"電子国土基本図（オルソ画像）", 13, 18, u"写真", u"xyz/ort/", u"jpg"},
    {u"ort-2", u"全国ランドサットモザイク画像", 5, 12, u"写真", u"xyz/ort/", u"jpg"},
    {u"ort-3", u"世界衛星モザイク画像", 2, 4, u"写真", u"xyz/ort/", u"jpg"},
    {u"gazo1-1", u"国土画像情報", 10, 17, u"国土画像情報（第一期：1974～1978年撮影）", u"xyz/gazo1/", u"jpg"},
    {u"gazo2-1", u"国土画像情報", 15, 17, u"国土画像情報（第二期：1979～1983年撮影）", u"xyz/gazo2/", u"jpg"},
    {u"gazo3-1", u"国土画像情報", 15, 17, u"国土画像情報（第三期：1984～1986年撮影）", u"xyz/gazo3/", u"jpg"},
    {u"gazo4-1", u"国土画像情報", 15, 17, u"国土画像情報（第四期：1988～1990年撮影）", u"xyz/gazo4/", u"jpg"},
    {u"ort_old10", u"空中写真（1961～1964年）", 15, 17, u"空中写真（1961～1964年）", u"xyz/ort_old10/", u"png"},
    {u"ort_USA10", u"空中写真（1945～1950年）", 15, 17, u"空中写真（1945～1950年）", u"xyz/ort_USA10/", u"png"},
    {u"airphoto", u"簡易空中写真（2004年～）", 15, 18, u"簡易空中写真（2004年～）", u"xyz/airphoto/", u"png"},
    {u"toho1-1", u"東日本大震災被災地震災直後オルソ画像（2011年3月～2011年4月撮影）", 15, 17, nullptr, u"xyz/toho1/", u"jpg"},
    {u"toho2-1", u"東日本大震災被災地震災後オルソ画像（2011年5月～2012年4月撮影）", 15, 18, nullptr, u"xyz/toho2/", u"jpg"},
    {u"toho3-1", u"東日本大震災被災地震災後オルソ画像（2012年10月～2013年5月撮影）", 15, 18, nullptr, u"xyz/toho3/", u"jpg"},
    {u"toho4-1", u"東日本大震災被災地震災後オルソ画像（2013年9月～2013年12月撮影）", 15, 18, nullptr, u"xyz/toho4/", u"jpg"},
    {u"fukkokizu", u"災害復興計画基図", 18, 18, u"災害復興計画基図", u"xyz/fukkokizu/", u"png"},
};
static_assert(std::size(kBuiltIn) == 28);

void AddEntryLocked(CatalogueTable& t, CJCatalogue entry) {
  if (t.index.count(entry.sid)) {
    for (size_t i = t.entries.size(); i-- > 0;)
      if (t.entries[i].sid == entry.sid) {
        t.entries.erase(t.entries.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
  }
  t.entries.push_back(std::move(entry));
  Reindex(t);
}

std::u16string SettingsFolder() {
  const std::u16string target = HxConfGetTarget();
  if (target.empty() || target[0] == u'@') return {};
  HxPathParts parts(target.c_str());
  return parts.GetFolder();
}

void ReadDefinitionFile() {
  const std::u16string path = SettingsFolder() + u"CJBKDef.txt";
  CFile* file = HxOpenReadFile(path.c_str());
  if (!file) return;
  HxTextReader reader(file);  // the reader owns the file
  std::vector<char16_t> line(kLineUnits + 1);
  if (!reader.ReadLineW(line.data(), kLineUnits + 1)) return;  // the header line
  reader.SkipLine();
  while (reader.ReadLineW(line.data(), kLineUnits + 1)) {
    reader.SkipLine();  // a line beyond 4,096 characters is cut there
    std::u16string text(line.data());
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) text.pop_back();
    AddCatalogueLine(text);
  }
}

}  // namespace

CJCatalogue::CJCatalogue(const std::u16string& sid_, const std::u16string& src_, int minZoom, int maxZoom,
                         const std::u16string& title_, const std::u16string& url_, const std::u16string& ext_,
                         int blend_, int alpha_)
    : sid(sid_), src(src_), title(title_), url(url_), ext(ext_), blend(blend_), alpha(alpha_) {
  for (int z = 0; z < 20; ++z) zoom[z] = (z >= minZoom && z <= maxZoom) ? 1 : 0;
}

void CJCatalogue::WriteXml(HxXmlWriter* writer, int depth) const {
  if (!writer) return;
  writer->WriteLine(depth, u"<CJCatalogue>");
  writer->WriteLine(depth + 1, u"<sid>%s</sid>", WebXmlElementText(sid).c_str());
  writer->WriteLine(depth + 1, u"<src>%s</src>", WebXmlElementText(src).c_str());
  writer->WriteLine(depth + 1, u"<title>%s</title>", WebXmlElementText(title).c_str());
  writer->WriteLine(depth + 1, u"<url>%s</url>", WebXmlElementText(url).c_str());
  writer->WriteLine(depth + 1, u"<ext>%s</ext>", WebXmlElementText(ext).c_str());
  std::u16string numbers;
  for (int z = 0; z < 20; ++z) numbers += HxFormat(u"%d,", static_cast<int>(zoom[z]));
  numbers += HxFormat(u"%d,%d", blend, alpha);
  writer->WriteLine(depth + 1, u"<zoom>%s</zoom>", numbers.c_str());
  writer->WriteLine(depth, u"</CJCatalogue>");
}

int CJCatalogue::ReadXml(const COXParserElement* element) {
  if (!element) return 0;
  int found = 0;
  for (int i = 0; i < element->NumObjects(); ++i) {
    const COXParserObject* o = element->GetObject(i);
    if (!o->IsElement()) continue;
    const std::u16string& name = o->GetName();
    if (HxEqualsNoCase(name, u"sid")) sid = HxXmlElementText(o), found |= 1;
    else if (HxEqualsNoCase(name, u"src")) src = HxXmlElementText(o), found |= 2;
    else if (HxEqualsNoCase(name, u"title")) title = HxXmlElementText(o), found |= 4;
    else if (HxEqualsNoCase(name, u"url")) url = HxXmlElementText(o), found |= 8;
    else if (HxEqualsNoCase(name, u"ext")) ext = HxXmlElementText(o), found |= 16;
    else if (HxEqualsNoCase(name, u"zoom")) {
      found |= 32;
      std::u16string text = HxXmlElementText(o).substr(0, 4095);
      text.push_back(0);
      char16_t* cursor = nullptr;
      int n = 0;
      for (char16_t* piece = HxTokenize(text.data(), u" ,\t", &cursor); piece && n < 22;
           piece = HxTokenize(nullptr, u" ,\t", &cursor), ++n) {
        const int v = LeadingInt(piece);
        if (n < 20) zoom[n] = static_cast<uint8_t>(v);
        else if (n == 20) blend = v;
        else alpha = v;
      }
    }
  }
  return found;
}

void BuildDefaultCatalogue() {
  CatalogueTable& t = Table();
  std::call_once(t.filled, [] {
    {
      std::unique_lock<std::shared_mutex> lock(Table().lock);
      if (!Table().entries.empty()) return;
      const std::u16string base = GetCatalogueBaseUrl();
      for (const BuiltIn& b : kBuiltIn)
        AddEntryLocked(Table(), CJCatalogue(b.sid, b.src, b.minZoom, b.maxZoom, b.title ? b.title : b.src,
                                            base + b.path, b.ext, 0, 0));
    }
    ReadDefinitionFile();
  });
}

void AddCatalogueEntry(const std::u16string& sid, const std::u16string& src, int minZoom, int maxZoom,
                       const std::u16string& title, const std::u16string& url, const std::u16string& ext, int blend,
                       int alpha) {
  CatalogueTable& t = Table();
  std::unique_lock<std::shared_mutex> lock(t.lock);
  AddEntryLocked(t, CJCatalogue(sid, src, minZoom, maxZoom, title, url, ext, blend, alpha));
}

int GetCatalogueForZoom(int zoom, std::vector<CJCatalogue>& out) {
  out.clear();
  if (zoom < 0 || zoom > 19) return 0;
  CatalogueTable& t = Table();
  std::shared_lock<std::shared_mutex> lock(t.lock);
  for (const CJCatalogue& e : t.entries)
    if (e.zoom[zoom]) out.push_back(e);
  return static_cast<int>(out.size());
}

std::vector<CJCatalogue> GetCatalogueEntries() {
  CatalogueTable& t = Table();
  std::shared_lock<std::shared_mutex> lock(t.lock);
  return t.entries;
}

int ParseCatalogueLine(const std::u16string& line, CJCatalogue& out) {
  std::u16string text = line.substr(0, kLineUnits);
  text.push_back(0);
  std::vector<std::u16string> fields;
  char16_t* cursor = nullptr;
  for (char16_t* piece = HxTokenize(text.data(), u",", &cursor); piece && static_cast<int>(fields.size()) < kMaxFields;
       piece = HxTokenize(nullptr, u",", &cursor))
    fields.emplace_back(piece);
  if (fields.size() < 7) return 0;
  auto number = [&](size_t i) { return i < fields.size() ? LeadingInt(fields[i]) : 0; };
  out = CJCatalogue(fields[0], fields[1], number(2), number(3), fields[4], fields[5], fields[6], number(7), number(8));
  return 1;
}

int AddCatalogueLine(const std::u16string& line) {
  CJCatalogue entry;
  if (!ParseCatalogueLine(line, entry)) return 0;
  CatalogueTable& t = Table();
  std::unique_lock<std::shared_mutex> lock(t.lock);
  AddEntryLocked(t, std::move(entry));
  return 1;
}

std::u16string GetCatalogueBaseUrl() {
  std::u16string base = HxConfGetString(u"CJBK", u"UrlBase", u"https://cyberjapandata.gsi.go.jp/");
  if (!base.empty() && base.back() != u'/') base += u'/';
  return base;
}
