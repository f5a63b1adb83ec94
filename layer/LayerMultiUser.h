// The multi-user save state of a shared layer: the multi-user flag (the
// layer saves by merging into its shared file), the shared flag (element
// order must not change), change tracking with what was recorded when it
// started, and the layer-server block (host, port, layer name) kept as it
// was read.
#pragma once

#include <cstdint>
#include <string>

// What change tracking records when it starts: element counts (nodes, arcs,
// points, polygons), the four union counts, the start time (seconds since
// 1970) and the performance-counter value.
struct LayerTrackingStart {
  int32_t counts[4] = {};
  int32_t unionCounts[4] = {};
  int64_t startTime = 0;
  int64_t counter = 0;
};

// The layer-server block of the image; no connection is made from it.
struct LayerServerLink {
  std::u16string host;
  std::u16string layer;
  int port = 1020;
  int value = 0;
  // The server's change serial of the layer as this client last saw it.
  int serial = 0;
};

class LayerMultiUser {
public:
  int MultiUserFlag() const { return m_multiUser; }
  void SetMultiUserFlag(int flag) { m_multiUser = flag; }
  int SharedFlag() const { return m_shared; }
  void SetSharedFlag(int flag) { m_shared = flag; }
  int IsTracking() const { return m_tracking; }
  void SetTracking(int on) { m_tracking = on ? 1 : 0; }

  const LayerTrackingStart& TrackingStart() const { return m_start; }
  void SetTrackingStart(const LayerTrackingStart& start) { m_start = start; }
  // A tracking block read from an image: its marks and whether tracking is on.
  void SetTrackingBlock(const LayerTrackingStart& start, int on) {
    m_start = start;
    m_tracking = on ? 1 : 0;
  }

  const LayerServerLink& Server() const { return m_server; }
  LayerServerLink& Server() { return m_server; }

private:
  int m_multiUser = 0;
  int m_shared = 0;
  int m_tracking = 0;
  LayerTrackingStart m_start;
  LayerServerLink m_server;
};
