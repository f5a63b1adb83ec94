/*
 * Builds a table that translates between area codes and Japanese names, and answers lookups in
 * both directions. Load enters the built-in prefectures and cities, then the lines of the resource
 * and of the file through Parse, and last the qualified spellings. All names sit in one pool, and
 * the code map and the load-order list refer to it by offset. One mutex guards the pool and the
 * containers, since FindCode also writes to its name cache. The functions at the end decide when
 * loading happens, under a separate lock taken before the table's own.
 */
#include "coord/GyCodeTable.h"

#include "coord/GyCodeData.h"
#include "util/HxOpenFile.h"
#include "util/HxResource.h"
#include "util/HxSafeCopy.h"
#include "util/HxTextFile.h"
#include "util/HxTokenizer.h"
#include "util/HxWideText.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace {

// The 47 prefectures in JIS X 0401 order.
const char16_t* const kPrefectures[47] = {
    u"北海道", u"青森県", u"岩手県", u"宮城県", u"秋田県", u"山形県", u"福島県", u"茨城県", u"栃木県", u"群馬県",
    u"埼玉県", u"千葉県", u"東京都", u"神奈川県", u"新潟県", u"富山県", u"石川県", u"福井県", u"山梨県", u"長野県",
    u"岐阜県", u"静岡県", u"愛知県", u"三重県", u"滋賀県", u"京都府", u"大阪府", u"兵庫県", u"奈良県", u"和歌山県",
    u"鳥取県", u"島根県", u"岡山県", u"広島県", u"山口県", u"徳島県", u"香川県", u"愛媛県", u"高知県", u"福岡県",
    u"佐賀県", u"長崎県", u"熊本県", u"大分県", u"宮崎県", u"鹿児島県", u"沖縄県"};

// The end is exclusive and the ranges do not overlap: 14131 is past the first Kanagawa range and
// falls in 14130..14139, so its city is 14130.
const DesignatedCity kCities[20] = {
    {1100, 1199, u"札幌市"},     {4100, 4199, u"仙台市"},   {11100, 11199, u"さいたま市"}, {12100, 12199, u"千葉市"},
    {14100, 14129, u"横浜市"},   {14130, 14139, u"川崎市"}, {14150, 14159, u"相模原市"},   {15100, 15119, u"新潟市"},
    {22100, 22119, u"静岡市"},   {22130, 22139, u"浜松市"}, {23100, 23199, u"名古屋市"},   {26100, 26199, u"京都市"},
    {27100, 27139, u"大阪市"},   {27140, 27149, u"堺市"},   {28100, 28199, u"神戸市"},     {33100, 33199, u"岡山市"},
    {34100, 34199, u"広島市"},   {40100, 40129, u"北九州市"}, {40130, 40139, u"福岡市"},   {43100, 43139, u"熊本市"},
};

// A code may appear with several spellings. None of them includes the prefecture, because FindCode
// strips that before it searches the list.
struct QualifiedName {
  int code;
  const char16_t* name;
};

// Municipalities whose plain names occur more than once.
const QualifiedName kQualified[13] = {
    {1403, u"古宇郡泊村"},   {1403, u"後志支庁泊村"}, {1403, u"後志支庁古宇郡泊村"}, {1696, u"国後郡泊村"},
    {1696, u"根室支庁泊村"}, {1696, u"根室支庁国後郡泊村"}, {10309, u"勢多郡東村"}, {10422, u"吾妻郡東村"},
    {10462, u"佐波郡東村"},  {28523, u"宍粟郡一宮町"}, {28523, u"津名郡一宮町"}, {34544, u"神石郡三和町"},
    {34586, u"双三郡三和町"},
};

}  // namespace

const DesignatedCity* FindDesignatedCity(int code) {
  for (const auto& city : kCities)
    if (code >= city.start && code < city.end) return &city;
  return nullptr;
}

GyCodeTable& GyCodeTable::Get() {
  static GyCodeTable table;
  return table;
}

// Returns an offset and not a pointer, because the pool may move when it grows. The closing zero
// lets each name be read as a C string from its offset. Equal names are stored again, not shared.
int GyCodeTable::Intern(const std::u16string& name) {
  const int offset = static_cast<int>(m_pool.size());
  m_pool += name;
  m_pool.push_back(0);
  return offset;
}

const char16_t* GyCodeTable::GetPoolString(int offset) const {
  if (offset < 0 || offset >= static_cast<int>(m_pool.size())) return nullptr;
  return m_pool.c_str() + offset;
}

// Takes over the file through the reader. Lines without both fields are skipped and not counted.
// The lock is taken per line, so the caller must not hold it.
int GyCodeTable::Parse(CFile* file, int header) {
  if (!file) return 0;
  HxTextReader reader(file);
  // The line reader decodes lines without a byte-order mark as code page 932.
  std::vector<char16_t> line(1002);
  if (header && !reader.ReadLineW(line.data(), 1001)) return 0;
  int count = 0;
  while (reader.ReadLineW(line.data(), 1000)) {
    std::u16string text(line.data());
    text += u'\n';
    char16_t* cursor = nullptr;
    char16_t* codeField = HxCsvTokenize(text.data(), &cursor);
    char16_t* nameField = codeField ? HxCsvTokenize(nullptr, &cursor) : nullptr;
    if (!codeField || !nameField) continue;
    const int code = HxToInt(HxView(codeField));
    const std::u16string name(HxView(nameField));
    // Ward names repeat between cities, so they are also entered with the city in front: 中央区 with
    // code 1101 becomes 札幌市中央区. Codes in the 13000s are exempt, as Tokyo's wards stand on their
    // own. A ward outside the city ranges is dropped.
    if (code / 1000 != 13 && HxEndsWith(name, u"区")) {
      const DesignatedCity* city = FindDesignatedCity(code);
      if (!city) continue;
      std::lock_guard<std::mutex> guard(m_lock);
      m_names[std::u16string(city->name) + name] = code;
    }
    // The guard in the block above has already been released, which matters because this mutex
    // cannot be locked twice by one thread.
    std::lock_guard<std::mutex> guard(m_lock);
    const int offset = Intern(name);
    // A later line with the same code replaces the name given for that code, while the list keeps
    // both entries, so the older name can still be looked up.
    m_codes[code] = offset;
    m_list.emplace_back(code, offset);
    ++count;
  }
  // The reader owned the file and closes it now.
  return count;
}

int GyCodeTable::LoadResource() {
  // The table may be loaded more than once, but the resource is registered a single time.
  static std::once_flag once;
  std::call_once(once, [] {
    static const HxResourceEntry entry = {u"GYCODE_TEXT", u"TEXT_FILE-CPZ", kGyCodeTextCpz, kGyCodeTextCpzSize};
    HxRegisterResources(&entry, 1);
  });
  HxMemFile* file = HxLoadResourceFile(HxResModules(), u"GYCODE_TEXT", u"TEXT_FILE");
  return file ? Parse(file, 1) : 0;
}

int GyCodeTable::LoadFile(const char16_t* path) {
  if (!path || !*path) return 0;
  CFile* file = HxOpenReadFile(path);
  return file ? Parse(file, 0) : 0;
}

int GyCodeTable::Load(const char16_t* path) {
  {
    // The lock covers just this block, since Parse locks for itself in the loads that follow.
    std::lock_guard<std::mutex> guard(m_lock);
    m_codes.clear();
    m_names.clear();
    for (int i = 0; i < 47; ++i) {
      // Prefectures use the codes 1 to 47, well apart from the municipality codes, which start
      // above 1000.
      m_codes[i + 1] = Intern(kPrefectures[i]);
      m_names[kPrefectures[i]] = i + 1;
    }
    for (const auto& city : kCities) {
      m_codes[city.start] = Intern(city.name);
      m_names[city.name] = city.start;
    }
  }
  // The file comes after the resource, so its lines win where both name the same code.
  const int n = LoadResource() + LoadFile(path);
  std::lock_guard<std::mutex> guard(m_lock);
  for (const auto& q : kQualified) m_list.emplace_back(q.code, Intern(q.name));
  return n >= 1 ? 1 : 0;
}

int GyCodeTable::FindCode(const std::u16string& name) {
  if (name.empty()) return 0;
  std::lock_guard<std::mutex> guard(m_lock);
  auto cached = m_names.find(name);
  if (cached != m_names.end()) return cached->second;
  // After Load these names are found in the map above. The two loops serve a table filled without
  // it.
  for (int i = 0; i < 47; ++i) {
    if (name == kPrefectures[i]) return m_names[name] = i + 1;
  }
  for (const auto& city : kCities) {
    if (name == city.name) return m_names[name] = city.start;
  }
  // A leading prefecture is cut off and limits the search to its codes: 北海道古宇郡泊村 leaves 古宇郡泊村 and
  // prefecture 1, which fits 1403 because 1403 / 1000 is 1.
  int prefecture = 0;
  std::u16string rest = name;
  for (int i = 0; i < 47; ++i) {
    if (HxStartsWith(name, kPrefectures[i])) {
      prefecture = i + 1;
      rest = name.substr(std::char_traits<char16_t>::length(kPrefectures[i]));
      break;
    }
  }
  // Searched from the back, so that among equal names the one loaded last is taken. Names that are
  // not found give 0 and are not cached.
  for (auto it = m_list.rbegin(); it != m_list.rend(); ++it) {
    if (prefecture && it->first / 1000 != prefecture) continue;
    if (rest == m_pool.c_str() + it->second) return m_names[rest] = it->first;
  }
  return 0;
}

int GyCodeTable::GetNameOfCode(int code, char16_t* buffer, int size) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_codes.find(code);
  if (it == m_codes.end()) {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  // A null buffer or a size of 0 turns the call into a plain test of whether the code is known.
  if (buffer && size > 0) HxSafeCopy(buffer, m_pool.c_str() + it->second, size);
  return 1;
}

std::u16string GyCodeTable::GetNameOfCode(int code) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_codes.find(code);
  return it == m_codes.end() ? std::u16string() : std::u16string(m_pool.c_str() + it->second);
}

// A ward gives its city's code, so 14131 becomes 14130. A city's own code and codes outside the
// ranges come back unchanged.
int GyCodeTable::WardToCity(int code) const {
  const DesignatedCity* city = FindDesignatedCity(code);
  return city ? city->start : code;
}

// Appends to the list and returns its total size, including what the caller had in it.
int GyCodeTable::ListNames(int prefecture, std::vector<std::u16string>& out) const {
  std::lock_guard<std::mutex> guard(m_lock);
  if (prefecture == 0) {
    for (const auto* p : kPrefectures) out.emplace_back(p);
  } else {
    // Codes are five digits; a prefecture number far outside them has no codes.
    if (prefecture < 0 || prefecture > 2000000) return static_cast<int>(out.size());
    // For prefecture 13 this covers 13001 to 13999, which leaves out the entry 13000 for the
    // prefecture itself. The limit checked before keeps the products within an int.
    for (auto it = m_codes.lower_bound(prefecture * 1000 + 1); it != m_codes.end() && it->first <= prefecture * 1000 + 999;
         ++it)
      out.emplace_back(m_pool.c_str() + it->second);
  }
  return static_cast<int>(out.size());
}

int GyCodeTable::ListCodes(std::vector<std::pair<int, int>>& out) const {
  std::lock_guard<std::mutex> guard(m_lock);
  for (const auto& [code, offset] : m_codes) out.emplace_back(code, offset);
  return static_cast<int>(out.size());
}

namespace {

// Whether the table was loaded, and the file of a load still to come.
struct GyCodeLoadState {
  std::mutex lock;
  // Atomic so that GyCodeTableInUse can test it without taking the lock once the table is there.
  std::atomic<bool> loaded{false};  // written under the lock
  std::u16string file;
};

GyCodeLoadState& LoadState() {
  static GyCodeLoadState state;
  return state;
}

}  // namespace

int LoadGyCodeTable(const char16_t* path) {
  GyCodeLoadState& state = LoadState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.loaded = true;
  return GyCodeTable::Get().Load(path);
}

void SetGyCodeTableFile(const char16_t* path) {
  GyCodeLoadState& state = LoadState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.file = path ? path : u"";
  // The table keeps its present content; the next GyCodeTableInUse loads it anew with this file.
  state.loaded = false;
}

GyCodeTable& GyCodeTableInUse() {
  GyCodeLoadState& state = LoadState();
  if (state.loaded.load(std::memory_order_acquire)) return GyCodeTable::Get();
  std::lock_guard<std::mutex> guard(state.lock);
  // Tested again under the lock, as another thread may have finished the load while this one
  // waited.
  if (!state.loaded) {
    GyCodeTable::Get().Load(state.file.c_str());
    state.loaded = true;
  }
  return GyCodeTable::Get();
}

int GyCodeFromCheckedCode(int code) {
  if (code < 1000 || code > 999999) return 0;
  const int five = code / 10;
  // JIS X 0402: weights 6 5 4 3 2 over the five digits, modulus 11.
  int sum = 0, rest = five;
  // For 131016 the digits of 13101, from the right, give 1*2 + 0*3 + 1*4 + 3*5 + 1*6 = 27. The
  // remainder by 11 is 5, and 11 - 5 = 6 matches the last digit. The final modulus by 10 turns a
  // result of 10 into 0 and 11 into 1.
  for (int weight = 2; weight <= 6; ++weight, rest /= 10) sum += (rest % 10) * weight;
  return (11 - sum % 11) % 10 == code % 10 ? five : 0;
}
