// Block fields are packed: a test reads them by value (V(f.Field)) before a
// test macro takes a reference.
#pragma once

inline double V(double x) { return x; }
