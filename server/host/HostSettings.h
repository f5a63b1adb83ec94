// The limits of the page host; each one is a command-line setting of kvtsv.
#pragma once

#include <cstddef>

struct HostSettings {
  size_t heapLimit = 256u << 20;     // bytes one page's script heap may hold
  size_t maxRequestLine = 8192;      // longer request line: 414
  size_t maxHeaderBytes = 16384;     // all header lines together; more: 431
  size_t maxBody = 1u << 20;         // larger body: 413
  size_t maxPageBytes = 4u << 20;    // largest page file the host loads
  int maxThreads = 16;               // requests served at once
  int ioTimeoutMs = 10000;           // a request must arrive (and its answer leave) within this
};
