// Splitting an address text into prefecture, city, town and numbers, tolerant
// of the usual ways of writing Japanese addresses.
#include "coord/AddressDict.h"

#include "coord/AddressDictText.h"

#include <vector>

namespace {

// Splits an address by recognising names the dictionary knows, from left to right. Parse
// normalises the text and finds the prefecture, ParseCity matches the city and loads missing
// cities first, ParseTown finds the town, and SplitNumbers spreads what follows over slots 4 to 7.
// Each stage hands the text behind its match to the next, and the final result code travels back
// up unchanged.
constexpr size_t kSlotMax = 31;
constexpr std::u16string_view kDashes = u"―‐－ー";
constexpr std::u16string_view kNumberSeparators = u"ノの号番";

bool In(std::u16string_view set, char16_t c) { return set.find(c) != std::u16string_view::npos; }
bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == 0x3000; }

// Skips what a written name may leave out at position i: a 之 between
// characters once, then small kana and connective katakana between non-katakana.
size_t SkipOptional(std::u16string_view s, size_t i) {
  // 之 is skipped only with a character on both sides, so one at the start or end of a name still
  // counts.
  if (i < s.size() && s[i] == u'之' && i > 0 && i + 1 < s.size()) ++i;
  while (i < s.size()) {
    if (!IsSmallKana(s[i]) && !IsConnectiveKatakanaAt(s, i)) break;
    ++i;
  }
  return i;
}

// Position in the text after a city name at its start, or npos.
size_t MatchName(std::u16string_view text, std::u16string_view name) {
  size_t i = 0, j = 0;
  while (i < text.size() && j < name.size()) {
    if (!IsSameChar(text[i], name[j])) {
      // On a mismatch the optional characters are skipped on both sides and the comparison is
      // repeated. For text 西之島 and name 西島, i moves from 1 to 2, 島 matches, and the result is 3,
      // although the name has two characters.
      i = SkipOptional(text, i);
      j = SkipOptional(name, j);
      // Tested before the end of the text, since a name used up by the skipping is a match even if
      // the text ends too.
      if (j >= name.size()) break;
      if (i >= text.size()) return std::u16string_view::npos;
      if (!IsSameOrKanaPair(text[i], name[j])) return std::u16string_view::npos;
    }
    ++i;
    ++j;
  }
  return j >= name.size() ? i : std::u16string_view::npos;
}

std::u16string Normalized(const std::u16string& s, int size, std::vector<int>* map) {
  std::vector<char16_t> out(static_cast<size_t>(size));
  const int n = NormalizeForMatch(s.c_str(), out.data(), size, map ? map->data() : nullptr);
  return std::u16string(out.data(), static_cast<size_t>(n));
}

void AppendCapped(std::u16string& slot, const std::u16string& s) {
  if (slot.size() < kSlotMax) slot += s.substr(0, kSlotMax - slot.size());
}

int SplitNumbers(std::u16string_view text, AddressParts& parts) {
  int k = 4;
  bool word = false;
  size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (IsNumeralChar(c)) {
      // A run of digits goes into the current slot and a separator moves on to the next: ３丁目５番地２
      // fills slots 4, 5 and 6.
      size_t j = i;
      while (j < text.size() && IsNumeralChar(text[j])) ++j;
      char16_t buf[100];
      const int n = KanjiDigitsToNumerals(text.data() + i, static_cast<int>(j - i), buf, 100);
      AppendCapped(parts.slot[k], std::u16string(buf, static_cast<size_t>(n)));
      i = j;
      continue;
    }
    const std::u16string_view pair = text.substr(i, 2);
    if (pair == u"丁目" || pair == u"番地" || pair == u"番号") {
      i += 2;
      word = true;
    } else if (In(kDashes, c) || In(kNumberSeparators, c) || IsWhite(c)) {
      ++i;
    } else {
      break;
    }
    if (++k > 6) break;
  }
  // One number, or two without a word such as 丁目 between or after them, are taken as banchi and
  // go: ５－２ moves from slots 4 and 5 to 5 and 6. GcTown::Lookup moves them back if the first turns
  // out to be a chome.
  if (!parts.slot[4].empty() && parts.slot[6].empty() && (!word || parts.slot[5].empty())) {
    parts.slot[6] = parts.slot[5];
    parts.slot[5] = parts.slot[4];
    parts.slot[4].clear();
  }
  while (i < text.size() && IsWhite(text[i])) ++i;
  if (i < text.size()) {
    parts.slot[7] = std::u16string(text.substr(i, kSlotMax));
    return 8;
  }
  // The slot reached, not the count of numbers: １丁目２番３号 gives 7, as the closing 号 advances once
  // more.
  return k;
}

// The first town matching q from position start; b its covered length.
const GcTown* MatchTown(const std::vector<GcTown>& towns, std::u16string_view q, int& b) {
  for (const GcTown& t : towns) {
    // The stored name goes through the same normalisation as q, so that both sides are compared in
    // one form.
    b = MatchTownName(q, Normalized(t.name, 64, nullptr));
    if (b > 0) return &t;
  }
  return nullptr;
}

}  // namespace

int GcCity::ParseTown(const char16_t* text, AddressParts& parts) const {
  if (!text || !*text) return 0;
  // Numerals are converted first, so that the positions of the match map
  // index this text (the conversion gives the same text a second time).
  char16_t converted[256];
  const int len = KanjiDigitsToNumerals(text, static_cast<int>(std::char_traits<char16_t>::length(text)), converted, 256);
  const std::u16string t(converted, static_cast<size_t>(len));
  // One entry more than q can have characters, so the position just behind its last one can be
  // looked up too; -1 means no position.
  std::vector<int> map(129, -1);
  const std::u16string q = Normalized(t, 128, &map);
  int b = 0;
  size_t start = 0;
  const GcTown* town = MatchTown(towns, q, b);
  if (!town) {
    // Kyoto addresses put street directions before the town, so when no town matches at the start,
    // the search is repeated behind such a word.
    for (std::u16string_view w : {u"上ル", u"下ル", u"東入", u"西入"}) {
      const size_t s = q.find(w);
      if (s == std::u16string::npos) continue;
      start = s + 2;
      if (w[1] == u'入' && start < q.size() && q[start] == u'リ') ++start;  // 東入リ, 西入リ
      town = MatchTown(towns, std::u16string_view(q).substr(start), b);
      break;
    }
  }
  if (!town) {
    parts.slot[3].clear();
    return 0;
  }
  parts.slot[3] = town->name;
  // The match was counted from start, so both are added to get the index in q; the map turns it
  // into a position in t, where the numbers begin.
  const int at = map[start + static_cast<size_t>(b)];
  if (at < 0) return 1;
  return SplitNumbers(std::u16string_view(t).substr(static_cast<size_t>(at)), parts);
}

int GcPrefecture::ParseCity(const char16_t* text, AddressParts& parts, int strict) {
  if (!text || !*text) return 0;
  // After Open only names and codes are in memory, so the cities are fetched when first needed.
  if (cities.empty() && owner) owner->LoadPrefecture(code);
  std::u16string_view t(text);
  // For code 1, everything up to and including 支庁 is dropped, so that matching starts at the name
  // behind it.
  if (code == 1) {
    const size_t s = t.find(u"支庁");
    if (s != std::u16string_view::npos) t = t.substr(s + 2);
  }
  const GcCity* found = nullptr;
  size_t rest = 0;
  bool anyName1 = false;
  for (size_t ci = 0; ci < cities.size() && !anyName1; ++ci) {
    const GcCity& c = cities[ci];
    if (c.name1.empty() || c.name1.size() > t.size()) continue;
    const size_t r1 = MatchName(t, c.name1);
    if (r1 == std::u16string_view::npos) continue;
    // The first matching first name ends the outer loop, even if no second name fits; the search
    // by second name alone is then skipped as well.
    anyName1 = true;
    for (size_t cj = ci; cj < cities.size(); ++cj) {
      // Only cities of the same first name: another city's empty second name
      // would otherwise match at once.
      if (cities[cj].name1 != c.name1) continue;
      const size_t r2 = cities[cj].name2.empty() ? 0 : MatchName(t.substr(r1), cities[cj].name2);
      if (r2 == std::u16string_view::npos) continue;
      found = &cities[cj];
      rest = r1 + r2;
      break;
    }
  }
  // No first name was recognised, so the writer may have left it out and the second name is tried
  // alone.
  if (!anyName1) {
    for (const GcCity& c : cities) {
      if (c.name2.empty() || c.name2.size() > t.size()) continue;
      const size_t r = MatchName(t, c.name2);
      if (r == std::u16string_view::npos) continue;
      found = &c;
      rest = r;
      break;
    }
  }
  if (found) {
    parts.slot[1] = found->name1;
    parts.slot[2] = found->name2;
    // The city slots stay filled even if no town is found and the result is 0.
    return found->ParseTown(std::u16string(t.substr(rest)).c_str(), parts);
  }
  parts.slot[1].clear();
  parts.slot[2].clear();
  // Parse sets strict when the text names no prefecture; searching the towns of all cities is kept
  // for the case where it does.
  if (strict) return 0;
  const std::u16string whole(t);
  for (const GcCity& c : cities) {
    const int r = c.ParseTown(whole.c_str(), parts);
    if (r > 0) {
      parts.slot[1] = c.name1;
      parts.slot[2] = c.name2;
      return r;
    }
  }
  return 0;
}

int AddressDictionary::Parse(const char16_t* text, AddressParts& parts) {
  parts.Clear();
  char16_t buf[1024];
  NormalizeAddress(text, buf, 1024);
  const std::u16string_view t(buf);
  for (GcPrefecture& p : m_prefectures) {
    if (p.name.empty() || t.substr(0, p.name.size()) != p.name) continue;
    parts.slot[0] = p.name;
    // A recognised prefecture is final: its result is returned even if it is 0.
    return p.ParseCity(std::u16string(t.substr(p.name.size())).c_str(), parts, 0);
  }
  for (GcPrefecture& p : m_prefectures) {
    // The prefectures are tried in stored order until one yields a town; with a held file this
    // loads the cities of those tried on the way.
    const int r = p.ParseCity(buf, parts, 1);
    if (r > 0) {
      parts.slot[0] = p.name;
      return r;
    }
  }
  return 0;
}
