// What the vector-layer slots of the wide-area background ask of their
// project (its path and password, its network data source) and the default
// layer loader, and the project layers that catalogue levels follow,
// installed with the project's services.
#pragma once

void KvtMgrInstallSlotHooks();
