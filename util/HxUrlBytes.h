// URL encoding of narrow text: ASCII letters, digits and "*-._" kept, every
// other byte a "%XX" escape in upper-case hex (a space "%20"). Both bytes of
// a double-byte character of the code page are escaped together, so a trail
// byte that reads as ASCII (0x41, 0x5C) stays with its character; a lead byte
// that ends the text is one escape.
#pragma once

#include <cstdint>
#include <string>

std::string HxUrlEncodeNarrow(const std::string& narrow, uint32_t codePage);
