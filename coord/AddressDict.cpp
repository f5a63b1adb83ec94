// Building the address dictionary, looking addresses up and finding the
// address nearest to a point.
#include "coord/AddressDict.h"

#include "coord/AddressDictText.h"
#include "util/HxFileBase.h"

#include <cmath>

namespace {

// Builds the tree from prefecture down to block, looks addresses up in it and searches it for the
// block nearest to a point. The Add functions return a matching entry or append one; their
// pointers lead into vectors, so a later append to the same vector can invalidate them. Lookup
// passes the same AddressParts down level by level and returns a precision code, positive when a
// coordinate was found. The reverse search filters blocks by box, then by distance, and loads a
// prefecture first when a file is held. FindNearest remembers its last successful prefecture in
// m_lastPrefecture.
std::u16string Cut(const std::u16string& s) { return s.substr(0, kGcNameMax); }

// Null and empty text both count as 0, the number that stands for a missing chome or go.
int NumberOf(const char16_t* text) { return text && *text ? KanjiNumber(text) : 0; }

// Mean of the blocks that pass a test; false when none does.
template <class Test>
bool MeanOf(const std::vector<GcBlock>& blocks, Test test, _FPOINT& xy) {
  // When nothing passes, xy stays untouched, so a caller can try one test after another on the
  // same variable.
  double sx = 0.0, sy = 0.0;
  int n = 0;
  for (const GcBlock& b : blocks) {
    if (!test(b)) continue;
    sx += b.x;
    sy += b.y;
    ++n;
  }
  if (n == 0) return false;
  xy.x = sx / n;
  xy.y = sy / n;
  return true;
}

// Edges count as inside, and half holds half the width and height, not the full size.
bool InBox(const GcBlock& b, const _FPOINT& p, const _FPOINT& half) {
  return b.x >= p.x - half.x && b.x <= p.x + half.x && b.y >= p.y - half.y && b.y <= p.y + half.y;
}

}  // namespace

// ---- building ----

GcBlock* GcChome::AddBlock(const char16_t* n1Text, const char16_t* n2Text) {
  const auto n1 = static_cast<uint16_t>(NumberOf(n1Text));
  const auto n2 = static_cast<uint16_t>(NumberOf(n2Text));
  for (GcBlock& b : blocks)
    if (b.n1 == n1 && b.n2 == n2) return &b;
  // The new block has coordinates 0, 0; they are to be filled in through the returned pointer
  // before another AddBlock can move the vector.
  GcBlock b;
  b.n1 = n1;
  b.n2 = n2;
  blocks.push_back(b);
  return &blocks.back();
}

// The search runs from the back, so input grouped by chome finds its entry at the first step.
GcChome* GcTown::AddChome(const char16_t* text) {
  const auto number = static_cast<uint16_t>(NumberOf(text));
  for (auto it = chomes.rbegin(); it != chomes.rend(); ++it)
    if (it->number == number) return &*it;
  chomes.push_back(GcChome{number, {}});
  return &chomes.back();
}

GcTown* GcCity::AddTown(const std::u16string& name) {
  if (name.empty()) return nullptr;
  // The name is cut before comparing, because stored names are cut too; two names that agree in
  // their first 15 characters share one town.
  const std::u16string n = Cut(name);
  for (auto it = towns.rbegin(); it != towns.rend(); ++it)
    if (it->name == n) return &*it;
  towns.push_back(GcTown{n, {}});
  return &towns.back();
}

GcCity* GcPrefecture::AddCity(const std::u16string& name1, const std::u16string& name2) {
  const std::u16string a = Cut(name1), b = Cut(name2);
  for (auto it = cities.rbegin(); it != cities.rend(); ++it)
    if (it->name1 == a && it->name2 == b) return &*it;
  // A city entered earlier without a first name is completed instead of duplicated: after an entry
  // with name2 中央区 alone, adding 札幌市 and 中央区 fills in its name1. The exact search has to come
  // first, or an incomplete entry could be renamed into a copy of an existing one.
  for (auto it = cities.rbegin(); it != cities.rend(); ++it) {
    if (it->name2 == b && it->name1.empty()) {
      it->name1 = a;
      return &*it;
    }
  }
  GcCity c;
  c.name1 = a;
  c.name2 = b;
  cities.push_back(std::move(c));
  return &cities.back();
}

GcPrefecture* AddressDictionary::AddPrefecture(const std::u16string& name) {
  if (name.empty()) return nullptr;
  const std::u16string n = Cut(name);
  for (GcPrefecture& p : m_prefectures)
    if (p.name == n) return &p;
  // The entry keeps code 0 and a null owner, so ParseCity does not try to load its cities. Write
  // later derives the file slot from the code.
  GcPrefecture p;
  p.name = n;
  m_prefectures.push_back(std::move(p));
  return &m_prefectures.back();
}

namespace {

// The text begins with the name, kanji variants and kana kinds aside.
bool StartsWithName(const std::u16string& name, std::u16string_view text) {
  if (text.size() < name.size()) return false;
  for (size_t k = 0; k < name.size(); ++k)
    if (!IsSameOrKanaPair(name[k], text[k])) return false;
  return true;
}

}  // namespace

// The outputs are assigned only for parts that were found: on 0 both keep the caller's contents,
// on 2 name1 does.
int GcPrefecture::SplitCityNames(const std::u16string& text, std::u16string& name1, std::u16string& name2) const {
  size_t first = cities.size();
  for (size_t i = 0; i < cities.size(); ++i) {
    if (!cities[i].name1.empty() && StartsWithName(cities[i].name1, text)) {
      first = i;
      break;
    }
  }
  if (first == cities.size()) {
    for (const GcCity& c : cities) {
      if (!c.name2.empty() && StartsWithName(c.name2, text)) {
        name2 = c.name2;
        return 2;
      }
    }
    return 0;
  }
  name1 = cities[first].name1;
  const std::u16string_view rest = std::u16string_view(text).substr(name1.size());
  if (rest.empty()) return 1;
  // The search begins at the city that supplied name1 and wraps around, so with five cities and
  // first = 3 the order is 3, 4, 0, 1, 2. The second name may come from a city with another first
  // name.
  for (size_t k = 0; k < cities.size(); ++k) {
    const GcCity& c = cities[(first + k) % cities.size()];
    if (!c.name2.empty() && StartsWithName(c.name2, rest)) {
      name2 = c.name2;
      return 3;
    }
  }
  name2 = Cut(std::u16string(rest));
  return 1;
}

int GcTown::SplitChome(const std::u16string& text, std::u16string& name, std::u16string& chome) {
  static constexpr std::u16string_view kChomeDigits = u"１２３４５６７８９０一二三四五六七八九十○〇";
  const size_t mark = text.rfind(u"丁目");
  if (mark != std::u16string::npos) {
    // Walks back over the digits before the last 丁目: 本町３丁目 has mark 3 and first 2, giving 本町 and
    // ３丁目. Without digits, or with nothing before them, the text stays a plain name.
    size_t first = mark;
    while (first > 0 && kChomeDigits.find(text[first - 1]) != std::u16string_view::npos) --first;
    if (first < mark && first > 0) {
      name = text.substr(0, first);
      chome = text.substr(first);
      return 3;
    }
  }
  name = text.substr(0, kGcNameMax);
  chome.clear();
  return 1;
}

// ---- lookup ----

int GcChome::Lookup(const AddressParts& parts, _FPOINT& xy) const {
  const int a = KanjiNumber(parts.slot[5].c_str());
  const int b = KanjiNumber(parts.slot[6].c_str());
  for (const GcBlock& k : blocks) {
    if (k.n1 == a && k.n2 == b) {
      xy = _FPOINT(k.x, k.y);
      // The code follows the numbers that were matched: 7 with a go, 6 with a banchi alone, 2 for
      // the block numbered 0 and 0.
      return b != 0 ? 7 : a != 0 ? 6 : 2;
    }
  }
  // The banchi exists but not this go, so the mean of its blocks stands in.
  if (MeanOf(blocks, [a](const GcBlock& k) { return k.n1 == a; }, xy)) return 6;
  int level = 5;
  // Integer division widens the group of banchi step by step. For a = 123, blocks 120 to 129 give
  // level 5, 100 to 199 level 4, and 0 to 999 level 3.
  for (int div = 10; div <= 1000; div *= 10, --level)
    if (MeanOf(blocks, [a, div](const GcBlock& k) { return k.n1 / div == a / div; }, xy)) return level;
  if (MeanOf(blocks, [](const GcBlock&) { return true; }, xy)) return 2;
  return -4;
}

int GcTown::Lookup(AddressParts& parts, _FPOINT& xy) const {
  const int c = KanjiNumber(parts.slot[4].c_str());
  if (c > 0) {
    for (const GcChome& h : chomes)
      if (h.number == c) return h.Lookup(parts, xy);
  }
  if (parts.slot[4].empty() && !parts.slot[5].empty()) {
    for (const GcChome& h : chomes)
      if (h.number == 0) return h.Lookup(parts, xy);
    // There is no chome 0 here, so the first number may have been meant as the chome.
    const int meant = KanjiNumber(parts.slot[5].c_str());
    for (const GcChome& h : chomes) {
      if (h.number == meant) {
        // Moves the numbers up one slot, front to back so that none is overwritten before it is
        // copied: banchi ３, go ５ becomes chome ３, banchi ５. The caller sees the changed parts.
        parts.slot[4] = parts.slot[5];
        parts.slot[5] = parts.slot[6];
        parts.slot[6].clear();
        return h.Lookup(parts, xy);
      }
    }
  }
  // Chome 0 supplies the point, but its own precision code is replaced by 1, since only the town
  // counts as matched.
  for (const GcChome& h : chomes)
    if (h.number == 0 && h.Lookup(parts, xy) > 0) return 1;
  // Every block weighs the same, so a chome with many blocks pulls the mean towards itself.
  double sx = 0.0, sy = 0.0;
  int n = 0;
  for (const GcChome& h : chomes) {
    for (const GcBlock& k : h.blocks) {
      sx += k.x;
      sy += k.y;
      ++n;
    }
  }
  if (n == 0) return -3;
  xy = _FPOINT(sx / n, sy / n);
  return 1;
}

int GcCity::Lookup(AddressParts& parts, _FPOINT& xy) const {
  // Names are compared exactly, so slot 3 must hold the stored spelling, which is what ParseTown
  // puts there.
  for (const GcTown& t : towns)
    if (t.name == parts.slot[3]) return t.Lookup(parts, xy);
  return -2;
}

int GcPrefecture::Lookup(AddressParts& parts, _FPOINT& xy) const {
  if (!parts.slot[1].empty()) {
    for (const GcCity& c : cities)
      if (c.name1 == parts.slot[1] && c.name2 == parts.slot[2]) return c.Lookup(parts, xy);
  }
  // This pass ignores the first name; when several cities share the second name, the first one
  // stored is used.
  for (const GcCity& c : cities)
    if (c.name2 == parts.slot[2]) return c.Lookup(parts, xy);
  return -1;
}

int AddressDictionary::Lookup(AddressParts& parts, _FPOINT& xy) {
  // A prefecture found by name settles the result, even a negative one. Nothing is loaded here, so
  // with a held file its cities must already be in memory.
  for (GcPrefecture& p : m_prefectures)
    if (p.name == parts.slot[0]) return p.Lookup(parts, xy);
  for (GcPrefecture& p : m_prefectures) {
    const int r = p.Lookup(parts, xy);
    if (r > 0) return r;
  }
  return 0;
}

// ---- reverse lookup ----

int AddressDictionary::NearestInPrefecture(int index, AddressMatch& match, const _FPOINT& point,
                                           const _FPOINT& halfSize, double& best) {
  if (index < 0 || index >= static_cast<int>(m_prefectures.size())) return 0;
  // Loading replaces this prefecture's cities, so references into them from before the call do not
  // survive it. That is why p is bound afterwards.
  if (m_file) LoadPrefecture(m_prefectures[static_cast<size_t>(index)].code);
  const GcPrefecture& p = m_prefectures[static_cast<size_t>(index)];
  int found = 0;
  for (const GcCity& c : p.cities) {
    if (c.name1.empty() && c.name2.empty()) continue;
    for (const GcTown& t : c.towns) {
      for (const GcChome& h : t.chomes) {
        for (const GcBlock& k : h.blocks) {
          if (!InBox(k, point, halfSize)) continue;
          const double d = std::hypot(k.x - point.x, k.y - point.y);
          // best is carried over from one prefecture to the next, so match changes only for a
          // strictly closer block, and the first of two equally distant ones stays.
          if (d >= best) continue;
          match = AddressMatch{p.name, c.name1, c.name2, t.name, h.number, k.n1, k.n2, k.x, k.y};
          best = d;
          found = 1;
        }
      }
    }
  }
  return found;
}

int AddressDictionary::FindNearest(AddressMatch& match, const _FPOINT& point, const _FPOINT& halfSize,
                                   double maxDistance, int prefectureNumber) {
  match = AddressMatch{};
  double best = 1e10;
  int found = 0;
  // The number counts from 1 and restricts the search to that prefecture; maxDistance plays no
  // part then and the result is 0 or 1.
  if (prefectureNumber > 0) return NearestInPrefecture(prefectureNumber - 1, match, point, halfSize, best);
  if (m_lastPrefecture >= 0) {
    found |= NearestInPrefecture(m_lastPrefecture, match, point, halfSize, best);
    if (found && best < maxDistance) return 2;
  }
  m_lastPrefecture = -1;
  for (int i = 0; i < static_cast<int>(m_prefectures.size()); ++i) {
    found |= NearestInPrefecture(i, match, point, halfSize, best);
    // Stops at the first prefecture that is near enough: with maxDistance 50, a block at 40 ends
    // the search although a later prefecture might hold one at 10.
    if (found && best < maxDistance) {
      m_lastPrefecture = i;
      return 2;
    }
  }
  if (found && match.name1.empty() && !match.name2.empty() && match.name2.back() == u'市') {
    match.name1 = match.name2;
    match.name2.clear();
  }
  return found;
}

int AddressDictionary::CollectInBox(std::vector<AddressMatch>& list, int prefectureNumber, const _FRECT& box) {
  if (prefectureNumber < 1 || prefectureNumber > static_cast<int>(m_prefectures.size())) return 0;
  if (m_file) LoadPrefecture(m_prefectures[static_cast<size_t>(prefectureNumber - 1)].code);
  const GcPrefecture& p = m_prefectures[static_cast<size_t>(prefectureNumber - 1)];
  // Opposite corners may come in either order, as the centre is the same and the half sizes are
  // taken as absolute values.
  const _FPOINT centre((box.x1 + box.x2) / 2.0, (box.y1 + box.y2) / 2.0);
  const _FPOINT half(std::fabs(box.x2 - box.x1) / 2.0, std::fabs(box.y2 - box.y1) / 2.0);
  for (const GcCity& c : p.cities)
    for (const GcTown& t : c.towns)
      for (const GcChome& h : t.chomes)
        for (const GcBlock& k : h.blocks)
          if (InBox(k, centre, half))
            list.push_back(AddressMatch{p.name, c.name1, c.name2, t.name, h.number, k.n1, k.n2, k.x, k.y});
  // New matches are appended, so this is the size of the whole list, including entries from
  // earlier calls.
  return static_cast<int>(list.size());
}

int AddressDictionary::NearestInList(AddressMatch& match, const std::vector<AddressMatch>& list, const _FPOINT& point,
                                     const _FPOINT& halfSize, double* bestDistance) {
  // The caller's distance is both limit and result, so several lists can be searched in turn with
  // one variable. Going backwards with a strict comparison lets the later of two equally distant
  // entries win.
  double best = bestDistance ? *bestDistance : 1e10;
  int copied = 0;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    GcBlock k;
    k.x = it->x;
    k.y = it->y;
    if (!InBox(k, point, halfSize)) continue;
    const double d = std::hypot(it->x - point.x, it->y - point.y);
    if (d >= best) continue;
    match = *it;
    best = d;
    copied = 1;
  }
  if (bestDistance) *bestDistance = best;
  return copied;
}
