// Session keys of the automation objects: one process-wide serial number,
// shared by every class, so that two live objects never share a key (an
// object's address cut to 32 bits could). 0 is never handed out.
#pragma once

#include <cstdint>

uint32_t ServerNextSessionSerial();
