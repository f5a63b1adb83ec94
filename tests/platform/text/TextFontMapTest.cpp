/*
 * Checks the font map from its text to the file a face is drawn from. The first tests parse small
 * maps and look at the parsed entries, at the refusals and at the choice of a nearest style,
 * without touching the process. The later ones make real faces, first under the default map and
 * then under a map put in force for one scope, and compare file paths. That scope also collects
 * the lines the font code logs, so a test can count how often a choice is reported.
 */
#include "platform/text/TextFontMap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text/TextFace.h"
#include "platform/text/TextTestFont.h"

namespace {

namespace fs = std::filesystem;

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
const std::string kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/";

// The process's map and log hook for one test, put back afterwards.
class ScopedFontMap {
 public:
  explicit ScopedFontMap(const std::string& text, const std::string& folder = "") {
    auto map = std::make_shared<TextFontMap>();
    std::string error;
    // A constructor cannot use ASSERT, so a map that does not parse is recorded as a failure and
    // the test runs on.
    EXPECT_TRUE(TextFontMap::Parse(text, folder, *map, error)) << error;
    TextSetFontMap(map);
    TextSetFontLog(&Record);
    // The list outlives the scope, so it is emptied here to keep lines of an earlier scope out of
    // the count.
    Lines().clear();
  }
  ~ScopedFontMap() {
    // A null map brings the default map back, as the end of the last test shows.
    TextSetFontMap(nullptr);
    TextSetFontLog(nullptr);
  }
  // Record is static and has no object to write to, so the lines live in a static of the class.
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }

 private:
  static void Record(const std::string& line) { Lines().push_back(line); }
};

// Takes the whole way from a LOGFONT to the chosen file. The empty string means that no face was
// made, and it equals none of the paths expected below.
std::string FileOf(const char16_t* face, LONG weight = FW_NORMAL, BYTE italic = 0, BYTE charSet = DEFAULT_CHARSET) {
  LOGFONTW lf = TextTestFont(face, -16, 0, 0, charSet);
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  auto f = TextFace::FromLogFont(lf);
  return f ? f->File().path : std::string();
}

}  // namespace

// Lines, styles, aliases, collection indexes and folders as a map file writes them.
TEST(TextFontMap, ReadsFacesStylesAliasesAndIndexes) {
  // The text opens with a UTF-8 byte order mark, mixes CRLF and LF, and has uneven spaces around
  // names and styles; none of this may end up in a face name or a path.
  const std::string text =
      "\xEF\xBB\xBF# comment\r\n"
      "; another\n"
      "\n"
      "  Sans  =  /fonts/Sans.ttf  \r\n"
      "Sans/Bold = /fonts/Sans-Bold.ttf\n"
      "Sans / bold  italic = /fonts/Sans-BI.ttf\n"
      "Arial = Sans\n"
      "CJK = /fonts/cjk.ttc#2\n"
      "Local = local.ttf\n"
      "Odd#Name = /fonts/odd#name.ttf\n"
      "A/B = /fonts/ab.ttf\n"
      "Narrow/italic = Sans\n"
      "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF = CJK\n";
  TextFontMap map;
  std::string error;
  ASSERT_TRUE(TextFontMap::Parse(text, "/maps", map, error)) << error;
  struct Case {
    std::u16string face;
    int style;
    std::string path;
    int index;
  };
  // An alias brings the other face's styles along: bold Arial is Sans-Bold, and italic Arial is
  // empty because Sans names no plain italic. "Narrow/italic = Sans" fills just the italic slot,
  // with the regular Sans file. "#2" is an index because a number follows, while "odd#name.ttf"
  // stays whole. The slash in "A/B" belongs to the name, as B is no style. "local.ttf" lands in
  // "/maps".
  const Case cases[] = {
      {u"sans", TextFontMap::kRegular, "/fonts/Sans.ttf", 0},
      {u"SANS", TextFontMap::kBold, "/fonts/Sans-Bold.ttf", 0},
      {u"Sans", TextFontMap::kBoldItalic, "/fonts/Sans-BI.ttf", 0},
      {u"Arial", TextFontMap::kBold, "/fonts/Sans-Bold.ttf", 0},
      {u"Arial", TextFontMap::kItalic, "", 0},
      {u"CJK", TextFontMap::kRegular, "/fonts/cjk.ttc", 2},
      {u"Local", TextFontMap::kRegular, "/maps/local.ttf", 0},
      {u"Odd#Name", TextFontMap::kRegular, "/fonts/odd#name.ttf", 0},
      {u"A/B", TextFontMap::kRegular, "/fonts/ab.ttf", 0},
      {u"Narrow", TextFontMap::kItalic, "/fonts/Sans.ttf", 0},
      {u"Narrow", TextFontMap::kRegular, "", 0},
      {u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", TextFontMap::kRegular, "/fonts/cjk.ttc", 2},
  };
  for (const Case& c : cases) {
    const TextFontMap::Entry* e = map.Find(c.face);
    ASSERT_NE(e, nullptr) << c.path;
    // Find shows the slots as written, so a style without a line has an empty path here; choosing
    // a substitute is left to Resolve.
    EXPECT_EQ(e->files[c.style].path, c.path) << c.style;
    EXPECT_EQ(e->files[c.style].index, c.index) << c.path;
  }
  // A name has to match as a whole: beginning with "Sans" is not enough.
  EXPECT_EQ(map.Find(u"Sans Serif"), nullptr);
}

// Text that is not a map is refused whole, with the line that is wrong.
TEST(TextFontMap, RefusesBadLinesNamingTheLine) {
  struct Case {
    std::string text;
    std::string error;
  };
  // "#3" alone is an index without a file. The text with a NUL is built with its length, 16,
  // because a plain literal would end at the NUL. The last text is one byte over the limit and
  // consists of # signs, which would pass as a comment, so its size is the sole reason to refuse
  // it.
  const Case cases[] = {
      {"Arial = /a.ttf\nno equals sign\n", "font map line 2: has no \"=\""},
      {"= /a.ttf\n", "font map line 1: names no face"},
      {"Arial =\n", "font map line 1: names no font file"},
      {"Arial/bold =  \n", "font map line 1: names no font file"},
      {"Arial = /a.ttc#70000\n", "font map line 1: names no font file, or a collection index above 65535"},
      {"Arial = #3\n", "font map line 1: names no font file"},
      {"A Face Name Much Longer Than Windows Allows = /a.ttf\n", "font map line 1: names a face longer than 31"},
      {std::string("Arial = /a\0.ttf\n", 16), "font map line 1: holds a NUL byte"},
      {std::string(TextFontMap::kMaxBytes + 1, '#'), "font map is larger than"},
  };
  for (const Case& c : cases) {
    TextFontMap map;
    std::string error;
    EXPECT_FALSE(TextFontMap::Parse(c.text, "", map, error)) << c.error;
    // rfind from position 0 matches only at the start, so the message may go on after the part
    // written in the case.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
  TextFontMap map;
  std::string error;
  EXPECT_FALSE(TextFontMap::Load("/nonexistent/fonts.txt", map, error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
}

// A style the map does not name is drawn from the nearest one it does, with
// the missing weight or slant made up.
TEST(TextFontMap, MissingStylesComeFromTheNearestNamedOne) {
  TextFontMap map;
  std::string error;
  ASSERT_TRUE(TextFontMap::Parse("R = /r.ttf\nR/bold = /b.ttf\nI/italic = /i.ttf\n", "", map, error)) << error;
  struct Case {
    const char16_t* face;
    bool bold, italic;
    const char* path;
    bool synthBold, synthItalic;
  };
  const Case cases[] = {
      {u"R", false, false, "/r.ttf", false, false}, {u"R", true, false, "/b.ttf", false, false},
      {u"R", false, true, "/r.ttf", false, true},   {u"R", true, true, "/b.ttf", false, true},
      {u"I", false, false, "/i.ttf", false, false}, {u"I", true, true, "/i.ttf", true, false},
  };
  for (const Case& c : cases) {
    TextFontFile f;
    ASSERT_TRUE(map.Resolve(c.face, c.bold, c.italic, f)) << c.path;
    EXPECT_EQ(f.path, c.path);
    EXPECT_EQ(f.bSynthBold, c.synthBold) << c.path << c.bold << c.italic;
    EXPECT_EQ(f.bSynthItalic, c.synthItalic) << c.path << c.bold << c.italic;
  }
  TextFontFile f;
  EXPECT_FALSE(map.Resolve(u"Other", false, false, f));
}

// The default map names only files the build's font packages install, and
// every face stored in projects finds one of them.
TEST(TextFontMap, DefaultMapNamesTheBuildsFontFiles) {
  const TextFontMap& map = TextFontMap::Default();
  // Keeps the loop below from passing on a map that is nearly empty.
  ASSERT_GT(map.Entries().size(), 40u);
  for (const TextFontMap::Entry& e : map.Entries())
    for (const TextFontMap::File& f : e.files)
      if (!f.path.empty())
        EXPECT_EQ(::access(f.path.c_str(), R_OK), 0)
            << f.path << " is missing: scripts/install-deps.sh --build installs it";
  struct Case {
    const char16_t* face;
    LONG weight;
    BYTE italic;
    BYTE charSet;
    std::string path;
  };
  const Case cases[] = {
      {u"Arial", FW_NORMAL, 0, ANSI_CHARSET, kDejaVu + "DejaVuSans.ttf"},
      {u"arial", FW_BOLD, 0, ANSI_CHARSET, kDejaVu + "DejaVuSans-Bold.ttf"},
      {u"Arial", FW_NORMAL, 1, ANSI_CHARSET, kDejaVu + "DejaVuSans.ttf"},
      {u"Times New Roman", FW_NORMAL, 0, ANSI_CHARSET, kDejaVu + "DejaVuSerif.ttf"},
      {u"Courier New", FW_BOLD, 0, ANSI_CHARSET, kDejaVu + "DejaVuSansMono-Bold.ttf"},
      {u"MS Gothic", FW_NORMAL, 0, SHIFTJIS_CHARSET, kIpaGothic + "ipag.ttf"},
      {u"@MS Gothic", FW_BOLD, 0, SHIFTJIS_CHARSET, kIpaGothic + "ipag.ttf"},
      {u"MS UI Gothic", FW_NORMAL, 0, DEFAULT_CHARSET, kIpaGothic + "ipagp.ttf"},
      {u"\uFF2D\uFF33 \u660E\u671D", FW_NORMAL, 0, SHIFTJIS_CHARSET,
       "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf"},
      // Faces nobody installed: the map's stand-ins.
      {u"No Such Face 1", FW_NORMAL, 0, ANSI_CHARSET, kDejaVu + "DejaVuSans.ttf"},
      {u"No Such Face 2", FW_NORMAL, 0, SHIFTJIS_CHARSET, kIpaGothic + "ipagp.ttf"},
      {u"\u306A\u3044\u66F8\u4F53", FW_NORMAL, 0, DEFAULT_CHARSET, kIpaGothic + "ipagp.ttf"},
      {u"", FW_NORMAL, 0, DEFAULT_CHARSET, kDejaVu + "DejaVuSans.ttf"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileOf(c.face, c.weight, c.italic, c.charSet), c.path) << c.path;
}

// The map in force decides, whatever fontconfig would choose; a face it does
// not name goes to fontconfig only for a font of that very family, and the
// file chosen is said once.
TEST(TextFontMap, TheMapInForceDecidesAndFontconfigChoicesAreSaidOnce) {
  // The process id keeps two runs at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("kvt-font-map-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // A copy under a path of its own tells the map's choice apart from the installed DejaVu files.
  fs::copy_file(kDejaVu + "DejaVuSerif.ttf", folder / "serif.ttf", fs::copy_options::overwrite_existing);
  {
    ScopedFontMap scope("Arial = serif.ttf\nGone = /nonexistent/gone.ttf\n* = Arial\n", folder.string());
    EXPECT_EQ(FileOf(u"Arial"), (folder / "serif.ttf").string());
    EXPECT_EQ(FileOf(u"MS Gothic"), (folder / "serif.ttf").string());  // not named: the stand-in
    // Noto Sans CJK JP (fonts-noto-cjk, a test package) is installed but not named.
    const std::string noto = FileOf(u"Noto Sans CJK JP");
    EXPECT_NE(noto.find("NotoSansCJK"), std::string::npos) << noto;
    // Asked again in other letter case and with another character set, the face gives the same
    // file and must add no second line to the log.
    EXPECT_EQ(FileOf(u"noto sans cjk jp", FW_NORMAL, 0, ANSI_CHARSET), noto);
    EXPECT_EQ(FileOf(u"Gone"), (folder / "serif.ttf").string());  // its file missing: the stand-in
    // Called for its effect on the log: the bold style needs the same missing file, which has
    // already been reported.
    FileOf(u"Gone", FW_BOLD);
    const std::vector<std::string> lines = ScopedFontMap::Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("font map names no face \"Noto Sans CJK JP\": fontconfig chose \"", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(noto), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "font file \"/nonexistent/gone.ttf\" of the font map cannot be read");
  }
  EXPECT_EQ(FileOf(u"Arial"), kDejaVu + "DejaVuSans.ttf");  // the default again
  fs::remove_all(folder);
}
