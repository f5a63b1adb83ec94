// The one place where start-up assembles what the lower libraries ask of the
// higher ones: the service record (util/EngineServices.h) with the project's
// services and the painter's, and the drive map, image codecs and picture
// hooks, image memos, GDI+ image files and background images of layers. Runs
// once the settings target is set and before any document loads; calling it
// again changes nothing.
#pragma once

struct EngineServices;

// The services of the server's libraries on `services`.
void ServerProvideServices(EngineServices& services);

void ServerInstallStartupHooks();
