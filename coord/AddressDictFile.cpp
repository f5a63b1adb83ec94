// The binary address dictionary file: a 488-byte header with an offset table
// of 50 prefecture blocks, each block holding its cities, towns, chomes and
// blocks with a count and its negation before each level.
#include "coord/AddressDict.h"

#include "util/HxFileBase.h"
#include "util/HxOpenFile.h"

#include <cstring>

namespace {

// Reads and writes the binary dictionary, whole or one prefecture at a time. BlockReader descends
// from prefecture to block and stops at the first short read or bad count; WritePrefecture lays
// down the same fields in the same order, so the two must change together. Write starts with a
// provisional header, collects the offsets while writing the blocks and then writes the header
// again. Open keeps the file in m_file and reads names and codes, after which LoadPrefecture
// fetches the cities on request.
constexpr int32_t kHeaderSize = 488;
constexpr int32_t kVersion = 256;
constexpr int kSlots = 50;
constexpr char kTag[8] = {'K', 'v', 't', 'G', 'C', 0, 0, 0};

#pragma pack(push, 4)
// Stored as raw bytes, so member order, types and packing are the file format: 16 bytes of
// numbers, 8 of tag, 400 of offsets and 64 reserved make 488.
struct DictHeader {
  int32_t size = kHeaderSize;
  int32_t version = kVersion;
  int32_t count = 0;
  int32_t reserved = 0;
  char tag[8] = {};
  int64_t offsets[kSlots] = {};
  uint8_t reserved2[64] = {};
};
#pragma pack(pop)
static_assert(sizeof(DictHeader) == 488, "stored dictionary header");

// Smallest stored size of one entry of each level, to refuse counts that the
// rest of the file cannot hold.
constexpr uint64_t kMinCity = 32 + 32 + 12;
// A name of 16 characters in 32 bytes, then a 16-bit count and its negation. A city has two names,
// a 32-bit pair and a code.
constexpr uint64_t kMinTown = 32 + 4;
constexpr uint64_t kMinChome = 6;

class BlockReader {
public:
  explicit BlockReader(CFile& f) : m_file(f), m_length(f.GetLength()) {}

  bool Bytes(void* p, unsigned n) { return m_file.Read(p, n) == n; }
  bool Name(std::u16string& out) {
    char16_t buf[16];
    if (!Bytes(buf, sizeof buf)) return false;
    // Forces an end into the field, so a name stored without a terminator cannot run past the
    // buffer.
    buf[15] = 0;
    out = buf;
    return true;
  }
  // A count followed by its negation, that the rest of the file can hold.
  template <class T>
  bool Count(T& n, uint64_t minEntry) {
    T neg = 0;
    if (!Bytes(&n, sizeof n) || !Bytes(&neg, sizeof neg)) return false;
    // A count of 3 must be followed by -3. The cast is needed because negating a 16-bit value
    // yields an int.
    if (n < 0 || neg != static_cast<T>(-n)) return false;
    const uint64_t pos = m_file.GetPosition();
    const uint64_t left = pos <= m_length ? m_length - pos : 0;
    // Dividing the remaining bytes avoids an overflow that multiplying the count could cause. With
    // 500 bytes left and 6 per chome, at most 83 are accepted.
    return static_cast<uint64_t>(n) <= left / minEntry;
  }

  bool Chome(GcChome& h) {
    int16_t n = 0;
    uint16_t number = 0;
    int16_t neg = 0;
    if (!Bytes(&n, 2) || !Bytes(&neg, 2) || !Bytes(&number, 2)) return false;
    h.number = number;
    if (n < 0 || static_cast<int16_t>(n + neg) != 0) return false;
    const uint64_t pos = m_file.GetPosition();
    // Tested before the resize, so a damaged count cannot request memory for blocks the file does
    // not contain.
    if (static_cast<uint64_t>(n) * sizeof(GcBlock) > (pos <= m_length ? m_length - pos : 0)) return false;
    h.blocks.resize(static_cast<size_t>(n));
    return n == 0 || Bytes(h.blocks.data(), static_cast<unsigned>(n * sizeof(GcBlock)));
  }
  bool Town(GcTown& t) {
    int16_t n = 0;
    if (!Name(t.name) || !Count(n, kMinChome)) return false;
    t.chomes.resize(static_cast<size_t>(n));
    for (GcChome& h : t.chomes)
      if (!Chome(h)) return false;
    return true;
  }
  bool City(GcCity& c) {
    int32_t n = 0;
    if (!Name(c.name1) || !Name(c.name2)) return false;
    if (!Count(n, kMinTown) || !Bytes(&c.code, 4)) return false;
    c.towns.resize(static_cast<size_t>(n));
    for (GcTown& t : c.towns)
      if (!Town(t)) return false;
    return true;
  }
  bool Prefecture(GcPrefecture& p, bool headerOnly) {
    int32_t n = 0;
    int32_t code = 0;
    if (!Name(p.name)) return false;
    if (!Count(n, kMinCity) || !Bytes(&code, 4)) return false;
    p.code = code;
    if (headerOnly) return true;
    // The cities are gathered aside and moved in at the end: a failure among them leaves p.cities
    // as it was, though name and code are already set.
    std::vector<GcCity> cities(static_cast<size_t>(n));
    for (GcCity& c : cities)
      if (!City(c)) return false;
    p.cities = std::move(cities);
    return true;
  }

private:
  CFile& m_file;
  uint64_t m_length;
};

bool ReadHeader(CFile& file, DictHeader& h) {
  if (file.Read(&h, sizeof h) != sizeof h) return false;
  // strncmp stops at the first zero, so the tag bytes behind it are not compared.
  return h.size == kHeaderSize && h.version == kVersion && std::strncmp(h.tag, kTag, sizeof h.tag) == 0;
}

bool ValidOffset(CFile& file, int64_t offset) {
  // The sign is settled by the first test; cast to unsigned, a negative offset would become a huge
  // number.
  return offset >= kHeaderSize && static_cast<uint64_t>(offset) < file.GetLength();
}

void WriteName(CFile& f, const std::u16string& s) {
  // The zeroed buffer supplies both padding and terminator, as at most 15 of its 16 characters are
  // filled.
  char16_t buf[16] = {};
  s.copy(buf, kGcNameMax);
  f.Write(buf, sizeof buf);
}

// Callers name T explicitly, because the width of the count is part of the format.
template <class T>
void WriteCount(CFile& f, T n) {
  const T neg = static_cast<T>(-n);
  f.Write(&n, sizeof n);
  f.Write(&neg, sizeof neg);
}

// Shell sort over an index array, gaps n/2, n/4, ..., 1.
template <class Before>
std::vector<size_t> ShellOrder(size_t n, Before before) {
  // Sorts positions and leaves the data in place, so a const dictionary can be written in order.
  // Entries that compare equal may change their relative order.
  std::vector<size_t> idx(n);
  for (size_t i = 0; i < n; ++i) idx[i] = i;
  for (size_t gap = n / 2; gap > 0; gap /= 2)
    for (size_t i = gap; i < n; ++i)
      for (size_t j = i; j >= gap && before(idx[j], idx[j - gap]); j -= gap) std::swap(idx[j], idx[j - gap]);
  return idx;
}


void WritePrefecture(CFile& f, const GcPrefecture& p) {
  WriteName(f, p.name);
  std::vector<size_t> written;
  // Cities without towns are not stored, so the kept ones are collected first to get the right
  // count.
  for (size_t i = 0; i < p.cities.size(); ++i)
    if (!p.cities[i].towns.empty()) written.push_back(i);
  WriteCount<int32_t>(f, static_cast<int32_t>(written.size()));
  f.Write(&p.code, 4);
  const auto cityOrder = ShellOrder(written.size(), [&](size_t a, size_t b) {
    const GcCity& x = p.cities[written[a]];
    const GcCity& y = p.cities[written[b]];
    // Longer names come first because ParseCity takes the first match: ABC is tried before its
    // prefix AB. Length outranks spelling, so cities sharing a first name need not end up next to
    // each other.
    if (x.name1.size() != y.name1.size()) return x.name1.size() > y.name1.size();
    if (x.name2.size() != y.name2.size()) return x.name2.size() > y.name2.size();
    if (x.name1 != y.name1) return x.name1 > y.name1;
    return x.name2 > y.name2;
  });
  for (size_t ci : cityOrder) {
    const GcCity& c = p.cities[written[ci]];
    WriteName(f, c.name1);
    WriteName(f, c.name2);
    WriteCount<int32_t>(f, static_cast<int32_t>(c.towns.size()));
    f.Write(&c.code, 4);
    const auto townOrder = ShellOrder(c.towns.size(), [&](size_t a, size_t b) {
      const std::u16string& x = c.towns[a].name;
      const std::u16string& y = c.towns[b].name;
      return x.size() != y.size() ? x.size() > y.size() : x > y;
    });
    for (size_t ti : townOrder) {
      const GcTown& t = c.towns[ti];
      WriteName(f, t.name);
      WriteCount<int16_t>(f, static_cast<int16_t>(t.chomes.size()));
      // Chomes and blocks keep their order in memory; only cities and towns are sorted.
      for (const GcChome& h : t.chomes) {
        WriteCount<int16_t>(f, static_cast<int16_t>(h.blocks.size()));
        f.Write(&h.number, 2);
        if (!h.blocks.empty()) f.Write(h.blocks.data(), static_cast<unsigned>(h.blocks.size() * sizeof(GcBlock)));
      }
    }
  }
}

// Chome and block counts are stored in 16 bits: larger levels cannot be written.
bool FitsTheFile(const std::vector<GcPrefecture>& prefectures) {
  for (const GcPrefecture& p : prefectures)
    for (const GcCity& c : p.cities) {
      if (c.towns.size() > INT32_MAX) return false;
      for (const GcTown& t : c.towns) {
        if (t.chomes.size() > INT16_MAX) return false;
        for (const GcChome& h : t.chomes)
          if (h.blocks.size() > INT16_MAX) return false;
      }
    }
  return true;
}

}  // namespace

AddressDictionary::AddressDictionary() = default;
// Defined here, where CFile is a complete type, which the unique_ptr member needs in order to
// delete it; the header only declares the class.
AddressDictionary::~AddressDictionary() = default;

int AddressDictionary::Read(CFile& file) {
  try {
    DictHeader h;
    if (!ReadHeader(file, h)) return 0;
    // Filled aside and swapped in at the end, so a bad header or a file exception leaves the
    // present dictionary unchanged.
    std::vector<GcPrefecture> slots(kSlots);
    BlockReader reader(file);
    for (int s = 0; s < kSlots; ++s) {
      slots[static_cast<size_t>(s)].owner = this;
      // Offset 0 marks a slot without a block; its entry remains, with an empty name, so that
      // positions match slots.
      if (h.offsets[s] == 0 || !ValidOffset(file, h.offsets[s])) continue;
      file.Seek(h.offsets[s], CFile::begin);
      // A block cut short or with a bad count keeps the names read before it.
      GcPrefecture p;
      p.owner = this;
      reader.Prefecture(p, false);
      slots[static_cast<size_t>(s)] = std::move(p);
    }
    m_prefectures = std::move(slots);
    return 1;
  } catch (const CFileException&) {
    return 0;
  }
}

int AddressDictionary::Load(const char16_t* path) {
  std::unique_ptr<CFile> f(HxOpenReadFile(path));
  if (!f) return 0;
  return Read(*f);
}

int AddressDictionary::Write(CFile& file) {
  if (!FitsTheFile(m_prefectures)) return 0;
  try {
    const uint64_t start = file.GetPosition();
    DictHeader h;
    h.count = static_cast<int32_t>(m_prefectures.size());
    std::memcpy(h.tag, kTag, sizeof h.tag);
    file.Write(&h, sizeof h);
    for (const GcPrefecture& p : m_prefectures) {
      // The second modulo brings negative codes into range: 53 goes to slot 3 and -3 to slot 47.
      const int slot = ((p.code % kSlots) + kSlots) % kSlots;
      h.offsets[slot] = static_cast<int64_t>(file.GetPosition() - start);
      WritePrefecture(file, p);
    }
    const uint64_t end = file.GetPosition();
    // The offsets are known only now, so the header is written over the first one. Afterwards the
    // position returns to the end, where the caller can go on writing.
    file.Seek(static_cast<int64_t>(start), CFile::begin);
    file.Write(&h, sizeof h);
    file.Seek(static_cast<int64_t>(end), CFile::begin);
    return 1;
  } catch (const CFileException&) {
    return 0;
  }
}

int AddressDictionary::Save(const char16_t* path) {
  // Checked before opening, so a dictionary that cannot be stored does not touch the target file.
  if (!FitsTheFile(m_prefectures)) return 0;
  std::unique_ptr<CFile> f(HxOpenWriteFile(path));
  if (!f) return 0;
  const int ok = Write(*f);
  try {
    f->Close();
  } catch (const CFileException&) {
    return 0;
  }
  return ok;
}

int AddressDictionary::ReadPrefecture(CFile* file, int code, int headerOnly) {
  if (code < 0 || code >= kSlots || !file) return 0;
  try {
    file->Seek(0, CFile::begin);
    DictHeader h;
    if (!ReadHeader(*file, h)) return 0;
    if (h.offsets[code] == 0 || !ValidOffset(*file, h.offsets[code])) return 0;
    GcPrefecture* p = nullptr;
    for (GcPrefecture& q : m_prefectures)
      if (q.code == code) p = &q;
    if (!p) {
      // Appending may move the vector, so pointers to prefectures obtained earlier must not be
      // used after this call.
      m_prefectures.emplace_back();
      p = &m_prefectures.back();
      p->owner = this;
    }
    file->Seek(h.offsets[code], CFile::begin);
    GcPrefecture read;
    read.owner = this;
    // Starts from the known code, so a block cut short before its code does not reset it to 0.
    read.code = p->code;
    const bool whole = BlockReader(*file).Prefecture(read, headerOnly != 0);
    if (!read.name.empty() || whole) p->name = read.name;
    p->code = read.code;
    // Cities are replaced only after a complete read; a damaged block leaves those already in
    // memory.
    if (whole && !headerOnly) p->cities = std::move(read.cities);
    return 1;
  } catch (const CFileException&) {
    return 0;
  }
}

int AddressDictionary::Open(const char16_t* path) {
  m_file.reset();
  m_file.reset(HxOpenReadFile(path));
  if (!m_file) return 0;
  // Reads names and codes alone, for codes 1 to 47; a slot without a block is passed over and the
  // loop goes on.
  for (int code = 1; code <= 47; ++code) ReadPrefecture(m_file.get(), code, 1);
  return 1;
}

// Reads from the file at each call, whether or not the cities are already in memory.
int AddressDictionary::LoadPrefecture(int code) { return m_file ? ReadPrefecture(m_file.get(), code, 0) : 0; }

int AddressDictionary::LoadPrefectureFile(const char16_t* path, int code) {
  std::unique_ptr<CFile> f(HxOpenReadFile(path));
  if (!f) return 0;
  return ReadPrefecture(f.get(), code, 0);
}

void AddressDictionary::Close() {
  m_file.reset();
  m_prefectures.clear();
  // This is an index into the vector just cleared, so it has to be reset along with it.
  m_lastPrefecture = -1;
}
