/*
 * Moves script text between files and memory. Reading takes the whole file, unscrambles what
 * follows a marker, then decodes by the byte-order mark; writing runs the same steps in reverse,
 * so the mark itself lies inside the scrambled part. The path functions wrap the CFile ones, and
 * saving replaces the old file only at the final commit. HxLoadScriptCode is a separate route that
 * fills an HxScript and does not look for the marker.
 */
#include "util/HxScript.h"

#include "util/HxCodePage.h"
#include "util/HxConf.h"
#include "util/HxEncoding.h"
#include "util/HxFile.h"
#include "util/HxFileOps.h"
#include "util/HxPath.h"
#include "util/HxScrambler.h"
#include "util/HxXmlFile.h"

#include <cstring>
#include <vector>

namespace {

// sizeof counts the terminating zero (19 bytes), which files do not carry.
constexpr size_t kMarkerLength = sizeof kHxScriptMarker - 1;
static_assert(kMarkerLength == 18);
// The scrambler's key name for script files (14 ASCII characters); a setting
// may replace it, and files scrambled under one value read only under the same.
constexpr char kDefaultScriptKey[] = "KvtScriptText1";
static_assert(sizeof kDefaultScriptKey - 1 == 14);

// The built-in key is used when the setting is missing, and also when it is present but empty. A
// configured key becomes UTF-8 bytes, so it does not vary with the narrow code page in use.
std::string ScriptKey() {
  std::u16string key = HxConfGetString(u"ScriptControl", u"ScrambleKey", u"KvtScriptText1");
  return key.empty() ? std::string(kDefaultScriptKey) : HxToString(key, 65001);
}

// The script code page of this system (the OEM code page where the program
// came from): the narrow code page in use.
uint32_t ScriptCodePage() { return HxNarrowCodePageInUse(); }

// Tests the marks first and falls back to the narrow code page. In each form the text ends at the
// first zero character or at the end of the bytes, and the mark is not part of the result.
std::u16string DecodeBody(const std::vector<char>& body) {
  const auto* b = reinterpret_cast<const unsigned char*>(body.data());
  size_t n = body.size();
  // The body has no terminator of its own, so strnlen keeps the search within the bytes left after
  // the mark.
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return HxToWString(std::string_view(body.data() + 3, strnlen(body.data() + 3, n - 3)), 65001);
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    std::u16string out;
    // Low byte first: 41 00 gives 0x0041. An odd last byte is dropped.
    for (size_t i = 2; i + 1 < n; i += 2) {
      char16_t u = static_cast<char16_t>(b[i] | (b[i + 1] << 8));
      if (u == 0) break;
      out.push_back(u);
    }
    return out;
  }
  return HxToWString(std::string_view(body.data(), strnlen(body.data(), n)), ScriptCodePage());
}

}  // namespace

// Clears both outputs before any test, so a 0 return leaves no old text behind. An empty file and
// one above 1 GiB both answer 0.
int HxReadScriptText(CFile* file, std::u16string& out, int* scrambled) {
  out.clear();
  if (scrambled) *scrambled = 0;
  if (!file) return 0;
  uint64_t length = file->GetLength();
  if (length == 0 || length > (1ull << 30)) return 0;
  std::vector<char> buffer(static_cast<size_t>(length));
  size_t got = 0;
  // A read may deliver less than asked, so it repeats until the length is reached or nothing more
  // comes; the buffer is then cut to what arrived.
  while (got < length) {
    unsigned n = file->Read(buffer.data() + got, static_cast<unsigned>(length - got));
    if (n == 0) break;
    got += n;
  }
  buffer.resize(got);
  if (buffer.size() > kMarkerLength && std::memcmp(buffer.data(), kHxScriptMarker, kMarkerLength) == 0) {
    // The marker was written unscrambled, so it must go first: the key stream starts at the first
    // body byte.
    buffer.erase(buffer.begin(), buffer.begin() + kMarkerLength);
    std::string key = ScriptKey();
    HxUnscrambleBuffer(buffer.data(), static_cast<int64_t>(buffer.size()), key.data(), static_cast<int>(key.size()));
    if (scrambled) *scrambled = 1;
  }
  out = DecodeBody(buffer);
  return 1;
}

// UTF-8 wins when both encoding flags are set; with neither, the narrow code page is used.
int HxWriteScriptText(CFile* file, const char16_t* text, int flags) {
  if (!file || !text) return 0;
  std::u16string_view t(text);
  std::string body;
  if (flags & HXSCRIPT_UTF8) {
    body = "\xEF\xBB\xBF" + HxToString(t, 65001);
  } else if (flags & HXSCRIPT_UTF16) {
    body = "\xFF\xFE";
    for (char16_t u : t) {
      body.push_back(static_cast<char>(u & 0xFF));
      body.push_back(static_cast<char>(u >> 8));
    }
  } else {
    body = HxToString(t, ScriptCodePage());
  }
  if (flags & HXSCRIPT_SCRAMBLE) {
    std::string key = ScriptKey();
    // Scrambles in place, mark included, so the encoding must be finished by now.
    HxScrambleBuffer(body.data(), static_cast<int64_t>(body.size()), key.data(), static_cast<int>(key.size()));
    file->Write(kHxScriptMarker, static_cast<unsigned>(kMarkerLength));
  }
  if (!body.empty()) file->Write(body.data(), static_cast<unsigned>(body.size()));
  return 1;
}

int HxLoadScriptFile(const char16_t* path, std::u16string& out, int* scrambled) {
  out.clear();
  if (scrambled) *scrambled = 0;
  if (!path || !*path) return 0;
  std::unique_ptr<CFile> file = HxXmlOpenRead(path);
  if (!file) return 0;
  return HxReadScriptText(file.get(), out, scrambled);
}

int HxSaveScriptFile(const char16_t* path, const char16_t* text, int flags) {
  if (!text || !path || !*path) return 0;
  // Written beside the file and renamed over it when complete.
  std::unique_ptr<HxXmlSaveFile> file = HxXmlSaveFile::Create(path);
  if (!file) return 0;
  try {
    HxWriteScriptText(file.get(), text, flags);
  } catch (const CFileException&) {
    return 0;  // dropping the save file leaves the old file as it was
  }
  return file->Commit();
}

// The time-out is copied at construction; a later HxSetScriptTimeOut reaches only scripts made
// afterwards.
HxScript::HxScript() : m_owner(HxGetMainWnd()), m_timeOut(HxGetScriptTimeOut()) {}
HxScript::~HxScript() = default;

// The old code is cleared first, so the text must not point into this object's own code.
int HxScript::SetCode(const char16_t* text) {
  m_code.clear();
  if (!text) return 0;
  m_code = text;
  return 1;
}

// A path without extension tries .vbs before .js: "macro" becomes "macro.vbs" if that exists, and
// the language follows. A path with an extension leaves the script's language as it was.
int HxLoadScriptCode(HxScript* script, const char16_t* path) {
  if (!script || !path || !*path) return 0;
  std::u16string file = path;
  int language = -1;
  HxPathParts parts(path);
  if (!*parts.Extension()) {
    if (HxFileExists((file + u".vbs").c_str())) {
      file += u".vbs";
      language = HxScript::VBScript;
    } else if (HxFileExists((file + u".js").c_str())) {
      file += u".js";
      language = HxScript::JScript;
    } else {
      return 0;
    }
  }
  std::unique_ptr<CFile> in = HxXmlOpenRead(file);
  if (!in) return 0;
  uint64_t length = in->GetLength();
  if (length > (1ull << 30)) return 0;
  std::vector<char> bytes(static_cast<size_t>(length));
  bytes.resize(in->Read(bytes.data(), static_cast<unsigned>(bytes.size())));
  // UTF-16 in either byte order, UTF-8 with its mark, else the narrow code page.
  std::u16string code;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  // High byte first is handled here because DecodeBody knows only the FF FE order; 00 41 gives
  // 0x0041.
  if (bytes.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      char16_t u = static_cast<char16_t>((b[i] << 8) | b[i + 1]);
      if (u == 0) break;
      code.push_back(u);
    }
  } else {
    code = DecodeBody(bytes);
  }
  script->SetCode(code.c_str());
  if (language >= 0) script->SetLanguage(language);
  return 1;
}

int HxGetScriptTimeOut() { return HxConfGetInt(u"ScriptControl", u"TimeOut", -1); }
int HxSetScriptTimeOut(int value) { return HxConfWriteInt(u"ScriptControl", u"TimeOut", value); }
void* HxGetMainWnd() { return nullptr; }
