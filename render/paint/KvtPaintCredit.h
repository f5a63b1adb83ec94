// Where the credit line of a picture goes.
#pragma once

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

// The block rectangle of a credit text of w x h pixels in the target
// rectangle r: position 3, 4 and 5 at the top, others at the bottom; 0 and
// 3 at the left, 2 and 5 at the right, others centred; margin in pixels.
RECT CreditBlockRect(int position, const _FRECT& r, int w, int h, double margin);
