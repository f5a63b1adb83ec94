// The one place where start-up installs what the lower libraries ask of the
// higher ones (drive map, image codecs and picture hooks, project services,
// image memos, GDI+ image files and background images of layers). Runs once
// the settings target is set and before any document loads; calling it again
// changes nothing.
#pragma once

void ServerInstallStartupHooks();
