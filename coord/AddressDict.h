// The address dictionary: prefectures, cities, towns, chomes and blocks with
// their map coordinates, stored in a binary file with an offset table per
// prefecture; address texts to coordinates and coordinates to addresses.
#pragma once

#include "util/HxRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFile;
class AddressDictionary;

// Names hold at most 15 characters; longer ones are cut when stored.
constexpr size_t kGcNameMax = 15;

#pragma pack(push, 4)
struct GcBlock {
  uint16_t n1 = 0;  // banchi
  uint16_t n2 = 0;  // go, 0 = none
  uint32_t reserved = 0;
  double x = 0.0;
  double y = 0.0;
};
#pragma pack(pop)
static_assert(sizeof(GcBlock) == 24, "stored block record");

struct GcChome {
  uint16_t number = 0;  // 0 for a town without chome
  std::vector<GcBlock> blocks;
  GcBlock* AddBlock(const char16_t* n1, const char16_t* n2);
  int Lookup(const struct AddressParts& parts, _FPOINT& xy) const;
};

struct GcTown {
  std::u16string name;
  std::vector<GcChome> chomes;
  GcChome* AddChome(const char16_t* text);
  int Lookup(struct AddressParts& parts, _FPOINT& xy) const;
  // Name and chome part of "…３丁目": 3 when split, else 1 (name only).
  static int SplitChome(const std::u16string& text, std::u16string& name, std::u16string& chome);
};

struct GcCity {
  int32_t code = 0;
  std::u16string name1;
  std::u16string name2;
  std::vector<GcTown> towns;
  GcTown* AddTown(const std::u16string& name);
  int Lookup(struct AddressParts& parts, _FPOINT& xy) const;
  int ParseTown(const char16_t* text, struct AddressParts& parts) const;
};

struct GcPrefecture {
  int32_t code = 0;
  std::u16string name;
  std::vector<GcCity> cities;
  AddressDictionary* owner = nullptr;
  GcCity* AddCity(const std::u16string& name1, const std::u16string& name2);
  int Lookup(struct AddressParts& parts, _FPOINT& xy) const;
  int ParseCity(const char16_t* text, struct AddressParts& parts, int strict);
  // A city text split into the known names of this prefecture's cities: 1
  // name1 (the rest, if any, as name2), 2 a name2 alone, 3 both, 0 none.
  int SplitCityNames(const std::u16string& text, std::u16string& name1, std::u16string& name2) const;
};

// Parse result and lookup input: 0 prefecture, 1 city name 1, 2 city name 2,
// 3 town, 4 chome, 5 banchi, 6 go (full-width digits), 7 remainder.
struct AddressParts {
  std::u16string slot[8];
  void Clear() {
    for (auto& s : slot) s.clear();
  }
};

struct AddressMatch {
  std::u16string prefecture, name1, name2, town;
  int32_t chome = 0, n1 = 0, n2 = 0;
  double x = 0.0, y = 0.0;
};

class AddressDictionary {
public:
  AddressDictionary();
  ~AddressDictionary();
  AddressDictionary(const AddressDictionary&) = delete;
  AddressDictionary& operator=(const AddressDictionary&) = delete;

  // Whole dictionary: 50 prefecture slots (slot s: code mod 50 = s).
  int Load(const char16_t* path);
  int Read(CFile& file);
  int Save(const char16_t* path);
  int Write(CFile& file);
  // UTF-8 XML dump of every level (empty slots and cities without towns too)
  // and a CSV list in the system code page.
  int SaveXml(const char16_t* path);
  int ExportCsv(const char16_t* path);
  // Held file: prefecture names and codes now, their contents on demand.
  int Open(const char16_t* path);
  int ReadPrefecture(CFile* file, int code, int headerOnly);
  int LoadPrefecture(int code);
  int LoadPrefectureFile(const char16_t* path, int code);
  void Close();

  // 0 nothing recognised, 1 a town and nothing after it, 4..8 the numbers
  // after the town were split.
  int Parse(const char16_t* text, AddressParts& parts);
  // A precision code: 7 block and go .. 1 town, 0 no prefecture, -1..-4 missing levels.
  int Lookup(AddressParts& parts, _FPOINT& xy);
  // 0 none, 1 found, 2 found within maxDistance.
  int FindNearest(AddressMatch& match, const _FPOINT& point, const _FPOINT& halfSize, double maxDistance,
                  int prefectureNumber);
  int CollectInBox(std::vector<AddressMatch>& list, int prefectureNumber, const _FRECT& box);
  static int NearestInList(AddressMatch& match, const std::vector<AddressMatch>& list, const _FPOINT& point,
                           const _FPOINT& halfSize, double* bestDistance);

  GcPrefecture* AddPrefecture(const std::u16string& name);
  std::vector<GcPrefecture>& Prefectures() { return m_prefectures; }
  int LastPrefecture() const { return m_lastPrefecture; }

private:
  int NearestInPrefecture(int index, AddressMatch& match, const _FPOINT& point, const _FPOINT& halfSize,
                          double& best);

  std::vector<GcPrefecture> m_prefectures;
  int m_lastPrefecture = -1;
  std::unique_ptr<CFile> m_file;
};
