// The start-up of the tests' one global environment (EngineTestEnvironment.cpp).
#pragma once

struct EngineServices;

// A higher library's part of start-up: it sets that library's members of the
// record and registers its defaults, after the environment has set the
// project's and the painter's. Added by a static initializer of the test
// program (before main), run once before the first test.
using EngineTestStartup = void (*)(EngineServices& services);
// Adds `startup`; answers how many there are.
int EngineTestAddStartup(EngineTestStartup startup);
