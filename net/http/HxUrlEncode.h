// The value encodings of the download client's form bodies: URL encoding of
// the narrow form of a text (letters, digits and "*-._" kept, every other
// byte a "%XX" escape with upper-case hex, both bytes of a double-byte
// character escaped together, a space "%20"), and the letter-and-digit
// scrambling of credential values.
#pragma once

#include <string>

#include "util/HxScrambler.h"

// Encodes narrow text of the narrow code page in use; empty for empty input.
std::string HxUrlEncodeBytes(const std::string& narrow);
// The wide text converted to the narrow code page, encoded, and back.
void HxUrlEncode(const char16_t* text, std::u16string& out);
std::u16string HxUrlEncodeString(const char16_t* text);
// The UTF-8 form of a text encoded the same way (the file service's values);
// empty for null or empty input. Returns out.
std::u16string& HxUrlEncodeUtf8(std::u16string& out, const char16_t* text);

// The narrow form of the text through HxHexScramble with the constants given
// (digits and capital letters only); empty for empty input.
std::u16string HxHexScrambleText(const char16_t* text, const HxHexScrambleConst& constants);
// The constants the download client scrambles with: section "HxHttpClient",
// keys ScrambleMask, ScrambleAddBefore, ScrambleAddAfter and ScrambleOffset
// (defaults those of kHexScrambleDefault). They must equal the service's.
HxHexScrambleConst HxHttpScrambleConstants();
