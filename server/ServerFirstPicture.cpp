#include "server/ServerFirstPicture.h"

#include "server/ServerLineSymbols.h"
#include "server/ServerShared.h"

void ServerPrepareFirstPicture() {
  // The same log line the first automation object would write (it has no
  // session yet when it loads the library).
  ServerEnsureLineSymbols([](const std::u16string& line) { ServerLogLine(line); });
}
