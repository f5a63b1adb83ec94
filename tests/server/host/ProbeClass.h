// A small automation class that the host tests register as "KvtTest.Probe":
// a property, a read-only property, methods that take and give numbers,
// text, bytes and objects, one that fails with a message, one whose memory
// runs out (std::bad_alloc), one that fetches a URL on the road to outside
// resources, ones that answer late or with a large block, and the page
// context's response written from OnStartPage on.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "platform/com/OleDispatch.h"

struct ProbeCounts {
  std::atomic<int> live{0};     // objects not finally released
  std::atomic<int> started{0};  // OnStartPage calls
  std::atomic<int> ended{0};    // OnEndPage calls
  std::mutex lock;
  std::string fetchError;       // the text of the last failed Fetch
};

ProbeCounts& Probes();
// Registers the class under "KvtTest.Probe".
void RegisterProbeClass();
