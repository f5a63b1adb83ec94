/*
 * Turns a KvtSysEnv into a binary block and back: a 32-byte head, a table of 64 offsets, then the
 * items those offsets point at. One walker pairs each slot number with its field and runs with
 * either a writer or a reader, so both directions share a single layout. Reading fills a copy and
 * replaces the object only after the whole block has been walked without an error. The unit tables
 * then set the factors again from the unit texts, and they are also handed out as lists.
 */
#include "project/KvtSysEnv.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "util/HxEncoding.h"
#include "util/HxFileBase.h"
#include "util/HxWideText.h"
#include "util/HxXmlValues.h"

namespace {

constexpr int32_t kHeadSize = 32;
constexpr int32_t kSlotCount = 64;
constexpr int32_t kVersion = 0x6000;
// Items start behind the table, at 32 + 64 * 4 = 288; Read accepts no smaller total.
constexpr int32_t kTableEnd = kHeadSize + kSlotCount * 4;

struct UnitEntry {
  const char16_t* text;
  // How many of the unit make one metre or square metre: 1 m is 1000 for "(mm)" and 0.001 for
  // "(km)".
  double factor;
};

constexpr UnitEntry kLengthUnits[] = {
    {u"(mm)", 1000},     {u"(cm)", 100},       {u"(m)", 1},
    {u"(km)", 0.001},    {u"(ml)", 0.0006213711922373339},
    {u"(nm)", 0.0005399568034557236},          {u"(inch)", 39.3701},
    {u"(feet)", 3.28084}, {u"(yard)", 1.093613}, {u"(尺)", 3.3},
    {u"(間)", 0.55},
};

constexpr UnitEntry kAreaUnits[] = {
    {u"(mm2)", 1000000},
    {u"(cm2)", 10000},
    {u"(m2)", 1},
    {u"(a)", 0.01},
    {u"(ha)", 0.0001},
    {u"(km2)", 0.000001},
    {u"(inch2)", 15500.031000062003},
    {u"(feet2)", 10.76391},
    {u"(yard2)", 1.19599},
    {u"(ml2)", 0.0000003861021585424458},
    {u"(acre)", 0.00024710516301527604},
    {u"(坪)", 0.30249955381315813},
    {u"(畝)", 0.010083328627779975},
    {u"(反)", 0.0010083328627779973},
    {u"(町)", 0.00010083328627779973},
    {u"(東京ドーム)", 0.000021388086835632552},
};

template <size_t N>
int ListUnits(const UnitEntry (&table)[N], std::vector<KvtUnitEntry>& out) {
  out.clear();
  for (const UnitEntry& e : table) {
    KvtUnitEntry entry{};
    // The entry starts zeroed and at most 15 of its 16 characters are filled, so the text stays
    // terminated whatever the length of a table text.
    std::char_traits<char16_t>::copy(entry.Text, e.text, std::min<size_t>(15, std::char_traits<char16_t>::length(e.text)));
    entry.Factor = e.factor;
    out.push_back(entry);
  }
  return static_cast<int>(out.size());
}

template <size_t N>
void FactorOf(const UnitEntry (&table)[N], const std::u16string& text, double& factor) {
  // The first match wins, ignoring case. A text that is not in the table leaves the factor alone,
  // so a unit unknown here keeps the factor stored with it.
  for (const UnitEntry& e : table)
    if (HxEqualsNoCase(text, e.text)) {
      factor = e.factor;
      return;
    }
}

// Writes items and records their offsets in the slot table.
class BlockWriter {
public:
  // A slot that is never written keeps offset 0, which the reader takes as empty.
  BlockWriter() : m_bytes(kTableEnd, 0) {}
  // Points the slot at the current end of the block, so it must come before the item's bytes are
  // appended.
  void Slot(int slot) { Put32At(kHeadSize + slot * 4, static_cast<int32_t>(m_bytes.size())); }
  void Raw(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
  }
  void I32(int32_t v) { Raw(&v, 4); }
  void F64(double v) { Raw(&v, 8); }
  void Text(const std::u16string& s) {
    // The count is in UTF-16 units and no terminator follows: "(m)" takes 4 + 6 = 10 bytes. Later
    // items may thus be unaligned, which is why values are moved with memcpy.
    I32(static_cast<int32_t>(s.size()));
    Raw(s.data(), s.size() * 2);
  }
  void Font(const LOGFONTW& font) {
    uint8_t bytes[92];
    HxStoreLogFont(&font, bytes);
    Raw(bytes, sizeof bytes);
  }
  std::string Finish() {
    Put32At(0, kHeadSize);
    // The total is known only once every item has been appended, so the head is filled in last.
    Put32At(4, static_cast<int32_t>(m_bytes.size()));
    Put32At(8, kSlotCount);
    Put32At(12, kVersion);
    return std::string(m_bytes.begin(), m_bytes.end());
  }

private:
  void Put32At(size_t at, int32_t v) { std::memcpy(&m_bytes[at], &v, 4); }
  std::vector<uint8_t> m_bytes;
};

// Reads items at slot offsets, each checked against the block's end.
class BlockReader {
public:
  // Borrows the bytes, which must outlive the reader and cover at least the head and table: At
  // reads the table entry without a bounds check.
  BlockReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool ok() const { return m_ok; }
  // The item's position, or false when the slot is empty (or the block bad).
  bool At(int slot) {
    int32_t offset = 0;
    std::memcpy(&offset, m_data + kHeadSize + slot * 4, 4);
    if (offset == 0 || !m_ok) return false;
    // Failure is sticky: after one bad offset or item every later At answers false. An offset
    // equal to the size passes here, but the first item read there fails in Raw.
    if (offset < 0 || static_cast<size_t>(offset) > m_size) return m_ok = false;
    m_pos = static_cast<size_t>(offset);
    return true;
  }
  void Raw(void* out, size_t size) {
    // m_pos never exceeds m_size, so the subtraction cannot wrap, while m_pos + size could
    // overflow.
    if (!m_ok || size > m_size - m_pos) {
      m_ok = false;
      return;
    }
    std::memcpy(out, m_data + m_pos, size);
    m_pos += size;
  }
  void I32(int32_t& v) { Get(v); }
  void F64(double& v) { Get(v); }
  void Text(std::u16string& s) {
    int32_t count = 0;
    Raw(&count, 4);
    if (!m_ok) return;
    // Checked before the resize, so a damaged count cannot ask for a huge string: with 10 bytes
    // left, at most 5 characters pass.
    if (count < 0 || static_cast<size_t>(count) > (m_size - m_pos) / 2) {
      m_ok = false;
      return;
    }
    s.resize(static_cast<size_t>(count));
    Raw(s.data(), s.size() * 2);
  }
  void Font(LOGFONTW& font) {
    uint8_t bytes[92];
    Raw(bytes, sizeof bytes);
    if (m_ok) HxLoadLogFont(bytes, &font);
  }

private:
  template <class T>
  void Get(T& v) {
    // Goes through a temporary so that a failed read leaves the field as it was.
    T t{};
    Raw(&t, sizeof t);
    if (m_ok) v = t;
  }
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
  bool m_ok = true;
};

// Every item in slot order, through one walker for both directions:
// a slot is visited as `io.At(slot)` and its items as io.I32 / F64 / Text /
// Font / Raw. `readTipColor` is set once the tip font slot was taken.
template <class Io, class Env>
void WalkSlots(Io& io, Env& e) {
  // The slot numbers are part of the stored form; giving a field another number would make it read
  // the wrong item of existing blocks.
  auto i32 = [&io](int slot, auto& v) {
    if (io.At(slot)) io.I32(v);
  };
  auto f64 = [&io](int slot, auto& v) {
    if (io.At(slot)) io.F64(v);
  };
  auto text = [&io](int slot, auto& v) {
    if (io.At(slot)) io.Text(v);
  };
  i32(1, e.CrossHair1);
  i32(2, e.CrossHair2);
  f64(3, e.MinTextSize);
  f64(4, e.MaxTextSize);
  i32(5, e.MinTextFix);
  i32(6, e.MaxTextFix);
  text(7, e.Separator);
  i32(8, e.AttrInqMode);
  f64(9, e.MinScaleDenomi);
  f64(10, e.MinScaleRate);
  i32(11, e.ApertureMode);
  i32(12, e.DispAperture);
  f64(13, e.ApertureSize);
  i32(14, e.RotSymbol);
  i32(15, e.RotText);
  if (io.At(16))
    for (auto& v : e.SymbolMetric) io.F64(v);
  i32(17, e.LengthDecimal);
  i32(18, e.LengthRound);
  f64(19, e.LengthUnit);
  text(20, e.LengthUnitText);
  i32(21, e.AreaDecimal);
  i32(22, e.AreaRound);
  f64(23, e.AreaUnit);
  text(24, e.AreaUnitText);
  i32(25, e.StatusBar1);
  i32(26, e.StatusBar2);
  i32(27, e.StatusBar1_Decimal);
  i32(28, e.StatusBar2_Decimal);
  i32(29, e.SnapFlag);
  i32(30, e.ImageDrawMode);
  i32(31, e.DrawAttrWnd);
  i32(32, e.LupeWnd);
  i32(33, e.AttrTip);
  if (io.At(34)) {
    // Two flags share one integer, bit 0 and bit 8: both set gives 1 + 256 = 257. The writer sends
    // this value; the reader overwrites it and splits it again below, a step that is compiled out
    // for a const object.
    int32_t bits = (e.AttrTipBk & 1) | ((e.AttrTipQShape & 1) << 8);
    io.I32(bits);
    if constexpr (!std::is_const_v<Env>) {
      e.AttrTipBk = bits & 1;
      e.AttrTipQShape = (bits >> 8) & 1;
    }
  }
  if (io.At(35))
    for (auto& v : e.Tip) io.I32(v);
  f64(37, e.MinViewScaleDenomi);
  f64(38, e.MaxViewScaleDenomi);
  i32(39, e.StatusBar3);
  i32(40, e.StatusBar3_Decimal);
  i32(41, e.ReservedA);
  i32(42, e.ReservedB);
  i32(43, e.ReservedC);
  text(44, e.CreditText);
  if (io.At(45)) io.Font(e.CreditFont);
  if (io.At(46)) {
    io.I32(e.CreditFlags);
    io.I32(e.CreditPos);
    io.I32(e.CreditColor);
    io.I32(e.CreditBkColor);
  }
  const bool tipFont = io.At(47);
  if (tipFont) io.Font(e.TipFont);
  // Without a stored tip font the colour slot is ignored too, so font and colour change together.
  if (tipFont) i32(48, e.TipFontColor);
  if (io.At(49))
    for (auto& v : e.SymbolPattern) io.I32(v);
  i32(50, e.OpenPictureMax);
  i32(51, e.ReservedE);
  i32(52, e.HeightDecimal);
  i32(53, e.HeightRound);
  f64(54, e.HeightUnit);
  text(55, e.HeightUnitText);
  if (io.At(56)) io.Raw(&e.SymbolSizeLimit, sizeof e.SymbolSizeLimit);
}

// The writer side of the walker: every slot is present.
class SlotWriter {
public:
  explicit SlotWriter(BlockWriter& w) : m_w(w) {}
  // Answering true makes the walker take every branch, so a written block holds every slot the
  // walker names.
  bool At(int slot) {
    m_w.Slot(slot);
    return true;
  }
  void I32(int32_t v) { m_w.I32(v); }
  void F64(double v) { m_w.F64(v); }
  void Text(const std::u16string& s) { m_w.Text(s); }
  void Font(const LOGFONTW& f) { m_w.Font(f); }
  void Raw(const void* p, size_t n) { m_w.Raw(p, n); }

private:
  BlockWriter& m_w;
};

}  // namespace

KvtSysEnv::KvtSysEnv() {
  // The two fonts have no initialisers in the class, and ToBytes, hence IsEqual, would otherwise
  // work on indeterminate bytes.
  TipFont = HxXmlDefaultGuiFont();
  CreditFont = TipFont;
}

void KvtSysEnv::UpdateUnitFactors() {
  FactorOf(kLengthUnits, LengthUnitText, LengthUnit);
  FactorOf(kAreaUnits, AreaUnitText, AreaUnit);
  FactorOf(kLengthUnits, HeightUnitText, HeightUnit);
}

std::string KvtSysEnv::ToBytes() const {
  BlockWriter w;
  SlotWriter io(w);
  WalkSlots(io, *this);
  return w.Finish();
}

void KvtSysEnv::Write(CFile* file) {
  const std::string bytes = ToBytes();
  file->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
}

int KvtSysEnv::Read(CFile* file, int length) {
  if (!file || length < kHeadSize) return 0;
  int32_t head[8] = {};
  if (file->Read(head, kHeadSize) != static_cast<unsigned>(kHeadSize) || head[0] != kHeadSize) return 0;
  const int32_t total = head[1];
  // The block may be shorter than `length`; only `total` bytes are consumed and the rest stays
  // unread in the file.
  if (total < kTableEnd || total > length) return 0;
  std::vector<uint8_t> block;
  try {
    block.resize(static_cast<size_t>(total));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // The head is copied in as well because slot offsets count from the start of the block.
  std::memcpy(block.data(), head, kHeadSize);
  const unsigned rest = static_cast<unsigned>(total - kHeadSize);
  if (file->Read(block.data() + kHeadSize, rest) != rest) return 0;
  // Starting from a copy lets empty slots keep the current values, and a failed walk is simply
  // discarded.
  KvtSysEnv read(*this);
  BlockReader io(block.data(), block.size());
  WalkSlots(io, read);
  if (!io.ok()) return 0;
  if (read.SymbolSizeLimit.Size != 96) {
    read.SymbolSizeLimit = _SYMBOLSIZELIMIT{};
    read.SymbolSizeLimit.Size = 0;  // a record of another size is dropped whole
  }
  // For a text found in the tables the table's factor replaces the stored one.
  read.UpdateUnitFactors();
  *this = read;
  return 1;
}

int KvtSysEnv::GetLengthUnits(std::vector<KvtUnitEntry>& out) { return ListUnits(kLengthUnits, out); }
int KvtSysEnv::GetAreaUnits(std::vector<KvtUnitEntry>& out) { return ListUnits(kAreaUnits, out); }
