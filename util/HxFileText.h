// UTF-8 <-> UTF-16 at the edges of the file layer (file names, log lines, INI
// files). Ill-formed input becomes U+FFFD; nothing throws.
#pragma once

#include <string>
#include <string_view>

std::string HxFileUtf8(std::u16string_view text);
std::u16string HxFileWide(std::string_view utf8);
