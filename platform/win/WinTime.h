// Tick counts and the calling thread's last error, as the engine's Windows-born
// code asks for them.
#pragma once

#include "platform/win/WinTypes.h"

DWORD GetTickCount();
ULONGLONG GetTickCount64();
DWORD GetLastError();
void SetLastError(DWORD dwError);
