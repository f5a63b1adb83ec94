#include "util/HxClipText.h"

#include "platform/clip/ClipDataSource.h"
#include "util/HxBuffer.h"
#include "util/HxEncoding.h"
#include "util/HxWideText.h"

#include <cstring>

namespace {

// A GMEM_DDESHARE block holding bytes bytes of data followed by their terminator.
HGLOBAL BlockOf(const void* data, size_t bytes, size_t terminatorBytes) {
  HGLOBAL h = GlobalAlloc(GMEM_DDESHARE | GMEM_ZEROINIT, bytes + terminatorBytes);
  if (!h) return nullptr;
  if (void* p = GlobalLock(h)) {
    if (bytes) std::memcpy(p, data, bytes);
    GlobalUnlock(h);
  }
  return h;
}

HGLOBAL WideBlock(const char16_t* text) {
  return BlockOf(text, HxWcsLen(text) * sizeof(char16_t), sizeof(char16_t));
}

HGLOBAL NarrowBlock(const char* text) { return BlockOf(text, std::strlen(text), 1); }

// The text of a block: up to its first terminator, at most the block's size.
template <class Char>
std::basic_string<Char> TextOf(HGLOBAL h) {
  size_t units = GlobalSize(h) / sizeof(Char);
  const Char* p = static_cast<const Char*>(GlobalLock(h));
  std::basic_string<Char> out;
  if (p) {
    size_t n = 0;
    while (n < units && p[n]) ++n;
    out.assign(p, n);
  }
  GlobalUnlock(h);
  return out;
}

int PutOnClipboard(UINT format, HGLOBAL h) {
  if (!h) return 0;
  if (!OpenClipboard(nullptr)) {
    GlobalFree(h);
    return 0;
  }
  EmptyClipboard();
  int ok = SetClipboardData(format, h) ? 1 : 0;
  if (!ok) GlobalFree(h);
  CloseClipboard();
  return ok;
}

// Hands a block to the data source; 0 when the block could not be made.
int Offer(COleDataSource* source, UINT format, HGLOBAL h) {
  if (!h) return 0;
  source->CacheGlobalData(format, h);
  return 1;
}

}  // namespace

int HxGetClipboardText(std::u16string& text) {
  if (!OpenClipboard(nullptr)) return 0;
  int ok = 1;
  if (HGLOBAL h = GetClipboardData(CF_UNICODETEXT))
    text = TextOf<char16_t>(h);
  else if (HGLOBAL n = GetClipboardData(CF_TEXT))
    text = HxToWString(TextOf<char>(n), HX_CP_ACP);
  else
    ok = 0;
  CloseClipboard();
  return ok;
}

int HxSetClipboardText(const char16_t* text) {
  if (!text) return 0;
  return PutOnClipboard(CF_UNICODETEXT, WideBlock(text));
}

int HxSetClipboardTextA(const char* text) {
  if (!text) return 0;
  PutOnClipboard(CF_TEXT, NarrowBlock(text));
  return 1;
}

int HxOfferUnicodeText(COleDataSource* source, const char16_t* text) {
  return source && text ? Offer(source, CF_UNICODETEXT, WideBlock(text)) : 0;
}

int HxOfferAnsiText(COleDataSource* source, const char* text) {
  return source && text ? Offer(source, CF_TEXT, NarrowBlock(text)) : 0;
}

int HxOfferText(COleDataSource* source, const char16_t* text) {
  if (!source || !text) return 0;
  if (!HxOfferUnicodeText(source, text)) return 0;
  // The narrow form through a buffer of twice the length plus 256 bytes.
  size_t len = HxWcsLen(text);
  HxBuffer narrow;
  char* bytes = static_cast<char*>(narrow.Alloc(len * 2 + 256, 1));
  if (!bytes) return 0;
  std::string converted = HxToString(std::u16string_view(text, len), HX_CP_ACP);
  size_t n = converted.size() < narrow.GetSize() ? converted.size() : narrow.GetSize() - 1;
  std::memcpy(bytes, converted.data(), n);
  return HxOfferAnsiText(source, bytes);
}
