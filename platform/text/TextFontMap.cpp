/*
 * Turns map text into a table from face names to up to four style files, and picks a file from
 * that table for a wanted style. Parsing is one pass from top to bottom: a line that names another
 * face copies that face's files as they stand at that moment, so it can only point at faces above
 * it. The map in force, the log function and the keys already logged sit in one process-wide state
 * behind one mutex. Lookups take a shared pointer to the map, so a map that is replaced lives on
 * until its last user lets go.
 */
#include "platform/text/TextFontMap.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>

#include "platform/win/WinAsciiCase.h"
#include "platform/win/WinUtf8.h"

namespace {

// The font files of fonts-ipafont-gothic, fonts-ipafont-mincho and
// fonts-dejavu-core: their own family names first, then the Windows faces
// that stand on them. (DejaVu's obliques come with fonts-dejavu-extra, which
// the build does not install: italics are slanted from the upright files.)
constexpr const char kDefaultMap[] = R"(# The default font map: Windows face name = font file.
IPAGothic = /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
IPAPGothic = /usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf
IPAMincho = /usr/share/fonts/opentype/ipafont-mincho/ipam.ttf
IPAPMincho = /usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf
DejaVu Sans = /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
DejaVu Sans/bold = /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
DejaVu Serif = /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf
DejaVu Serif/bold = /usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf
DejaVu Sans Mono = /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
DejaVu Sans Mono/bold = /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf

MS Gothic = IPAGothic
ＭＳ ゴシック = IPAGothic
HGGothicE = IPAGothic
MS PGothic = IPAPGothic
ＭＳ Ｐゴシック = IPAPGothic
MS UI Gothic = IPAPGothic
Meiryo = IPAPGothic
メイリオ = IPAPGothic
Meiryo UI = IPAPGothic
Yu Gothic = IPAPGothic
游ゴシック = IPAPGothic
Yu Gothic UI = IPAPGothic
MS Mincho = IPAMincho
ＭＳ 明朝 = IPAMincho
HGMinchoE = IPAMincho
MS PMincho = IPAPMincho
ＭＳ Ｐ明朝 = IPAPMincho
Yu Mincho = IPAPMincho
游明朝 = IPAPMincho

Arial = DejaVu Sans
Arial Narrow = DejaVu Sans
Tahoma = DejaVu Sans
Verdana = DejaVu Sans
Segoe UI = DejaVu Sans
MS Sans Serif = DejaVu Sans
Microsoft Sans Serif = DejaVu Sans
MS Shell Dlg = DejaVu Sans
MS Shell Dlg 2 = DejaVu Sans
System = DejaVu Sans
Times New Roman = DejaVu Serif
Century = DejaVu Serif
Century Schoolbook = DejaVu Serif
MS Serif = DejaVu Serif
Georgia = DejaVu Serif
Courier New = DejaVu Sans Mono
Courier = DejaVu Sans Mono
Consolas = DejaVu Sans Mono
Lucida Console = DejaVu Sans Mono

# A face neither this map nor fontconfig has.
* = DejaVu Sans
*japanese = IPAPGothic
)";

// The trailing "\r" goes too, so text with CRLF line ends parses like text with plain ones. The
// result is a view into the caller's text and copies nothing.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// "bold", "italic", "bold italic" (any ASCII case, blanks between), or -1.
int StyleOf(std::string_view s) {
  // Blanks shrink to one space and leading ones are dropped, so " Bold   Italic" is compared as
  // "bold italic". On -1 the caller keeps the slash and what follows as part of the face name.
  std::string words;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      if (!words.empty() && words.back() != ' ') words += ' ';
    } else {
      words += WinAsciiLower(c);
    }
  }
  if (!words.empty() && words.back() == ' ') words.pop_back();
  if (words == "regular") return TextFontMap::kRegular;
  if (words == "bold") return TextFontMap::kBold;
  if (words == "italic") return TextFontMap::kItalic;
  if (words == "bold italic" || words == "italic bold") return TextFontMap::kBoldItalic;
  return -1;
}

// A file value: the path (relative ones under `folder`) and a trailing "#N".
bool ParseFile(std::string_view value, const std::string& folder, TextFontMap::File& out) {
  // Only a last "#" followed by nothing but digits is an index: "x.ttc#2" gives path "x.ttc" and
  // index 2, while "a#b.ttf" stays a path as a whole.
  const size_t hash = value.rfind('#');
  out.index = 0;
  if (hash != std::string_view::npos && hash + 1 < value.size()) {
    const std::string_view digits = value.substr(hash + 1);
    bool allDigits = true;
    for (char c : digits) allDigits = allDigits && c >= '0' && c <= '9';
    if (allDigits) {
      // Five digits keep n at 99999 or less, so the sum cannot overflow before the range check.
      // Leading zeros count as digits: "#000001" is refused.
      if (digits.size() > 5) return false;
      int n = 0;
      for (char c : digits) n = n * 10 + (c - '0');
      if (n > 0xFFFF) return false;
      out.index = n;
      value = Trim(value.substr(0, hash));
    }
  }
  // A value such as "#3" has an index but no path left.
  if (value.empty()) return false;
  out.path = value.front() == '/' || folder.empty() ? std::string(value) : folder + "/" + std::string(value);
  return true;
}

std::string LineError(size_t line, const char* what) {
  return "font map line " + std::to_string(line) + ": " + what;
}

bool IsJapaneseFace(std::u16string_view name, BYTE charSet) {
  if (charSet == SHIFTJIS_CHARSET) return true;
  for (char16_t c : name)
    if (c > 0x7F) return true;
  return false;
}

// The map, log and said members are touched only while m is held; generation is atomic so that it
// can be read without it.
struct MapState {
  std::mutex m;
  std::shared_ptr<const TextFontMap> map;
  // Read by every face lookup without the lock; changed under it.
  std::atomic<unsigned> generation{0};
  // Null sends the lines to standard error.
  TextFontLog log = nullptr;
  std::set<std::string> said;
};
MapState& State() {
  static MapState s;
  return s;
}

}  // namespace

// A face already present comes back with its files, so a later line for it changes only the styles
// that line sets. The reference holds until the next entry is added, since the vector may then
// move.
TextFontMap::Entry& TextFontMap::EntryFor(std::u16string_view face) {
  for (Entry& e : m_entries)
    if (WinAsciiEqualsNoCase(e.face, face)) return e;
  m_entries.push_back(Entry{std::u16string(face), {}});
  return m_entries.back();
}

const TextFontMap::Entry* TextFontMap::Find(std::u16string_view face) const {
  for (const Entry& e : m_entries)
    if (WinAsciiEqualsNoCase(e.face, face)) return &e;
  return nullptr;
}

bool TextFontMap::Parse(std::string_view text, const std::string& folder, TextFontMap& out, std::string& error) {
  // On a bad line the entries read before it stay in `out`, so the result is usable only when true
  // is returned.
  out.m_entries.clear();
  if (text.size() > kMaxBytes) {
    error = "font map is larger than " + std::to_string(kMaxBytes) + " bytes";
    return false;
  }
  // A UTF-8 byte order mark would otherwise become part of the first line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  size_t lineNo = 0;
  while (!text.empty()) {
    ++lineNo;
    // Without a final newline `end` is npos, and substr then takes the whole rest as the last
    // line.
    const size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.find('\0') != std::string_view::npos) {
      error = LineError(lineNo, "holds a NUL byte");
      return false;
    }
    // The first "=" splits the line, so a file name may contain one but a face name may not.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      error = LineError(lineNo, "has no \"=\" (expected \"Face name = font file\")");
      return false;
    }
    std::string_view name = Trim(line.substr(0, eq));
    const std::string_view value = Trim(line.substr(eq + 1));
    int style = -1;
    // The suffix is cut off only when it is a known style: "Arial/bold" gives face "Arial" and
    // style 1, while "A/B" remains a face name with style -1.
    const size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) {
      style = StyleOf(name.substr(slash + 1));
      if (style >= 0) name = Trim(name.substr(0, slash));
    }
    if (name.empty() || value.empty()) {
      error = LineError(lineNo, name.empty() ? "names no face" : "names no font file");
      return false;
    }
    const std::u16string face = WinU16FromUtf8(name);
    // LF_FACESIZE is 32 with the terminating zero, and the length is counted in UTF-16 units, not
    // in UTF-8 bytes.
    if (face.size() >= LF_FACESIZE) {
      error = LineError(lineNo, "names a face longer than 31 characters");
      return false;
    }
    // The aliased face's files are copied before the entry is made: making it
    // may move the entries.
    const Entry* found = out.Find(WinU16FromUtf8(value));
    // The value must be a bare face name to match: "DejaVu Sans/bold" on the right side finds no
    // entry and is taken as a file name.
    const std::optional<Entry> alias = found ? std::optional<Entry>(*found) : std::nullopt;
    Entry& entry = out.EntryFor(face);
    // Empty slots are copied as well, so "Arial/bold = x.ttf" followed by "Arial = DejaVu Sans"
    // loses x.ttf.
    if (alias && style < 0) {
      for (int s = 0; s < 4; ++s) entry.files[s] = alias->files[s];
    } else if (alias) {
      // A single style takes the other face's regular file. Since it fills the bold or italic
      // slot, Resolve then regards that file as having the style and synthesises nothing.
      entry.files[style] = alias->files[kRegular];
    } else if (!ParseFile(value, folder, entry.files[style < 0 ? kRegular : style])) {
      error = LineError(lineNo, "names no font file, or a collection index above 65535");
      return false;
    }
  }
  // An alias can leave a face with no file: after "A/bold = a.ttf", the line "B/bold = A" copies
  // A's empty regular slot.
  for (const Entry& e : out.m_entries) {
    bool any = false;
    for (const File& f : e.files) any = any || !f.path.empty();
    if (!any) {
      error = "font map names face \"" + WinUtf8FromU16(e.face) + "\" without a file";
      return false;
    }
  }
  return true;
}

bool TextFontMap::Load(const std::string& path, TextFontMap& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "font map \"" + path + "\" cannot be read";
    return false;
  }
  // One byte beyond the limit is enough for Parse to see that a file is too large, instead of
  // accepting a text cut off at the limit.
  std::string text(kMaxBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  const size_t slash = path.rfind('/');
  // "/etc/fonts.map" gives "/etc", "/fonts.map" gives "/", and a bare "fonts.map" gives the
  // working directory.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  if (!Parse(text, folder, out, error)) {
    error = "\"" + path + "\": " + error;
    return false;
  }
  return true;
}

const char* TextFontMap::DefaultText() { return kDefaultMap; }

const TextFontMap& TextFontMap::Default() {
  // Built on the first call, once even when several threads ask. The folder is empty because the
  // paths in the text are absolute.
  static const TextFontMap map = [] {
    TextFontMap m;
    std::string error;
    Parse(kDefaultMap, "", m, error);
    return m;
  }();
  return map;
}

bool TextFontMap::Resolve(std::u16string_view face, bool bBold, bool bItalic, TextFontFile& out) const {
  const Entry* e = Find(face);
  if (!e) return false;
  // The style values work as bits, bold 1 and italic 2, so bold italic is 3 and the sum indexes
  // kOrder.
  const int want = (bBold ? kBold : 0) | (bItalic ? kItalic : 0);
  // The named style nearest the one asked for: itself, then the ones that
  // lack a part of it (bold italic: italic, bold, regular), then any.
  static const int kOrder[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 0, 3, 1}, {3, 2, 1, 0}};
  // Bold italic asked of the default "DejaVu Sans" tries 3 and 2, which are empty, then takes 1:
  // the bold file, with only the slant synthesised.
  for (int s : kOrder[want]) {
    const File& f = e->files[s];
    if (f.path.empty()) continue;
    out = TextFontFile{};
    out.path = f.path;
    out.index = f.index;
    out.bSynthBold = bBold && !(s & kBold);
    out.bSynthItalic = bItalic && !(s & kItalic);
    return true;
  }
  return false;
}

std::shared_ptr<const TextFontMap> TextCurrentFontMap() {
  MapState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  // The default map is a static object, so the deleter does nothing. Setting a null map brings the
  // default back here.
  if (!s.map) s.map = std::shared_ptr<const TextFontMap>(&TextFontMap::Default(), [](const TextFontMap*) {});
  return s.map;
}

void TextSetFontMap(std::shared_ptr<const TextFontMap> map) {
  MapState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  s.map = std::move(map);
  // Raised while the lock is held, so a thread that sees the new number and then asks for the map
  // gets this one or a later one.
  ++s.generation;
}

unsigned TextFontMapGeneration() { return State().generation.load(); }

void TextSetFontLog(TextFontLog log) {
  MapState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  s.log = log;
}

void TextLogOnce(const std::string& key, const std::string& line) {
  MapState& s = State();
  TextFontLog log = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.m);
    // The insertion decides which of several threads speaks. The key stays for the life of the
    // process, even if the log function changes later.
    if (!s.said.insert(key).second) return;
    log = s.log;
  }
  // Called after the lock is released, so a log function may itself use the functions here without
  // a deadlock.
  if (log) log(line);
  else std::fprintf(stderr, "%s\n", line.c_str());
}

bool TextFontMapStandIn(const TextFontMap& map, std::u16string_view face, BYTE charSet, bool bBold, bool bItalic,
                        TextFontFile& out) {
  if (IsJapaneseFace(face, charSet) && map.Resolve(TextFontMap::kOtherJapaneseFace, bBold, bItalic, out)) return true;
  return map.Resolve(TextFontMap::kOtherFace, bBold, bItalic, out);
}
