// The one place where start-up assembles what the lower libraries ask of the
// higher ones: the service record (util/EngineServices.h) with the project's
// services, those of the libraries below it and the painter's; beside it the
// drive map and the TIFF decoder of the codec library (the project's
// services also set the GDI+ image-file loader, whose platform layer sits
// below the record). Runs
// once the settings target is set and before any document loads; calling it
// again changes nothing.
#pragma once

struct EngineServices;

// The services of the server's libraries on `services`.
void ServerProvideServices(EngineServices& services);
// The part of it that the server's own libraries serve: the quick-shape sets
// of the project cache on `services`, and the drawer of the wide-area vector
// slots in the painter's defaults. The server test programs' start-up runs it
// on the tests' record.
void ServerProvideOwnServices(EngineServices& services);

void ServerInstallStartupHooks();
