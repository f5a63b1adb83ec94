/*
 * Keeps a local layer in step with its copy on a layer server, one request and one reply at a
 * time. Loading fills the layer from the received image and stores the link: host, port, name,
 * value and serial. The calls on a bound layer build their request from that link and give 0 or
 * null when there is none. Item edits expect the element to be locked on the server first, and an
 * accepted edit raises the local serial by one to match the server's. The hooks at the end offer
 * loading, saving, releasing and reloading as function pointers.
 */
#include "net/layerserver/LayerServerClient.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "net/layerserver/SockPacket.h"
#include "util/HxMemFile.h"

namespace {

// Deleter for the block from PackRecord, which is given back with free and not with delete.
struct FreeBlock {
  void operator()(void* p) const { std::free(p); }
};

// A request naming the bound layer.
SockPacketPtr LayerRequest(const KvtLayer& layer, int command) {
  // The layer is named by text and not by number, because numbers shift when the host removes a
  // slot.
  SockPacketPtr p = BuildReplyPacket(nullptr, layer.GetServerLink().layer.c_str(), kSockSlotName);
  if (p) SetPacketCommand(p.get(), command);
  return p;
}

// Sends to the layer's server; the reply, null when the exchange failed.
SockPacketPtr Exchange(const KvtLayer& layer, const SockPacketPtr& request) {
  SockPacketPtr reply;
  if (!request) return reply;
  const LayerServerLink& link = layer.GetServerLink();
  // The return code is not used; callers test the reply for null instead.
  SendRequestPacket(link.host.c_str(), link.port, request.get(), reply);
  return reply;
}

int ItemResult(const SockPacketPtr& reply) {
  if (!reply) return 0;
  const int r = GetPacketInt(reply.get(), kSockResult);
  // The server's 2 becomes -1, which callers read as a refusal: already locked for a lock request,
  // not locked for the others. A failed exchange and an unset result both give 0.
  return r == 1 ? 1 : r == 2 ? -1 : 0;
}

// Attaches the element's record, vertices and packed row. false when the
// row exists but cannot be packed.
bool AttachElement(KvtLayer& layer, int kind, int id, SockPacketPtr& p) {
  // An element that is missing or cannot travel still returns true. The request then goes out
  // without payloads, and the server decides what to do with it.
  int arcId = 0;
  int rowKind = kind;
  if (kind == KIND_ARC) {
    arcId = layer.GetArc(id) ? id : 0;
    if (!arcId) return true;
  } else if (kind == KIND_POL) {
    const _POL* pol = layer.GetPol(id);
    // Only a polygon with exactly one boundary arc travels with payloads.
    if (!pol || pol->nPBA != 1 || !pol->PBA) return true;
    arcId = std::abs(pol->PBA[0]);
    if (!layer.GetArc(arcId)) return true;
    SetPacketInt(p.get(), kSockPolygonMark, 1);
    SetPacketInt(p.get(), kSockPolygonArc, arcId);
  } else if (kind == KIND_PNT) {
    const _PNT* pnt = layer.GetPnt(id);
    if (!pnt) return true;
    // Adding a payload consumes the packet and returns the one to use from then on, which is why p
    // is taken by reference and assigned again each time.
    p = AddPacketPayload(std::move(p), pnt, sizeof(_PNT), kSockSlotRecord);
  } else {
    return true;
  }
  if (arcId) {
    // For a polygon, the record and vertices are those of its boundary arc, while the row below is
    // the polygon's own. An arc of 5 vertices sends 120 bytes, the exact size the server checks
    // against nAP.
    const _ARC* arc = layer.GetArc(arcId);
    p = AddPacketPayload(std::move(p), arc, sizeof(_ARC), kSockSlotRecord);
    p = AddPacketPayload(std::move(p), arc->AP, static_cast<int64_t>(arc->nAP) * 24, kSockSlotVertices);
  }
  KvtDb* db = layer.GetDb(rowKind);
  if (db && db->GetFieldCount() > 0) {
    std::unique_ptr<void, FreeBlock> row(db->PackRecord(id, nullptr));
    if (!row) return db->IsRowValid(id) != 0;  // a row of empty values travels without payload
    int32_t total = 0;
    // The packed row states its own total length in its second int, at bytes 4 to 7.
    std::memcpy(&total, static_cast<const uint8_t*>(row.get()) + 4, 4);
    p = AddPacketPayload(std::move(p), row.get(), total, kSockSlotRow);
  }
  return true;
}

int HookLoad(KvtLayer& layer) {
  // Copied by value on purpose: LayerServerLoad takes the host and name by reference and rewrites
  // the layer's link, so references into that link would change under it.
  const LayerServerLink link = layer.GetServerLink();
  return LayerServerLoad(layer, link.host, link.port, link.layer, link.value);
}

int HookCommit(KvtLayer& layer, int flags) { return LayerServerSave(layer, flags) != 0 ? 1 : 0; }

void HookRelease(KvtLayer& layer) { LayerServerRelease(layer); }

KvtLayer* HookReload(KvtLayer& layer, int value, int onlyWhenNewer) {
  return onlyWhenNewer ? LayerServerRefresh(layer, value) : LayerServerReload(layer, value);
}

}  // namespace

int LayerServerLoad(KvtLayer& layer, const std::u16string& host, int port, const std::u16string& name, int value) {
  SockPacketPtr request = BuildReplyPacket(nullptr, name.c_str(), kSockSlotName);
  SetPacketCommand(request.get(), kSockGetLayerData);
  SetPacketInt(request.get(), kSockKind, value);
  SockPacketPtr reply;
  if (SendRequestPacket(host.c_str(), port, request.get(), reply) != 0) return 0;
  const uint8_t* image = nullptr;
  int32_t length = 0;
  // A server that knows the name but could not load the layer still replies, only without an
  // image, so an exchange that succeeded is not enough.
  if (!GetPacketPayload(reply.get(), kSockSlotName, &image, &length) || length <= 0) return 0;
  HxMemFile file(const_cast<BYTE*>(image), static_cast<unsigned>(length), 0, FALSE);
  if (!layer.ReadBinary(&file, nullptr, nullptr)) return 0;
  // The link is stored only once the image has been read, so a failed load does not bind the layer
  // to the new server. The serial from the reply is the baseline for LayerServerIsNewer.
  layer.SetServerLink(host, port, name);
  layer.GetServerLinkForUpdate().value = value;
  layer.GetServerLinkForUpdate().serial = GetPacketInt(reply.get(), kSockId);
  layer.SetPathName(u"");
  layer.SetChangeLog(0);
  return 1;
}

std::unique_ptr<KvtLayer> LayerServerCreate(const std::u16string& host, int port, const std::u16string& name,
                                            int value) {
  auto layer = std::make_unique<KvtLayer>();
  if (!LayerServerLoad(*layer, host, port, name, value)) {
    layer->SetServerLink(u"", 1020, u"");  // nothing to release on the server
    return nullptr;
  }
  return layer;
}

KvtLayer* LayerServerReload(KvtLayer& layer, int value) {
  // On success the layer passed in is destroyed, so the caller must go on with the returned
  // pointer. On null it has not been destroyed here.
  KvtMgr* project = layer.GetMgr();
  if (!project || !layer.IsServerBound()) return nullptr;
  const LayerServerLink link = layer.GetServerLink();
  // The new copy is fetched before the project is touched, so a server that does not answer leaves
  // the old layer in place.
  std::unique_ptr<KvtLayer> fresh = LayerServerCreate(link.host, link.port, link.layer, value);
  if (!fresh) return nullptr;
  KvtLayerServices& services = KvtLayerGetServices();
  const int oldId = layer.GetId();
  const KvtLayer* base = services.GetProjectBaseLayer(project);
  // Noted before the swap, as the old layer's address means nothing once it is gone.
  const bool wasBase = base == &layer;
  // The new layer stays owned by the unique_ptr until the project has accepted it, so a refusal
  // here frees it again.
  if (!services.ReplaceLayerInProject(project, oldId, fresh.get(), 0)) return nullptr;
  KvtLayer* replacement = fresh.release();
  // The old layer leaves its server (its destructor sends ABANDON), so the
  // server's user count stays balanced; its ID goes to the new one.
  std::unique_ptr<KvtLayer>(&layer).reset();
  replacement->SetId(oldId);
  services.SetProjectBaseLayer(project, wasBase ? oldId : 0);
  return replacement;
}

KvtLayer* LayerServerRefresh(KvtLayer& layer, int value) {
  return LayerServerIsNewer(layer) ? LayerServerReload(layer, value) : nullptr;
}

int LayerServerIsNewer(KvtLayer& layer) {
  if (!layer.IsServerBound()) return 0;
  SockPacketPtr reply = Exchange(layer, LayerRequest(layer, kSockGetLayerInfo));
  if (!reply) return 0;
  // With 4 stored here and 6 on the server the answer is 1. Equal serials and a failed exchange
  // both give 0.
  return layer.GetServerLink().serial < GetPacketInt(reply.get(), kSockId) ? 1 : 0;
}

int LayerServerSave(KvtLayer& layer, int flags) {
  if (!layer.IsServerBound()) return 0;
  SockPacketPtr request = LayerRequest(layer, kSockSave);
  SetPacketInt(request.get(), kSockKind, flags);
  SockPacketPtr reply = Exchange(layer, request);
  if (!reply) return 0;
  const int result = GetPacketInt(reply.get(), kSockResult);
  // The modified mark is cleared only after the server confirms, so a failed save can be tried
  // again.
  if (result) {
    layer.SetModified(FALSE);
    layer.SetSaveTime(KvtBase::NowAsOleDate());
  }
  return result;
}

int LayerServerRelease(KvtLayer& layer) {
  if (!layer.IsServerBound()) return 0;
  // Each call takes one user off the server's count, and the link is not cleared here, so it
  // should be sent once per load.
  SockPacketPtr reply = Exchange(layer, LayerRequest(layer, kSockAbandon));
  return reply ? GetPacketInt(reply.get(), kSockResult) : 0;
}

// Returns 1 when the lock was obtained, -1 when the element was already locked and 0 when it could
// not be locked or no answer came. Get 1 here before updating or deleting the element.
int LayerServerLockItem(KvtLayer& layer, int kind, int id) {
  if (!layer.IsServerBound()) return 0;
  SockPacketPtr request = LayerRequest(layer, kSockLockItem);
  SetPacketInt(request.get(), kSockKind, kind);
  SetPacketInt(request.get(), kSockId, id);
  return ItemResult(Exchange(layer, request));
}

int LayerServerUnlockItem(KvtLayer& layer, int kind, int id) {
  if (!layer.IsServerBound()) return 0;
  SockPacketPtr request = LayerRequest(layer, kSockUnlockItem);
  SetPacketInt(request.get(), kSockKind, kind);
  SetPacketInt(request.get(), kSockId, id);
  return ItemResult(Exchange(layer, request));
}

int LayerServerUpdateItem(KvtLayer& layer, int kind, int id, int mode, double dx, double dy) {
  if (!layer.IsServerBound()) return 0;
  SockPacketPtr request = LayerRequest(layer, kSockUpdateItem);
  SetPacketInt(request.get(), kSockKind, kind);
  SetPacketInt(request.get(), kSockId, id);
  AttachElement(layer, kind, id, request);
  // For an arc, mode 1 makes the server shift its own copy by dx and dy, and other modes make it
  // take the vertices sent. Points and polygons ignore these three values.
  SetPacketInt(request.get(), kSockMode, mode);
  SetPacketDouble(request.get(), kSockDx, dx);
  SetPacketDouble(request.get(), kSockDy, dy);
  const int result = ItemResult(Exchange(layer, request));
  // The server has raised its serial for this edit. Following it here, say from 7 to 8, keeps the
  // client's own change from looking like somebody else's.
  if (result == 1) ++layer.GetServerLinkForUpdate().serial;
  return result;
}

int LayerServerAddItem(KvtLayer& layer, int kind, int id) {
  if (!layer.IsServerBound()) return 0;
  SockPacketPtr request = LayerRequest(layer, kSockAddItem);
  SetPacketInt(request.get(), kSockKind, kind);
  SetPacketInt(request.get(), kSockId, id);
  // A row that cannot be packed stops the addition before anything is sent.
  if (!AttachElement(layer, kind, id, request)) return 0;
  SockPacketPtr reply = Exchange(layer, request);
  const int result = ItemResult(reply);
  if (result != 1) return result;
  // Both sides must know the element by the same id. If the local one is 12 and the server made
  // 15, or made nothing and sent 0, the answer is 2. The local serial stays behind, so an element
  // added under another id makes the layer count as newer on the server.
  if (GetPacketInt(reply.get(), kSockKind) != id) return 2;
  ++layer.GetServerLinkForUpdate().serial;
  return 1;
}

int LayerServerDeleteItem(KvtLayer& layer, int kind, int id) {
  if (!layer.IsServerBound()) return 0;
  SockPacketPtr request = LayerRequest(layer, kSockDelItem);
  SetPacketInt(request.get(), kSockKind, kind);
  SetPacketInt(request.get(), kSockId, id);
  const int result = ItemResult(Exchange(layer, request));
  if (result == 1) ++layer.GetServerLinkForUpdate().serial;
  return result;
}

int ListServerLayers(const std::u16string& host, int port, std::vector<std::u16string>& names) {
  SockPacket request;
  InitSockPacket(&request);
  SetPacketCommand(&request, kSockGetInfo);
  SockPacketPtr reply;
  if (SendRequestPacket(host.c_str(), port, &request, reply) != 0) return 0;
  std::u16string text;
  const int count = GetPacketInt(reply.get(), kSockId);
  if (count <= 0 || !GetPacketText(reply.get(), kSockSlotName, text)) return 0;
  size_t pos = 0;
  // For a and b joined by a tab, the first pass takes units 0 to 1 and the second skips the tab
  // and starts at 2. The last name has no tab after it, so its end is the text size. Names are
  // appended and the vector's whole size is held against count, so it should be passed in empty.
  while (static_cast<int>(names.size()) < count && pos < text.size()) {
    pos = text.find_first_not_of(u'\t', pos);
    if (pos == std::u16string::npos) break;
    const size_t end = std::min(text.find(u'\t', pos), text.size());
    names.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return static_cast<int>(names.size());
}

const KvtLayerServerHooks& LayerServerClientHooks() {
  // Built once on the first call, so the reference stays valid for the rest of the program. The
  // pointers must stand in the order of the struct's fields.
  static const KvtLayerServerHooks hooks{&HookLoad, &HookCommit, &HookRelease, &HookReload};
  return hooks;
}
