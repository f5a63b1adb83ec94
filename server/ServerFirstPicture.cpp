#include "server/ServerFirstPicture.h"

#include "platform/gdi/GdiFont.h"
#include "platform/text/TextFace.h"
#include "server/ServerLineSymbols.h"
#include "server/ServerShared.h"

void ServerPrepareFirstPicture() {
  // First what the page reaches first after its project: a block taken and
  // given back (a page that took one first keeps it, and the pool then
  // holds this one for the next).
  size_t capacity = 0;
  if (void* block = WinTakeBlock(kServerFirstCanvasBytes, &capacity)) {
    WinPrefaultPages(block, capacity);
    WinGiveBlock(block, capacity);
  }
  // The same log line the first automation object would write (it has no
  // session yet when it loads the library).
  ServerEnsureLineSymbols([](const std::u16string& line) { ServerLogLine(line); });
  // FreeType, the font map's default file and its cairo face; the face
  // cache keeps it for the pages that use it.
  TextFace::FromLogFont(GdiFont::DefaultLogFont(0, u""));
}
