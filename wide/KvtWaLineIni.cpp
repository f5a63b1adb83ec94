// The INI form of the slot set, kept for exchange: a section for the set's
// slot count, one section per slot with its options and one line per
// layer file, and the cache keys.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "layer/KvtLayer.h"
#include "util/HxFileOps.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"
#include "util/HxTokenizer.h"
#include "util/HxXmlValues.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWvecSlot.h"
#include "wide/WideIni.h"
#include "wide/WidePathGuard.h"

namespace {

// A set's INI file may name any number of slots: at most this many are made.
constexpr int kMaxIniSlots = 1024;
constexpr const char16_t* kSetSection = u"KvtWaLineSlot";

std::u16string Denominator(float v) { return HxFormatNumber(v, 2); }

}  // namespace

int KvtWvecSlot::WriteIni(const std::u16string& section, const std::u16string& path) {
  wideini::ClearSection(path, section);
  for (int i = 0; i < GetCount(); ++i) {
    const _KvtLayerInfoSt& e = m_Entries[static_cast<size_t>(i)];
    const char16_t* stored = GetString(e.Path);
    // Memory layers keep their "@" names; files are written as full paths.
    const std::u16string file = stored && stored[0] == u'@' ? std::u16string(stored) : ResolvePath(stored);
    const std::u16string line = HxFormat(u"%s %d %d %s %s", wideini::Quote(file).c_str(), static_cast<int>(e.Status),
                                         static_cast<int>(e.Scale.Ctrl), Denominator(e.Scale.MinDenomi).c_str(),
                                         Denominator(e.Scale.MaxDenomi).c_str());
    wideini::Write(path, section, HxFormat(u"%s-%d", u"Layer", i + 1).c_str(), line);
  }
  auto integer = [&](const char16_t* key, int v) { wideini::Write(path, section, key, HxFormat(u"%d", v)); };
  integer(u"Status", IsVisible() ? 1 : 0);
  integer(u"Flag", m_nFlag);
  integer(u"DispFlag", m_nDispFlag);
  integer(u"NoTextAlign", m_nNoTextAlign);
  integer(u"TextInScreen", m_nTextInScreen);
  integer(u"LayerSlaveMode", m_nLayerSlave);
  integer(u"ScaleCtrl", m_Scale.Ctrl);
  wideini::Write(path, section, u"MinScaleDenomi", Denominator(m_Scale.MinDenomi));
  wideini::Write(path, section, u"MaxScaleDenomi", Denominator(m_Scale.MaxDenomi));
  wideini::Write(path, section, u"Title", wideini::Quote(GetTitle()));
  return 1;
}

int KvtWvecSlot::ReadIni(const std::u16string& section, const std::u16string& path) {
  for (int n = 1;; ++n) {
    const std::optional<std::u16string> line = wideini::Read(path, section, HxFormat(u"%s-%d", u"Layer", n).c_str());
    if (!line || line->empty()) break;
    const std::vector<std::u16string> f = wideini::Fields(*line);
    if (f.empty()) continue;
    auto number = [&](size_t i, int absent) { return i < f.size() ? HxXmlToInt(f[i]) : absent; };
    auto real = [&](size_t i) { return i < f.size() ? static_cast<float>(HxXmlToDouble(f[i])) : 0.0f; };
    const std::u16string full = f[0][0] == u'@' ? f[0] : ResolvePath(f[0].c_str());
    KvtLayer layer;
    int index = -1;
    // Read beneath the folder the road checked, under the road's name of the very file.
    HxRoadFile road;
    const std::u16string local = full.empty() ? std::u16string() : WideOpenFile(full, GetMgr(), &road);
    if (!local.empty() && layer.LoadInfoFile(local, 1, nullptr)) {
      layer.SetPathName(full);
      index = AddLayer(&layer, 0);
    }
    if (index < 0) {
      // A file that cannot be read now keeps its line: the entry holds the
      // path and the values of the line until a refresh reads the file.
      _KvtLayerInfoSt record{};
      record.Path = AddString(f[0].c_str());
      index = PutEntry(record);
    }
    _KvtLayerInfoSt* e = GetLayerInfo(index);
    if (!e) continue;
    e->Status = number(1, 1);
    e->Scale.Ctrl = number(2, 0);
    e->Scale.MinDenomi = real(3);
    e->Scale.MaxDenomi = real(4);
  }
  auto integer = [&](const char16_t* key, int absent) {
    const std::optional<std::u16string> v = wideini::Read(path, section, key);
    return v ? HxXmlToInt(*v) : absent;
  };
  auto real = [&](const char16_t* key) {
    const std::optional<std::u16string> v = wideini::Read(path, section, key);
    return v ? static_cast<float>(HxXmlToDouble(*v)) : 0.0f;
  };
  if (const std::optional<std::u16string> v = wideini::Read(path, section, u"Title")) SetTitle(*v);
  SetVisible(integer(u"Status", 1) ? TRUE : FALSE);
  m_nFlag = integer(u"Flag", 0);
  m_nDispFlag = integer(u"DispFlag", 0);
  m_nNoTextAlign = integer(u"NoTextAlign", 0);
  m_nTextInScreen = integer(u"TextInScreen", 0);
  m_nLayerSlave = integer(u"LayerSlaveMode", 0);
  m_Scale.MinDenomi = real(u"MinScaleDenomi");
  m_Scale.MaxDenomi = real(u"MaxScaleDenomi");
  m_Scale.Ctrl = integer(u"ScaleCtrl", 0);
  return 1;
}

int KvtWaLine::WriteIni(const std::u16string& path) {
  wideini::Write(path, kSetSection, u"SlotNum", HxFormat(u"%d", GetSlotCount()));
  for (int i = 0; i < GetSlotCount(); ++i) GetSlot(i)->WriteIni(HxFormat(u"%s-%d", kSetSection, i + 1), path);
  wideini::Write(path, u"Cache", u"Cache", HxFormat(u"%d", m_nCacheSize));
  wideini::Write(path, u"Cache", u"LayerOrder", HxFormat(u"%d", m_nLayerOrder));
  return 1;
}

int KvtWaLine::ReadIni(const std::u16string& path) {
  if (!HxFileExists(path.c_str())) return 0;
  int slots = GetSlotCount();
  if (const std::optional<std::u16string> v = wideini::Read(path, kSetSection, u"SlotNum"))
    slots = std::clamp(HxXmlToInt(*v), 0, kMaxIniSlots);
  for (int i = 0; i < slots; ++i) {
    if (i >= GetSlotCount()) AddSlot(u"");
    GetSlot(i)->ReadIni(HxFormat(u"%s-%d", kSetSection, i + 1), path);
  }
  const std::optional<std::u16string> cache = wideini::Read(path, u"Cache", u"Cache");
  m_nCacheSize = cache ? HxXmlToInt(*cache) : 0;
  const std::optional<std::u16string> order = wideini::Read(path, u"Cache", u"LayerOrder");
  m_nLayerOrder = order ? HxXmlToInt(*order) : 0;
  RefreshAll(0, nullptr);
  return 1;
}
