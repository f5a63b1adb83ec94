// What the server leaves in the administrator's temporary folders and
// sweeps at start: picture temporary files no save has written for a minute
// (a process killed between writing and publishing leaves them), and, when
// the settings give them an age ("SvApp" "SavedPictureMaxAgeMinutes",
// "SessionFileMaxAgeMinutes"; 0, the default: kept), saved pictures and
// quick-shape session files (".qshp") older than that.
#pragma once

// Sweeps every folder of "SvApp" "TempFolders" once; start-up calls it, so
// no request lists a folder for it.
void ServerSweepTempFolders();
