// The layer server: a binary-mode socket server that shares a list of named
// vector layers. Each connection carries one SockPacket request and gets at
// most one reply. A layer is loaded from its file on the first GETLAYERDATA,
// edited element by element under element locks (bit kSockItemLock of the
// element's flags), saved on request and unloaded, unsaved, when the last
// client abandons it.
//
// The host hears of requests and changes through sinks: a log line per
// request and a notice whenever the layers change. Sink calls are queued and
// made by one dispatcher thread, so a slow host never holds up a client.
// There is no authentication: the server listens on loopback by default and
// the peer filter of CGenericServer holds.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/layerserver/SockPacket.h"
#include "net/sockserver/CGenericServer.h"
#include "net/sockserver/PostedCalls.h"

class KvtLayer;

using LayerServerLogSink = std::function<void(const std::u16string& line)>;
using LayerServerNotifySink = std::function<void()>;

// One shared layer.
struct LayerSlot {
  std::unique_ptr<KvtLayer> layer;  // null while not loaded
  int serial = 0;                   // +1 for every item update, addition and deletion
  int users = 0;                    // +1 per GETLAYERDATA, -1 per ABANDON
  std::u16string name;
  std::u16string path;

  LayerSlot();
  LayerSlot(LayerSlot&&) noexcept;
  LayerSlot& operator=(LayerSlot&&) noexcept;
  ~LayerSlot();
};

class KvtSockServer : public CGenericServer {
public:
  KvtSockServer();
  ~KvtSockServer() override;

  int Start(int port, int clientTimeoutMs) { return Run(port, clientTimeoutMs); }
  void AddLayer(const std::u16string& name, const std::u16string& path);
  void RemoveLayer(int index);
  int SaveLayer(int index);
  int GetLayerCount();
  int GetLayerName(int index, std::u16string& out);
  int GetLayerPath(int index, std::u16string& out);
  int GetLayerSerial(int index);
  int GetLayerUsers(int index);

  void SetLogSink(LayerServerLogSink sink);
  void AddNotifySink(LayerServerNotifySink sink);
  // Waits until every queued sink call has been made.
  void FlushSinks();

  // 1 when nothing was received, when the first int is not 656 or when the
  // total size equals the bytes received; 0 while more is to come;
  // kRequestRefused for a total size below 656 or above the cap.
  int IsPacketComplete(const ServerBuffer& request);
  int HandleBinary(const ServerBuffer& request, ServerBuffer& reply, int& keepAlive,
                   const std::string& address) override;
  // 1 with the reply in `reply`, 0 to close without one. The packet has passed IsSockPacket.
  int HandlePacket(const SockPacket* packet, ServerBuffer& reply, const std::string& address);

protected:
  int IsBinaryComplete(const ServerBuffer& request) override { return IsPacketComplete(request); }

private:
  LayerSlot* FindLayerSlot(const SockPacket* packet);
  void LogRequest(const SockPacket* packet, const std::u16string& message);
  void NotifyWindows();

  // The steps of HandlePacket, under the list's lock: the reply to GETINFO
  // (the slot names), and to a request on one slot (notify: the windows are
  // told of a change). Each request's step logs it and fills the plain reply
  // `out`; those that answer true changed the slot.
  SockPacketPtr SlotNamesReply(const SockPacket* packet);
  SockPacketPtr SlotReply(const SockPacket* packet, bool& notify);
  void LayerInfoReply(const SockPacket* packet, LayerSlot* slot, SockPacketPtr& out);
  // The slot's layer, loaded from its file by the first request that needs
  // it (`what` names the request in the log line); null when it does not load.
  KvtLayer* LoadedLayer(const SockPacket* packet, LayerSlot& slot, const char16_t* what);
  bool LayerDataReply(const SockPacket* packet, LayerSlot& slot, SockPacketPtr& out);
  bool ItemReply(const SockPacket* packet, LayerSlot& slot, SockPacket* out);
  void SaveReply(const SockPacket* packet, LayerSlot& slot, SockPacket* out);
  bool AbandonReply(const SockPacket* packet, LayerSlot& slot, SockPacket* out);

  // Item requests on a loaded slot; the reply's int 16 (and ints 24, 28).
  int UpdateItem(LayerSlot& slot, const SockPacket* packet);
  void AddItem(LayerSlot& slot, const SockPacket* packet, SockPacket* reply);
  int DeleteItem(LayerSlot& slot, int kind, int id);

  std::mutex m_lock;  // the list and every loaded layer
  std::vector<LayerSlot> m_slots;

  std::mutex m_sinkLock;
  LayerServerLogSink m_logSink;
  std::vector<LayerServerNotifySink> m_notifySinks;
  PostedCalls m_posted;  // last: its thread ends before the sinks go
};
