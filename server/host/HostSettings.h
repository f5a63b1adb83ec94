// The limits of the page host; each one is a command-line setting of kvtsv.
#pragma once

#include <cstddef>

struct HostSettings {
  size_t heapLimit = 256u << 20;     // bytes one page's script heap may hold
  size_t maxAnswer = 256u << 20;     // bytes one page's answer may hold; more: 500
  size_t maxRequestLine = 8192;      // longer request line (with the empty lines before it): 414
  size_t maxHeaderBytes = 16384;     // all header lines together; more: 431
  size_t maxHeaderCount = 100;       // more header lines: 431
  size_t maxBody = 1u << 20;         // larger body: 413
  size_t maxPageBytes = 4u << 20;    // largest page file the host loads
  int maxThreads = 16;               // pages run at once
  int maxRunningPerClient = 0;       // pages of one address run at once; 0: half the page threads (at least 1)
  int maxQueued = 256;               // whole requests waiting for a page thread; more: 503
  int maxConnections = 1024;         // connections held at once; more: 503
  int maxPerClient = 128;            // connections held at once from one address; more: 503
  int listenBacklog = 0;             // the kernel's queue of new connections; 0: the system's somaxconn
  int ioTimeoutMs = 10000;           // a whole request must arrive (and its answer leave) within this
  int pageTimeoutMs = 30000;         // a page running longer is ended: 500
  int stopGraceMs = 10000;           // after a stop, running pages get this long before they are ended
  int idleReleaseMs = 1000;          // no page running or waiting this long: kept memory goes back (0: never)
  bool dropAbandoned = true;         // a waiting request whose client reset its connection is dropped unrun
  bool stopAbandoned = true;         // a running page whose client reset its connection is stopped
};
