// Operations on global memory blocks (HGLOBAL): validity test, copy, release.
#pragma once

#include "platform/win/WinGlobal.h"

// 0 for null, an invalid handle or an empty block; 1 otherwise.
int HxGlobalValid(HGLOBAL h);
// A new zero-initialised block of the same size holding a copy; null for an
// invalid or empty block or when memory runs out.
HGLOBAL HxGlobalDup(HGLOBAL h);
// Unlocks a valid block as often as it is locked, then frees it.
void HxGlobalFree(HGLOBAL h);
// The same for the block whose locked data starts at p; nothing for null or
// an unknown pointer.
void HxGlobalFreeAll(void* p);
