// The multi-user save state of a shared layer: the multi-user flag (the
// layer saves by merging into its shared file), the shared flag (element
// order must not change), change tracking with what was recorded when it
// started, and the layer-server block (host, port, layer name) kept as it
// was read.
#pragma once

#include <cstdint>
#include <memory>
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

// A layer that is not shared holds none of it: the state is made by the
// first write of a value other than the default.
class LayerMultiUser {
public:
  LayerMultiUser() = default;
  LayerMultiUser(const LayerMultiUser& other) { *this = other; }
  LayerMultiUser& operator=(const LayerMultiUser& other) {
    if (this != &other) m_state = other.m_state ? std::make_unique<State>(*other.m_state) : nullptr;
    return *this;
  }

  int MultiUserFlag() const { return Get().multiUser; }
  void SetMultiUserFlag(int flag) {
    if (flag != MultiUserFlag()) Edit().multiUser = flag;
  }
  int SharedFlag() const { return Get().shared; }
  void SetSharedFlag(int flag) {
    if (flag != SharedFlag()) Edit().shared = flag;
  }
  int IsTracking() const { return Get().tracking; }
  void SetTracking(int on) {
    if ((on ? 1 : 0) != IsTracking()) Edit().tracking = on ? 1 : 0;
  }

  const LayerTrackingStart& TrackingStart() const { return Get().start; }
  void SetTrackingStart(const LayerTrackingStart& start) { Edit().start = start; }
  // A tracking block read from an image: its marks and whether tracking is on.
  void SetTrackingBlock(const LayerTrackingStart& start, int on) {
    State& state = Edit();
    state.start = start;
    state.tracking = on ? 1 : 0;
  }

  const LayerServerLink& Server() const { return Get().server; }
  // The block to write into.
  LayerServerLink& Server() { return Edit().server; }

private:
  struct State {
    int multiUser = 0;
    int shared = 0;
    int tracking = 0;
    LayerTrackingStart start;
    LayerServerLink server;
  };
  const State& Get() const {
    static const State none;
    return m_state ? *m_state : none;
  }
  State& Edit() {
    if (!m_state) m_state = std::make_unique<State>();
    return *m_state;
  }

  std::unique_ptr<State> m_state;
};
