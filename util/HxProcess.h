// Starting other programs and looking at running processes. A command line is
// split into an argument vector by the Windows rules (quotes, backslashes) and
// started on the road for outside programs (util/HxRoadProgram.h): never
// through a shell, in a private working and temporary folder of its own, its
// process group stopped after "Road" "ProgramTimeoutSeconds".
#pragma once

#include "platform/win/WinTypes.h"

#include <string>
#include <vector>

// The arguments of a Windows command line (CommandLineToArgvW rules).
std::vector<std::u16string> HxSplitCommandLine(const std::u16string& commandLine);

// Starts the command at idle scheduling priority and forgets it; 1 when started.
int HxRunHidden(const char16_t* commandLine);
// Starts the command in a private folder; 1 when started. A process here has
// no input-idle state: with the wait flag the call returns once the process
// exists, as it does without it.
int HxRunInTempFolder(const char16_t* commandLine, int wait, int waitMilliseconds);
// Packaged applications do not exist here: E_NOTIMPL.
HRESULT HxActivatePackagedApp(const char16_t* appUserModelId, DWORD* processId);

// Running processes whose executable path contains the name (ignoring case).
int HxCountProcesses(const char16_t* executableName);
// The executable path of a process; empty when it cannot be read.
std::u16string HxProcessPath(DWORD processId);
// Flags: 1 wait until started (see HxRunInTempFolder), 2 no console (always so here).
int HxRunProcess(const char16_t* commandLine, int flags, int timeoutMilliseconds);
