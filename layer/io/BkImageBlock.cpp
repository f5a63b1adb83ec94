// KvtLayer: the background-image block of the binary layer image (the
// record and an embedded image) and the layer-server block that binds a
// layer to its server.
#include <memory>

#include "doc/BlockFile.h"
#include "image/KvtImage.h"
#include "layer/LayerStoredSettings.h"
#include "layer/io/FileIo.h"
#include "layer/KvtLayerServices.h"
#include "util/HxFileBase.h"
#include "util/HxOpenFile.h"

namespace {

// The bytes of the stored image at the file position, or nothing when no
// whole, sound image is stored there. The image reader checks every count
// against the file and stops at the image's last byte.
std::vector<BYTE> KeepStoredImage(CFile* file) {
  const uint64_t at = file->GetPosition();
  KvtImage probe;
  int error = 0;
  if (!probe.ReadBinary(file, &error, nullptr)) return {};
  const uint64_t end = file->GetPosition();
  if (end <= at) return {};
  std::vector<BYTE> bytes(static_cast<size_t>(end - at));
  file->Seek(static_cast<int64_t>(at), CFile::begin);
  if (!DocReadExact(file, bytes.data(), bytes.size())) return {};
  return bytes;
}

}  // namespace

void KvtLayerFileIo::SaveChangedBkImage(KvtLayer& layer) {
  const LayerBkImage& record = StoredSettings(std::as_const(layer)).bkImage.Record();
  LayerBkImageObject* image = StoredSettings(layer).bkImageObject.get();
  if (!image || !image->HasPixels() || record.bEmbedded || record.ImagePath.empty() || !image->IsModified()) return;
  // When it cannot go back, it is stored with the layer and the record says so.
  HxOpenWriteModeScope mode(1);
  if (image->Save(record.ImagePath)) image->ClearModified();
  else StoredSettings(layer).bkImage.EditRecord().bEmbedded = 1;
}

void KvtLayerFileIo::WriteBkInfo(const KvtLayer& layer, CFile* file, uint64_t base, _LAYERHEAD& head,
                                 bool forCopy) {
  LayerBkImage record = StoredSettings(layer).bkImage.Record();  // the block writer is not const
  LayerBkImageObject* image = StoredSettings(layer).bkImageObject.get();
  const bool pixels = image && image->HasPixels();
  if (forCopy && pixels && !record.bEmbedded && !record.ImagePath.empty() && image->IsModified()) record.bEmbedded = 1;
  _LAYERBLOCK176 bk{};
  bk.nSize = sizeof bk;
  const uint64_t at = file->GetPosition();
  head.fp[kLayerBkInfo] = LayerEntryAt(file, base, 1, sizeof bk);
  LayerPut(file, &bk, sizeof bk);
  WriteFilePtrObject(file, &bk.fp[0], &record, base, 0);
  const bool embed = record.bEmbedded || record.ImagePath.empty();
  if (embed && pixels) {
    bk.fp[1] = LayerEntryAt(file, base, 1, 1);
    const uint64_t start = file->GetPosition();
    if (!image->WriteBinary(file)) {
      // The record stays without an image; what follows writes over the rest.
      file->Seek(static_cast<int64_t>(start), CFile::begin);
      bk.fp[1] = _FILEPTR{};
    }
  } else if (embed && !StoredSettings(layer).bkImage.Stored().empty()) {
    // An image no object could be made for goes back as it was read.
    const std::vector<BYTE>& stored = StoredSettings(layer).bkImage.Stored();
    bk.fp[1] = LayerEntryAt(file, base, 1, 1);
    LayerPut(file, stored.data(), stored.size());
  }
  LayerRewrite(file, at, &bk, sizeof bk);
}

void KvtLayerFileIo::ReadEmbeddedImage(KvtLayer& layer, CFile* file) {
  StoredSettings(layer).bkImageObject.reset();
  StoredSettings(layer).bkImage.ClearStored();
  std::unique_ptr<LayerBkImageObject> image = KvtLayerGetServices().NewBkImage();
  if (!image) {
    StoredSettings(layer).bkImage.SetStored(KeepStoredImage(file));
    return;
  }
  // A failed read leaves an empty image object, which loads from the path on use.
  image->ReadBinary(file);
  StoredSettings(layer).bkImageObject = std::move(image);
}

void KvtLayerFileIo::ReadBkInfo(KvtLayer& layer, CFile* file, uint64_t base, const _FILEPTR& entry) {
  _LAYERBLOCK176 bk;
  LayerBkImage record;
  if (!LayerReadFixed(file, base, entry, &bk, sizeof bk) || bk.nSize != sizeof bk ||
      !ReadFilePtrObject(file, &bk.fp[0], &record, base, 0))
    return;
  StoredSettings(layer).bkImage.SetRecord(record);
  StoredSettings(layer).bkImage.ClearStored();
  if ((record.bEmbedded || bk.fp[1].length > 0) && DocSeekBlock(file, base, bk.fp[1].offset, 0))
    ReadEmbeddedImage(layer, file);
}

void KvtLayerFileIo::WriteServer(const KvtLayer& layer, CFile* file, uint64_t base, _LAYERHEAD& head) {
  const LayerServerLink& link = layer.GetServerLink();
  _LAYERBLOCK176 server{};
  server.nSize = sizeof server;
  server.nValue[0] = link.port;
  const uint64_t at = file->GetPosition();
  head.fp[kLayerServer] = LayerEntryAt(file, base, 1, sizeof server);
  LayerPut(file, &server, sizeof server);
  WriteFilePtrString(file, &server.fp[0], link.host, base, 0);
  WriteFilePtrString(file, &server.fp[1], link.layer, base, 0);
  LayerRewrite(file, at, &server, sizeof server);
}

int KvtLayerFileIo::ReadServer(KvtLayer& layer, CFile* file, uint64_t base, const _FILEPTR& entry) {
  _LAYERBLOCK176 server;
  if (!LayerReadFixed(file, base, entry, &server, sizeof server) || server.nSize != sizeof server) return 0;
  LayerServerLink& link = StoredSettings(layer).multiUser.Server();
  ReadFilePtrString(file, &server.fp[0], link.host, base, 0);
  ReadFilePtrString(file, &server.fp[1], link.layer, base, 0);
  link.port = server.nValue[0];
  link.value = server.nValue[1];
  return 1;
}
