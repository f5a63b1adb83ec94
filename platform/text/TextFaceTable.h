// Which installed font file stands for a Windows face name: a table of the
// face names the data uses onto installed families, then fontconfig.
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

// The installed families to try for a face name (without a leading "@"), best first.
std::vector<std::string> TextFaceCandidates(std::u16string_view faceName, BYTE charSet);
// Finds the font file for a logical font; false when fontconfig finds nothing.
bool TextFindFontFile(const LOGFONTW& lf, TextFontFile& out);
