// Windows code pages on Linux: the process-wide system (ANSI) and narrow
// code pages, and conversion between UTF-16 and a code page with the rules of
// MultiByteToWideChar / WideCharToMultiByte called with flags 0: characters
// the target lacks become its default character, invalid bytes are replaced,
// and a conversion fails only when the caller's buffer is too small.
//
// Code page 932 runs on tables generated once from iconv's "CP932" (never
// "SHIFT_JIS", which maps 0x5C, 0x7E and 0x8160 differently); 65001 is proper
// UTF-8; other pages go through iconv "CP<n>" (or its name for the page).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr uint32_t HX_CP_ACP = 0;        // the system ANSI code page
constexpr uint32_t HX_CP_OEMCP = 1;      // the OEM code page (the same page here)
constexpr uint32_t HX_CP_SJIS = 932;
constexpr uint32_t HX_CP_EUCJP = 20932;
constexpr uint32_t HX_CP_UTF8 = 65001;

// The system code page that CP_ACP and CP_OEMCP stand for. Start-up may set
// it once (default 932); afterwards it is only read.
uint32_t HxGetSystemCodePage();
void HxSetSystemCodePage(uint32_t codePage);  // 0 brings back 932

// The narrow code page of older records and names: 0 until set, which means
// "the system code page" (a server process has no console whose input code
// page could be taken).
uint32_t HxGetNarrowCodePage();
uint32_t HxSetNarrowCodePage(uint32_t codePage);  // answers the value set
// The page narrow-code-page conversions actually use.
uint32_t HxNarrowCodePageInUse();

// CP_ACP / CP_OEMCP replaced by the system code page.
uint32_t HxResolveCodePage(uint32_t codePage);

// 1 when the byte starts a double-byte character of the code page.
int HxIsLeadByte(uint32_t codePage, unsigned char b);

// MultiByteToWideChar with flags 0: capacity 0 asks for the needed number of
// units; otherwise the units written, or 0 when they do not fit (the
// destination then holds an unspecified prefix) or the code page is unknown.
// No terminator is added unless the source holds one.
int HxMultiByteToWide(uint32_t codePage, const char* src, size_t srcLen, char16_t* dst, size_t capacity);
// WideCharToMultiByte with flags 0 and the code page's default character.
int HxWideToMultiByte(uint32_t codePage, const char16_t* src, size_t srcLen, char* dst, size_t capacity);

// The code page of a MIME character set name ("UTF-8", "Shift_JIS",
// "ISO-2022-JP", "ISO-8859-1", "windows-1252", ...; names compared without
// regard to case, as mail and web headers write them); 0 for a name this
// table does not know.
uint32_t HxCodePageOfCharset(std::string_view name);
// The MIME name of a code page ("Shift_JIS" for 932); null when it has none here.
const char* HxCharsetOfCodePage(uint32_t codePage);
