// What the wide-area documents ask of their project (the vector-layer slots:
// its path and password, its network data source, and no layer loader, so
// that the slots read their files themselves; the image catalogue: the
// project layers that catalogue levels follow), for the service record
// (EngineServices::WideSlots).
#pragma once

struct WvecProjectHooks;

// They live as long as the process.
const WvecProjectHooks& KvtMgrSlotHooks();
