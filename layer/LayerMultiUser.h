// The multi-user save state of a shared layer: the flag and mode stored with
// the layer, the open transaction and what was recorded when it opened, and
// the layer-server block (host, port, layer name) kept as it was read.
#pragma once

#include <cstdint>
#include <string>

// What the shared-layer code records when a transaction opens: element
// counts (nodes, arcs, points, polygons), the four union counts, the start
// time (seconds since 1970) and the performance-counter value.
struct LayerTransactionStart {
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
  void Set(int flag, int mode, int transaction) {
    m_flag = flag;
    m_mode = mode;
    m_transaction = transaction;
  }
  int Flag() const { return m_flag; }
  int Mode() const { return m_mode; }
  void SetFlagAndMode(int flag, int mode) {
    m_flag = flag;
    m_mode = mode;
  }
  int IsTransactionOpen() const { return m_transaction; }
  // Packing renumbers elements other users refer to: refused while any is set.
  bool IsShared() const { return m_flag || m_mode || m_transaction; }

  const LayerTransactionStart& TransactionStart() const { return m_start; }
  void SetTransactionStart(const LayerTransactionStart& start) { m_start = start; }
  // A transaction block read from an image: its start and whether it is open.
  void SetTransaction(const LayerTransactionStart& start, int open) {
    m_start = start;
    m_transaction = open;
  }

  const LayerServerLink& Server() const { return m_server; }
  LayerServerLink& Server() { return m_server; }

private:
  int m_flag = 0;
  int m_mode = 0;
  int m_transaction = 0;
  LayerTransactionStart m_start;
  LayerServerLink m_server;
};
