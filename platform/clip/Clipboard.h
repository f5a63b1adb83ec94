// An in-process clipboard: a server has no desktop, so the clipboard is the
// process's own. One thread at a time has it open; data put on it are global
// memory blocks (platform/win/WinGlobal.h) that the clipboard then owns.
#pragma once

#include "platform/win/WinGlobal.h"

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_DIB = 8;  // a packed DIB
constexpr UINT CF_UNICODETEXT = 13;

// FALSE when another thread has it open.
BOOL OpenClipboard(void* owner);
// FALSE when the calling thread has not opened it.
BOOL CloseClipboard();
// Frees everything on it; FALSE when not opened by the calling thread.
BOOL EmptyClipboard();
// The clipboard takes the block (replacing one of the same format); null when
// not opened by the calling thread.
HGLOBAL SetClipboardData(UINT format, HGLOBAL data);
// The clipboard's block of that format (still owned by it), or null.
HGLOBAL GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
