// Process-wide state the automation classes share: where their log lines
// go, the debug level, the SysPrintFlag pages may read and set, and the
// serial numbers that key sessions in the project caches.
#pragma once

#include "server/ServerSessionSerial.h"

#include <cstdint>
#include <string>

// Receives one finished log line (never used as a format). Until start-up
// installs the daily log, lines are dropped.
using ServerLogHook = void (*)(const std::u16string& line);
void ServerSetLogHook(ServerLogHook hook);
void ServerLogLine(const std::u16string& line);

// "DebugLevel" of the settings, read at start-up (default 1).
int ServerDebugLevel();
void ServerSetDebugLevel(int level);

int ServerSysPrintFlag();
void ServerSetSysPrintFlag(int flag);

