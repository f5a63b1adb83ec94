// The font map: which font file draws a face name stored in a project, so that
// a picture's text does not depend on which font packages a server happens to
// have. The administrator names a map file (lines "Face name = file"); the
// default map names the files of the font packages the build installs.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/TextFaceTable.h"

class TextFontMap {
 public:
  // A face's styles: regular, bold, italic, bold italic.
  enum Style { kRegular = 0, kBold = 1, kItalic = 2, kBoldItalic = 3 };
  struct File {
    std::string path;  // empty: the style is not named
    int index = 0;     // face of a collection (".ttc")
  };
  struct Entry {
    std::u16string face;
    File files[4];
  };
  // Names of the stand-ins for a face neither the map nor fontconfig has: any
  // face, and a Japanese one (the Japanese character set or a non-ASCII name).
  static constexpr std::u16string_view kOtherFace = u"*";
  static constexpr std::u16string_view kOtherJapaneseFace = u"*japanese";
  // Longest map text read.
  static constexpr size_t kMaxBytes = 1 << 20;

  // Reads map text (UTF-8, one "Face name[/style] = value" a line, "#" or ";"
  // comments). A value naming a face already in the map stands for that face's
  // files; otherwise it is a file, relative names taken from `folder`, with
  // "#N" after it for the Nth face of a collection. False with a message
  // naming the line when the text is not a map.
  static bool Parse(std::string_view text, const std::string& folder, TextFontMap& out, std::string& error);
  // Reads a map file (relative file names from its folder).
  static bool Load(const std::string& path, TextFontMap& out, std::string& error);
  // The map of the font files the build's packages install.
  static const TextFontMap& Default();
  static const char* DefaultText();

  const std::vector<Entry>& Entries() const { return m_entries; }
  // The entry of a face name (compared without ASCII case), or null.
  const Entry* Find(std::u16string_view face) const;
  // The file drawing a face in a style: the style's own file, else the nearest
  // named style with what it lacks synthesised. False when the map does not
  // name the face.
  bool Resolve(std::u16string_view face, bool bBold, bool bItalic, TextFontFile& out) const;

 private:
  Entry& EntryFor(std::u16string_view face);
  std::vector<Entry> m_entries;
};

// The map's stand-in for a face neither it nor fontconfig has; false when the
// map names none.
bool TextFontMapStandIn(const TextFontMap& map, std::u16string_view face, BYTE charSet, bool bBold, bool bItalic,
                        TextFontFile& out);

// The process's font map (the default until one is set). Setting a map makes
// faces found afterwards use it.
std::shared_ptr<const TextFontMap> TextCurrentFontMap();
void TextSetFontMap(std::shared_ptr<const TextFontMap> map);
// Counts the maps set: a face found under one map is not reused under another.
unsigned TextFontMapGeneration();

// Where the font layer's notes go (a face fontconfig chose, a missing font
// file), each said once; standard error until set. UTF-8 lines.
using TextFontLog = void (*)(const std::string& line);
void TextSetFontLog(TextFontLog log);
// Says `line` once for `key` per process.
void TextLogOnce(const std::string& key, const std::string& line);
