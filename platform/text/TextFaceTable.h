// Which font file stands for a Windows face name: the font map's file
// (platform/text/TextFontMap.h); for a face the map does not name, an
// installed font of that very family as fontconfig finds it, else the map's
// stand-in, and fontconfig's own choice only as the last resort. What
// fontconfig chose is logged once.
#pragma once

#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

struct TextFontFile {
  std::string path;
  int index = 0;
  std::string family;
  bool bSynthBold = false;    // the file has no bold of its own
  bool bSynthItalic = false;  // the file has no italic of its own
};

// The installed families fontconfig is asked for as the last resort for a
// face name (without a leading "@"), best first.
std::vector<std::string> TextFaceCandidates(std::u16string_view faceName, BYTE charSet);
// Finds the font file for a logical font; false when nothing is found.
bool TextFindFontFile(const LOGFONTW& lf, TextFontFile& out);
