/*
 * Serves requests on a list of shared layers: the received bytes are measured, checked, copied
 * into one aligned block and routed by command to a step that fills a single reply packet. The
 * slot list and the loaded layers are used under m_lock by the network path and the host calls
 * alike, while the sinks have a lock of their own and are called from a queue. Updates and
 * deletions need the element's lock flag to be set first. Each accepted item change raises the
 * slot's serial, which clients compare with the one they hold.
 */
#include "net/layerserver/KvtSockServer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "util/HxFormat.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"

namespace {

// The record sizes are minimums, so a longer record passes and only the fields picked by offsetof
// are read from it. The vertex size is exact: three doubles of 8 bytes.
constexpr int kArcRecordBytes = 96;
constexpr int kPntRecordBytes = 36;
constexpr int kVertexBytes = 24;

bool IsItemKind(int kind) { return kind == KIND_ARC || kind == KIND_POL || kind == KIND_PNT; }

int32_t Now() { return static_cast<int32_t>(std::time(nullptr)); }

// A fixed name field of the header as text (at most 127 units).
std::u16string NameField(const char16_t* field) {
  // The scan is bounded because a field that fills all its units has no terminator. With 128 units
  // and no zero, n ends at 128 and the text is cut to 127.
  size_t n = 0;
  while (n < kSockNameUnits && field[n]) ++n;
  return std::u16string(field, std::min<size_t>(n, kSockNameUnits - 1));
}

SockPacketPtr PlainReply() { return BuildReplyPacket(nullptr, nullptr, 0); }

// Whether the element of a loaded layer is locked, as changing it asks;
// the reply's result 2 when the layer is loaded and the element is not.
bool Locked(KvtLayer* layer, int kind, int id, SockPacket* out) {
  // A null layer returns before the reply is touched, so a layer that failed to load does not get
  // the result 2 that an unlocked element gets.
  if (!layer) return false;
  if (layer->TestElementFlags(kind, id, kSockItemLock)) return true;
  SetPacketInt(out, kSockResult, 2);
  return false;
}

// The packet's own totalSize decides how many bytes go out, so it has to cover the header and
// every payload appended to it.
void PutReply(const SockPacketPtr& packet, ServerBuffer& reply) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(packet.get());
  reply.assign(bytes, bytes + packet->totalSize);
}

// The vertex payload of an item request, checked against the record's
// count: exactly count x 24 bytes of at least two vertices, else none.
struct ArcPayload {
  // After a successful read, count equals vertices.size(), and ReplaceArcVertices relies on that
  // when it copies.
  int count = 0;
  std::vector<_FPOINT> vertices;
};

bool ReadArcPayload(const SockPacket* packet, ArcPayload& out, std::u16string& why) {
  const uint8_t* record = nullptr;
  const uint8_t* vertices = nullptr;
  int32_t recordBytes = 0, vertexBytes = 0;
  // The length test has to come before the copy from the nAP offset below, which would otherwise
  // read past a short record.
  if (!GetPacketPayload(packet, kSockSlotRecord, &record, &recordBytes) || recordBytes < kArcRecordBytes) {
    why = u"no arc record";
    return false;
  }
  int32_t count = 0;
  // The client sends its _ARC struct as raw bytes, so both ends must agree on the layout. Only nAP
  // is taken from it: the AP pointer inside is an address in the sender's process. memcpy is used
  // because a payload need not be aligned.
  std::memcpy(&count, record + offsetof(_ARC, nAP), 4);
  if (!GetPacketPayload(packet, kSockSlotVertices, &vertices, &vertexBytes)) {
    why = u"no vertices";
    return false;
  }
  // The product is formed in 64 bits. Three vertices need exactly 72 bytes, whereas a count of
  // 178956971 would wrap to 8 in 32 bits and match an 8-byte payload.
  if (count < 2 || static_cast<int64_t>(count) * kVertexBytes != vertexBytes) {
    why = u"vertex count does not match the vertices sent";
    return false;
  }
  out.count = count;
  // Sized only after the check above, so the allocation is bounded by the bytes really received
  // and not by a number in the record.
  out.vertices.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    double xyz[3];
    std::memcpy(xyz, vertices + static_cast<size_t>(i) * kVertexBytes, sizeof xyz);
    out.vertices[static_cast<size_t>(i)] = _FPOINT(xyz[0], xyz[1], xyz[2]);
  }
  return true;
}

// The row payload unpacked into the element's row of the kind's table.
void UnpackRow(KvtLayer& layer, int kind, int id, const SockPacket* packet) {
  const uint8_t* block = nullptr;
  int32_t length = 0;
  KvtDb* db = layer.GetDb(kind);
  // The row is optional: when the kind has no table or the packet has no row payload, the
  // element's row stays as it was.
  if (!db || !GetPacketPayload(packet, kSockSlotRow, &block, &length)) return;
  db->UnpackRecord(id, block, length);
}

// Gives the arc the received vertices (its list grown when needed), stamps
// it and updates its bounds.
void ReplaceArcVertices(KvtLayer& layer, _ARC* arc, const ArcPayload& p) {
  // A shorter or equal list reuses the block. Growing from 4 to 6 vertices asks for 144 bytes in
  // place of 96, and nAP must still hold the old count at that moment because the old size is
  // computed from it.
  if (p.count > arc->nAP) {
    void* grown = layer.ReallocMem(arc->AP, arc->nAP * kVertexBytes, p.count * kVertexBytes);
    if (!grown) return;
    arc->AP = static_cast<_FPOINT*>(grown);
  }
  arc->nAP = p.count;
  std::copy(p.vertices.begin(), p.vertices.end(), arc->AP);
  arc->TM = Now();
  // The bounds come last, since they follow from the vertices and the count just stored.
  layer.UpdateArcBounds(arc);
}

}  // namespace

// These members are defined here because the header only declares KvtLayer, and the unique_ptr
// needs the complete type wherever it may delete a layer.
LayerSlot::LayerSlot() = default;
LayerSlot::LayerSlot(LayerSlot&&) noexcept = default;
LayerSlot& LayerSlot::operator=(LayerSlot&&) noexcept = default;
LayerSlot::~LayerSlot() = default;

KvtSockServer::KvtSockServer() { SetBinaryMode(1); }

KvtSockServer::~KvtSockServer() {
  // Shutdown is called here and not left to the base destructor, because by then the overrides and
  // members that a running request uses would be gone. The flush follows it, so that lines posted
  // by the last requests are still delivered.
  Shutdown();
  m_posted.Flush();
}

// ---- host side ----------------------------------------------------------------

void KvtSockServer::AddLayer(const std::u16string& name, const std::u16string& path) {
  // The file is not opened here; the slot stays empty until a request needs the layer. Names are
  // not checked for duplicates, and FindLayerSlot settles which one wins.
  std::lock_guard<std::mutex> guard(m_lock);
  LayerSlot slot;
  slot.name = name;
  slot.path = path;
  m_slots.push_back(std::move(slot));
}

void KvtSockServer::RemoveLayer(int index) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (index < 0 || index >= static_cast<int>(m_slots.size())) return;
  // Later slots move down by one, so the layer that clients addressed as number 3 becomes number
  // 2. A loaded layer is destroyed with its slot, whatever its user count and without a Save call
  // here.
  m_slots.erase(m_slots.begin() + index);
}

int KvtSockServer::SaveLayer(int index) {
  std::lock_guard<std::mutex> guard(m_lock);
  // Only a loaded layer can be saved. The write goes to the slot's path and happens even when
  // nothing was modified, unlike the client's SAVE.
  if (index < 0 || index >= static_cast<int>(m_slots.size()) || !m_slots[index].layer) return 0;
  return m_slots[index].layer->Save(m_slots[index].path) ? 1 : 0;
}

int KvtSockServer::GetLayerCount() {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(m_slots.size());
}

int KvtSockServer::GetLayerName(int index, std::u16string& out) {
  std::lock_guard<std::mutex> guard(m_lock);
  // Cleared first, so a bad index leaves an empty text and returns 0, just as an empty name does.
  out.clear();
  if (index >= 0 && index < static_cast<int>(m_slots.size())) out = m_slots[index].name;
  return out.empty() ? 0 : 1;
}

int KvtSockServer::GetLayerPath(int index, std::u16string& out) {
  std::lock_guard<std::mutex> guard(m_lock);
  out.clear();
  if (index >= 0 && index < static_cast<int>(m_slots.size())) out = m_slots[index].path;
  return out.empty() ? 0 : 1;
}

int KvtSockServer::GetLayerSerial(int index) {
  std::lock_guard<std::mutex> guard(m_lock);
  // An index out of range gives 0, the same value as a slot that has had no item change.
  return index >= 0 && index < static_cast<int>(m_slots.size()) ? m_slots[index].serial : 0;
}

int KvtSockServer::GetLayerUsers(int index) {
  std::lock_guard<std::mutex> guard(m_lock);
  return index >= 0 && index < static_cast<int>(m_slots.size()) ? m_slots[index].users : 0;
}

// ---- sinks ------------------------------------------------------------------------

void KvtSockServer::SetLogSink(LayerServerLogSink sink) {
  std::lock_guard<std::mutex> guard(m_sinkLock);
  m_logSink = std::move(sink);
}

void KvtSockServer::AddNotifySink(LayerServerNotifySink sink) {
  // An empty function is dropped here because calling it would throw. SetLogSink does accept one,
  // which turns logging off through the test in LogRequest.
  if (!sink) return;
  std::lock_guard<std::mutex> guard(m_sinkLock);
  m_notifySinks.push_back(std::move(sink));
}

void KvtSockServer::FlushSinks() { m_posted.Flush(); }

void KvtSockServer::LogRequest(const SockPacket* packet, const std::u16string& message) {
  // The sink is copied under its lock and called later from the queue. Most callers hold m_lock,
  // which is not recursive, so a sink that asked for GetLayerCount would deadlock if it were
  // called directly here. For the same reason this method must not take m_lock itself.
  LayerServerLogSink sink;
  {
    std::lock_guard<std::mutex> guard(m_sinkLock);
    if (!m_logSink) return;
    sink = m_logSink;
  }
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // tm_year counts from 1900 and tm_mon from 0, so the values 125 and 0 print as 2025/1.
  std::u16string line = HxFormat(u"%d/%d/%d %02d:%02d:%02d %s(%s) %s", local.tm_year + 1900, local.tm_mon + 1,
                                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                                 NameField(packet->computer).c_str(), NameField(packet->user).c_str(), message.c_str());
  m_posted.Post([sink = std::move(sink), line = std::move(line)] { sink(line); });
}

// The notice goes to every notify sink, the last added first.
void KvtSockServer::NotifyWindows() {
  std::vector<LayerServerNotifySink> sinks;
  {
    std::lock_guard<std::mutex> guard(m_sinkLock);
    sinks = m_notifySinks;
  }
  if (sinks.empty()) return;
  // One queued call carries a copy of the whole list, which keeps the order and means that a sink
  // added afterwards does not hear this notice.
  m_posted.Post([sinks = std::move(sinks)] {
    for (auto it = sinks.rbegin(); it != sinks.rend(); ++it) (*it)();
  });
}

// ---- network side -------------------------------------------------------------------

int KvtSockServer::IsPacketComplete(const ServerBuffer& request) {
  if (request.empty()) return 1;
  // Eight bytes hold the two ints needed to judge the rest: the header size and the total size.
  if (request.size() < 8) return 0;
  int32_t head[2];
  std::memcpy(head, request.data(), sizeof head);
  if (head[0] != kSockHeaderSize) return 1;  // refused by HandleBinary
  if (head[1] < kSockHeaderSize || head[1] > RequestCap()) return kRequestRefused;
  // Bytes beyond the declared total are refused, as a connection carries one request. For a total
  // of 800 within the cap, 700 bytes received give 0, 800 give 1 and 801 are refused.
  if (request.size() > static_cast<size_t>(head[1])) return kRequestRefused;
  return request.size() == static_cast<size_t>(head[1]) ? 1 : 0;
}

int KvtSockServer::HandleBinary(const ServerBuffer& request, ServerBuffer& reply, int& keepAlive,
                                const std::string& address) {
  keepAlive = 0;
  reply.clear();
  // This check has to stay ahead of the rest, because HandlePacket reads the header fields without
  // testing the size again.
  if (!IsSockPacket(request.data(), request.size())) return 0;
  // The received bytes are copied into a block of their own so that the
  // header may be read in place whatever the vector's alignment.
  SockPacketPtr packet(static_cast<SockPacket*>(std::malloc(request.size())));
  if (!packet) return 0;
  std::memcpy(packet.get(), request.data(), request.size());
  return HandlePacket(packet.get(), reply, address);
}

LayerSlot* KvtSockServer::FindLayerSlot(const SockPacket* packet) {
  // Layer numbers count from 1, so 2 picks m_slots[1]. A number that is negative or too large
  // gives null and does not fall back to the name; only 0 leads to the search by name. The pointer
  // returned points into the vector and holds only while m_lock is held.
  const int n = packet->layer;
  if (n != 0) return n > 0 && n <= static_cast<int>(m_slots.size()) ? &m_slots[static_cast<size_t>(n - 1)] : nullptr;
  std::u16string name;
  if (!GetPacketText(packet, kSockSlotName, name)) return nullptr;
  // Searched from the end, so of two slots with the same name the one added last is found.
  for (auto it = m_slots.rbegin(); it != m_slots.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

int KvtSockServer::HandlePacket(const SockPacket* packet, ServerBuffer& reply, const std::string& /*address*/) {
  const int command = packet->command;
  // This command needs no slot and is answered without m_lock, so it does not wait while another
  // request loads or saves a layer.
  if (command == kSockNop) {
    LogRequest(packet, u"NOP");
    PutReply(PlainReply(), reply);
    return 1;
  }
  // The range test relies on the command codes lying between these two constants. A code inside
  // the range with no case of its own gets the plain reply from SlotReply.
  if (command < kSockGetInfo || command > kSockAbandon) return 0;
  SockPacketPtr out;
  bool notify = false;
  {
    // The lock spans the whole step, including a load from file, so the slot pointer and the layer
    // stay valid throughout. The finished packet owns its bytes and can be copied out after the
    // lock is released.
    std::lock_guard<std::mutex> guard(m_lock);
    out = command == kSockGetInfo ? SlotNamesReply(packet) : SlotReply(packet, notify);
  }
  if (!out) return 0;
  PutReply(out, reply);
  if (notify) NotifyWindows();
  return 1;
}

SockPacketPtr KvtSockServer::SlotNamesReply(const SockPacket* packet) {
  std::u16string names;
  // Names are joined by tabs in slot order, so the position in the text gives the layer number:
  // for two slots a and b, the second name is layer 2, and kSockId carries the count 2.
  for (size_t i = 0; i < m_slots.size(); ++i) {
    if (i) names += u'\t';
    names += m_slots[i].name;
  }
  SockPacketPtr out = BuildReplyPacket(nullptr, names.c_str(), kSockSlotName);
  SetPacketInt(out.get(), kSockKind, 700);
  SetPacketInt(out.get(), kSockId, static_cast<int32_t>(m_slots.size()));
  LogRequest(packet, u"GETINFO");
  return out;
}

SockPacketPtr KvtSockServer::SlotReply(const SockPacket* packet, bool& notify) {
  LayerSlot* slot = FindLayerSlot(packet);
  // Made before the slot is looked at, so a request for an unknown layer is still answered, with
  // the plain reply.
  SockPacketPtr out = PlainReply();
  switch (packet->command) {
    case kSockGetLayerInfo:
      LayerInfoReply(packet, slot, out);
      break;
    case kSockGetLayerData:
      if (slot) notify = LayerDataReply(packet, *slot, out);
      break;
    case kSockGetItemStatus:
    case kSockLockItem:
    case kSockUnlockItem:
    case kSockUpdateItem:
    case kSockAddItem:
    case kSockDelItem:
      if (slot) notify = ItemReply(packet, *slot, out.get());
      break;
    case kSockSave:
      if (slot) SaveReply(packet, *slot, out.get());
      break;
    case kSockAbandon:
      if (slot) notify = AbandonReply(packet, *slot, out.get());
      break;
    default:
      break;
  }
  return out;
}

void KvtSockServer::LayerInfoReply(const SockPacket* packet, LayerSlot* slot, SockPacketPtr& out) {
  LogRequest(packet, slot ? u"GETLAYERINFO " + slot->name : u"GETLAYERINFO ?");
  KvtLayer* layer = slot ? slot->layer.get() : nullptr;
  // Asking for information does not load a layer: an unloaded slot gets the same plain reply as an
  // unknown one.
  if (!layer) return;
  // The path is attached before the ints are set, because the packet is handed over and a new
  // pointer comes back; the ints belong in that final block. kSockKind and kSockId, which name an
  // element in item requests, carry the users and the serial here.
  out = BuildReplyPacket(std::move(out), slot->path.c_str(), kSockSlotName);
  SetPacketInt(out.get(), kSockKind, slot->users);
  SetPacketInt(out.get(), kSockId, slot->serial);
  SetPacketInt(out.get(), kSockCount0, layer->GetTableCount(KIND_ARC));
  SetPacketInt(out.get(), kSockCount0 + 4, layer->GetTableCount(KIND_NODE));
  SetPacketInt(out.get(), kSockCount0 + 8, layer->GetTableCount(KIND_POL));
  SetPacketInt(out.get(), kSockCount0 + 12, layer->GetTableCount(KIND_PNT));
}

KvtLayer* KvtSockServer::LoadedLayer(const SockPacket* packet, LayerSlot& slot, const char16_t* what) {
  if (slot.layer) return slot.layer.get();
  // Loaded into a local object first, so a failed load leaves the slot empty and the next request
  // tries again.
  auto loaded = std::make_unique<KvtLayer>();
  if (!loaded->LoadFile(slot.path, nullptr, nullptr)) {
    LogRequest(packet, what + std::u16string(u" load failed. ") + slot.path);
    return nullptr;
  }
  slot.layer = std::move(loaded);
  // Loading alone counts no user; LayerDataReply adds one when it sends the image. The serial is
  // not reset, so it keeps rising across an unload and stays comparable with the values clients
  // hold.
  slot.users = 0;
  LogRequest(packet, what + std::u16string(u"(load) ") + slot.name);
  return slot.layer.get();
}

bool KvtSockServer::LayerDataReply(const SockPacket* packet, LayerSlot& slot, SockPacketPtr& out) {
  KvtLayer* layer = LoadedLayer(packet, slot, u"GETLAYERDATA");
  if (!layer) return false;
  HxMemFile image;
  if (!layer->WriteBinary(&image, nullptr, nullptr)) return false;
  // Counted only after the image was written, so a failed write leaves no user behind that would
  // never send ABANDON.
  slot.users += 1;
  out = AddPacketFile(std::move(out), image, kSockSlotName);
  SetPacketInt(out.get(), kSockKind, slot.users);
  SetPacketInt(out.get(), kSockId, slot.serial);
  LogRequest(packet, u"GETLAYERDATA " + slot.name);
  return true;
}

bool KvtSockServer::ItemReply(const SockPacket* packet, LayerSlot& slot, SockPacket* out) {
  const int kind = GetPacketInt(packet, kSockKind);
  const int id = GetPacketInt(packet, kSockId);
  // The elements' state lives in the loaded layer: a request about them
  // before any client read the layer loads it first.
  KvtLayer* layer = LoadedLayer(packet, slot, u"ITEM");
  switch (packet->command) {
    case kSockGetItemStatus:
      LogRequest(packet, u"GETITEMSTATUS " + slot.name);
      // For this command 1 means locked and 2 means not locked.
      if (layer) SetPacketInt(out, kSockResult, layer->TestElementFlags(kind, id, kSockItemLock) ? 1 : 2);
      return false;
    case kSockLockItem:
      LogRequest(packet, HxFormat(u"LOCKITEM(%s) %d %d", slot.name.c_str(), kind, id));
      // Only live elements of the three item kinds can be locked.
      if (!layer || !IsItemKind(kind) || !layer->IsLive(kind, id, 0)) return false;
      // The test and the change both run under m_lock, so of two clients asking at the same time
      // only one gets 1. The flag records no holder, so 2 also goes to a client that already has
      // the lock.
      if (layer->TestElementFlags(kind, id, kSockItemLock)) {
        SetPacketInt(out, kSockResult, 2);
      } else if (layer->ChangeFlags(kind, id, 0, kSockItemLock)) {
        SetPacketInt(out, kSockResult, 1);
      }
      return false;
    case kSockUnlockItem:
      LogRequest(packet, HxFormat(u"UNLOCKITEM(%s) %d %d", slot.name.c_str(), kind, id));
      if (!layer) return false;
      if (layer->TestElementFlags(kind, id, kSockItemLock)) {
        // The third argument names the bits to clear and the fourth the bits to set, the reverse
        // of LOCKITEM.
        layer->ChangeFlags(kind, id, kSockItemLock, 0);
        SetPacketInt(out, kSockResult, 1);
      } else {
        SetPacketInt(out, kSockResult, 2);
      }
      return false;
    case kSockUpdateItem:
      LogRequest(packet, HxFormat(u"UPDATEITEM(%s) %d %d", slot.name.c_str(), kind, id));
      if (!Locked(layer, kind, id, out)) return false;
      SetPacketInt(out, kSockResult, 1);
      return UpdateItem(slot, packet) != 0 || kind == KIND_POL;
    case kSockAddItem:
      LogRequest(packet, HxFormat(u"ADDITEM(%s) %d ", slot.name.c_str(), kind));
      if (!layer) return false;
      AddItem(slot, packet, out);
      // AddItem returns nothing itself; it leaves the new element's id in this field, so a nonzero
      // value means the layer changed.
      return GetPacketInt(out, kSockKind) != 0;
    case kSockDelItem:
      LogRequest(packet, HxFormat(u"DELITEM(%s) %d %d", slot.name.c_str(), kind, id));
      if (!Locked(layer, kind, id, out)) return false;
      if (!DeleteItem(slot, kind, id)) return false;
      SetPacketInt(out, kSockResult, 1);
      return true;
    default:
      return false;
  }
}

void KvtSockServer::SaveReply(const SockPacket* packet, LayerSlot& slot, SockPacket* out) {
  LogRequest(packet, u"SAVE " + slot.name);
  KvtLayer* layer = slot.layer.get();
  // SAVE does not load a layer: with none in memory there are no edits to write.
  if (!layer) return;
  int result = 1;
  // Bit 0 of the flags forces the write. With flags 0 an unmodified layer is not written and the
  // answer is still 1.
  if ((GetPacketInt(packet, kSockKind) & 1) || layer->IsModified()) {
    const std::u16string path = layer->GetPathName();
    result = layer->Save(path) ? 1 : 0;
    LogRequest(packet, (result ? u"saved " : u"failed ") + path);
  }
  SetPacketInt(out, kSockResult, result);
}

bool KvtSockServer::AbandonReply(const SockPacket* packet, LayerSlot& slot, SockPacket* out) {
  LogRequest(packet, u"ABANDON " + slot.name);
  if (!slot.layer) return false;
  // With two users the first ABANDON leaves 1 and keeps the layer; the second reaches 0 and
  // unloads it. A layer loaded only by an item request starts at 0 users, drops to -1 here and is
  // set back to 0.
  if (--slot.users < 1) {
    slot.users = 0;
    slot.layer.reset();
  }
  SetPacketInt(out, kSockResult, 1);
  return true;
}

int KvtSockServer::UpdateItem(LayerSlot& slot, const SockPacket* packet) {
  // The slot must be loaded; ItemReply makes sure of it through Locked.
  KvtLayer& layer = *slot.layer;
  const int kind = GetPacketInt(packet, kSockKind);
  const int id = GetPacketInt(packet, kSockId);
  std::u16string why;
  switch (kind) {
    case KIND_ARC: {
      ArcPayload p;
      // The payload is checked before the mode is read, so a request that only moves the arc must
      // carry the record and vertices too.
      if (!ReadArcPayload(packet, p, why)) break;
      _ARC* arc = layer.GetArc(id);
      if (!arc) break;
      if (GetPacketInt(packet, kSockMode) == 1) {
        layer.MoveArc(id, GetPacketDouble(packet, kSockDx), GetPacketDouble(packet, kSockDy));
      } else {
        ReplaceArcVertices(layer, arc, p);
        // Rebuilt because the new vertices can put the arc's ends elsewhere.
        layer.BuildNodeHash(1, nullptr);
      }
      UnpackRow(layer, KIND_ARC, id, packet);
      ++slot.serial;
      return 1;
    }
    case KIND_PNT: {
      const uint8_t* record = nullptr;
      int32_t length = 0;
      _PNT* pnt = layer.GetPnt(id);
      if (!GetPacketPayload(packet, kSockSlotRecord, &record, &length) || length < kPntRecordBytes) {
        why = u"no point record";
        break;
      }
      if (!pnt) break;
      double xyz[3];
      std::memcpy(xyz, record + offsetof(_PNT, P), sizeof xyz);
      pnt->SetP(_FPOINT(xyz[0], xyz[1], xyz[2]));
      pnt->TM = Now();
      UnpackRow(layer, KIND_PNT, id, packet);
      ++slot.serial;
      return 1;
    }
    case KIND_POL: {
      ArcPayload p;
      if (!ReadArcPayload(packet, p, why)) break;
      // The arc named must be the polygon's single boundary arc.
      const _POL* pol = layer.GetPol(id);
      const int arcId = GetPacketInt(packet, kSockPolygonArc);
      // Entries of PBA are signed, so both 7 and -7 name arc 7.
      if (!pol || pol->nPBA != 1 || !pol->PBA || std::abs(pol->PBA[0]) != arcId) {
        why = u"the arc is not the polygon's single boundary arc";
        break;
      }
      _ARC* arc = layer.GetArc(arcId);
      if (!arc) break;
      ReplaceArcVertices(layer, arc, p);
      UnpackRow(layer, KIND_POL, id, packet);
      ++slot.serial;
      return 1;
    }
    default:
      break;
  }
  // Only cases that set a reason are printed. A valid payload for an arc or point id that does not
  // exist ends in 0 without a line.
  if (!why.empty())
    HxLogPrint(u"layer server: UPDATEITEM %s %d %d skipped: %s", slot.name.c_str(), kind, id, why.c_str());
  return 0;
}

void KvtSockServer::AddItem(LayerSlot& slot, const SockPacket* packet, SockPacket* reply) {
  KvtLayer& layer = *slot.layer;
  const int kind = GetPacketInt(packet, kSockKind);
  std::u16string why;
  int made = 0;
  switch (kind) {
    case KIND_ARC:
    case KIND_POL: {
      ArcPayload p;
      if (!ReadArcPayload(packet, p, why)) break;
      const int arc = layer.AddArc(p.vertices.data(), p.count, 0);
      if (!arc) break;
      if (kind == KIND_ARC) {
        UnpackRow(layer, KIND_ARC, arc, packet);
        made = arc;
        break;
      }
      // The arc must exist first, as the polygon is built from its id. If arc 12 yields polygon 5,
      // the reply carries 12 in kSockId and 5 in kSockKind.
      const int ring[1] = {arc};
      made = layer.AddPol(ring, 1, 0, 0);
      if (made) UnpackRow(layer, KIND_POL, made, packet);
      SetPacketInt(reply, kSockId, arc);
      break;
    }
    case KIND_PNT: {
      const uint8_t* record = nullptr;
      int32_t length = 0;
      if (!GetPacketPayload(packet, kSockSlotRecord, &record, &length) || length < kPntRecordBytes) {
        why = u"no point record";
        break;
      }
      double xyz[3];
      std::memcpy(xyz, record + offsetof(_PNT, P), sizeof xyz);
      const _FPOINT at(xyz[0], xyz[1], xyz[2]);
      made = layer.NewPnt(1, &at, 0);
      if (made) UnpackRow(layer, KIND_PNT, made, packet);
      break;
    }
    default:
      break;
  }
  if (!why.empty()) HxLogPrint(u"layer server: ADDITEM %s %d skipped: %s", slot.name.c_str(), kind, why.c_str());
  if (made) ++slot.serial;
  // The result 1 says that the request was handled; whether an element was made is told by
  // kSockKind, which is 0 when none was.
  SetPacketInt(reply, kSockResult, 1);
  SetPacketInt(reply, kSockKind, made);
}

int KvtSockServer::DeleteItem(LayerSlot& slot, int kind, int id) {
  KvtLayer& layer = *slot.layer;
  // A kind other than these three leaves 0, so the serial stands still and ItemReply sends no
  // result 1.
  int done = 0;
  if (kind == KIND_ARC) done = layer.DeleteArc(id);
  else if (kind == KIND_PNT) done = layer.DeletePnt(id);
  else if (kind == KIND_POL) done = layer.DeletePol(id);
  if (done) ++slot.serial;
  return done;
}
