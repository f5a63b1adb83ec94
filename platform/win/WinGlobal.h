// Global memory blocks (HGLOBAL) as the engine's Windows-born code hands them
// around: a block with a size, a lock count and flags. Handles are checked
// against the live blocks, so a stale or foreign handle is reported invalid
// instead of being followed.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstddef>

using HGLOBAL = void*;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
constexpr UINT GMEM_INVALID_HANDLE = 0x8000;
constexpr UINT GMEM_LOCKCOUNT = 0x00FF;

// Null when bytes is 0 is allowed (a block of size 0), null on failure.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
// Null for an unknown handle; otherwise the data, lock count raised.
void* GlobalLock(HGLOBAL h);
// TRUE while the block stays locked.
BOOL GlobalUnlock(HGLOBAL h);
// Lock count in the low byte; GMEM_INVALID_HANDLE for an unknown handle.
UINT GlobalFlags(HGLOBAL h);
// 0 for an unknown handle.
size_t GlobalSize(HGLOBAL h);
// Null when freed, the handle itself when it is unknown.
HGLOBAL GlobalFree(HGLOBAL h);
// The handle of the block whose data starts at p; null when none.
HGLOBAL GlobalHandle(const void* p);
