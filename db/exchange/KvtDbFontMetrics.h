// The average character width of a table's font on the screen, the unit in
// which imported columns are given their display width.
#pragma once

#include "platform/win/WinTypes.h"

// tmAveCharWidth of the font selected into the screen's device context; at
// least 1.
int KvtDbAveCharWidth(const LOGFONTW& font);
