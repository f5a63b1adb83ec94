#include "server/ServerFirstPicture.h"

#include "image/PngCodec.h"
#include "server/ServerLineSymbols.h"
#include "server/ServerShared.h"
#include "util/HxSideWork.h"

void ServerPrepareFirstPicture() {
  // The same log line the first automation object would write (it has no
  // session yet when it loads the library).
  ServerEnsureLineSymbols([](const std::u16string& line) { ServerLogLine(line); });
  // The helpers that share a picture's encoding and their compressors,
  // ready before it is drawn.
  HxStartSideWork();
  PngPrepareEncoders();
}
