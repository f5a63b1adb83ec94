// Zones and names of first-level grid squares from the optional text resources.
#include "coord/MeshCode.h"

#include "util/HxResource.h"
#include "util/HxTextFile.h"
#include "util/HxTokenizer.h"
#include "util/HxWideText.h"

#include <map>
#include <mutex>
#include <string>

namespace {

struct MeshMaps {
  std::mutex lock;
  std::map<int, int> zones;
  std::map<int, std::u16string> names;
  bool zonesLoaded = false;
  bool namesLoaded = false;
};

MeshMaps& Maps() {
  static MeshMaps maps;
  return maps;
}

// Whether a line's key is followed by a comma (blanks around it allowed).
bool CommaAfterKey(const char16_t* line) {
  const char16_t* p = line;
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (blank(*p)) ++p;
  while (*p && !blank(*p) && *p != u',') ++p;
  while (blank(*p)) ++p;
  return *p == u',';
}

// Heading line first, then key and value lines: "key,value", or the two
// separated by blanks or tabs (a quoted value may hold blanks); 1 when the
// resource was there.
template <class Store>
int LoadPairs(const char16_t* name, Store store) {
  HxMemFile* file = HxLoadResourceFile(HxResModules(), name, u"TEXT_FILE");
  if (!file) return 0;
  HxTextReader reader(file);
  char16_t line[1001];
  if (!reader.ReadLineW(line, 1001)) return 1;
  while (reader.ReadLineW(line, 1001)) {
    char16_t* cursor = nullptr;
    char16_t *key, *value;
    if (CommaAfterKey(line)) {
      key = HxCsvTokenize(line, &cursor);
      value = key ? HxCsvTokenize(nullptr, &cursor) : nullptr;
    } else {
      key = HxTokenize(line, u" \t", &cursor);
      value = key ? HxTokenize(nullptr, u" \t", &cursor) : nullptr;
    }
    if (!key || !value) continue;
    store(HxToInt(HxView(key)), value);
  }
  return 1;
}

}  // namespace

int MeshKeiLookup(int firstLevelCode) {
  MeshMaps& m = Maps();
  std::lock_guard<std::mutex> guard(m.lock);
  if (!m.zonesLoaded) {
    m.zonesLoaded = LoadPairs(u"MESH_KEI", [&](int key, const char16_t* v) { m.zones[key] = HxToInt(HxView(v)); }) != 0;
  }
  auto it = m.zones.find(firstLevelCode);
  return it == m.zones.end() ? 0 : it->second;
}

const char16_t* MeshNameLookup(int firstLevelCode) {
  MeshMaps& m = Maps();
  std::lock_guard<std::mutex> guard(m.lock);
  if (!m.namesLoaded) {
    m.namesLoaded = LoadPairs(u"MESH1NAME", [&](int key, const char16_t* v) { m.names[key] = v; }) != 0;
  }
  auto it = m.names.find(firstLevelCode);
  // Entries are never removed once loaded, so the text stays valid.
  return it == m.names.end() ? nullptr : it->second.c_str();
}
