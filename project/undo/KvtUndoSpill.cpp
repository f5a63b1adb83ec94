// Spill files of whole documents: each is written in its own binary form to a
// new exclusive file in the undo store's private folder, and read back once.
#include <unistd.h>

#include <memory>

#include "db/KvtDb.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/LayerBkImageKvt.h"
#include "print/KvtPicture.h"
#include "project/KvtMgr.h"
#include "project/KvtUndo.h"
#include "util/HxFileTemp.h"
#include "util/HxFormat.h"
#include "util/HxOpenFile.h"
#include "util/HxOsPath.h"

namespace {

// A new exclusive file "Kvt<ID>-XXXXXX<extension>" in the private folder.
std::u16string NewSpillName(int id, const char16_t* extension) {
  const std::u16string folder = UndoBuffer::SpillFolder();
  if (folder.empty()) return {};
  return HxMakeTempFile(HxFormat(u"Kvt%05u-", static_cast<unsigned>(id)), extension, folder);
}

void Unlink(const std::u16string& name) {
  const std::string path = HxOsPath(name);
  if (!path.empty()) ::unlink(path.c_str());
}

// Writes the document keeping its modified flag; the file is removed when
// the write fails.
int Spill(KvtBase& document, const char16_t* extension, std::u16string& name) {
  name = NewSpillName(document.GetId(), extension);
  if (name.empty()) return 0;
  const BOOL modified = document.IsModified();
  BOOL written = FALSE;
  {
    std::unique_ptr<CFile> file(HxOpenWriteFile(name.c_str()));
    if (file) {
      written = document.WriteBinary(file.get(), nullptr, nullptr);
      try {
        file->Close();
      } catch (const CFileException&) {
        written = FALSE;
      }
    }
  }
  document.KvtBase::SetModified(modified);
  if (!written) {
    Unlink(name);
    name.clear();
    return 0;
  }
  return 1;
}

template <class T>
T* LoadSpilled(const std::u16string& name) {
  auto document = std::make_unique<T>();
  const BOOL loaded = document->LoadFile(name);
  Unlink(name);
  if (!loaded) return nullptr;
  document->SetPathName(u"");
  return document.release();
}

}  // namespace

// A background image with unsaved changes goes into the spill inside the
// layer's image: writing the layer would otherwise save it over the image's
// own file. The record and the image's modified flag come back afterwards.
int SpillLayer(KvtLayer& layer, std::u16string& name) {
  const LayerBkImage record = layer.GetBkImageInfo();
  LayerBkImageObject* object = layer.GetBkImageObject();
  const bool changed = object && object->HasPixels() && object->IsModified();
  if (changed && !record.bEmbedded) {
    LayerBkImage embedded = record;
    embedded.bEmbedded = 1;
    layer.SetBkImageInfo(embedded);
  }
  const int ok = Spill(layer, u".nav", name);
  layer.SetBkImageInfo(record);
  if (changed)
    if (KvtImage* image = LayerBkImageDocument(object)) image->SetModified(TRUE);
  return ok;
}

int SpillTable(KvtDb& table, std::u16string& name) { return Spill(table, u".ndv", name); }
int SpillImage(KvtImage& image, std::u16string& name) { return Spill(image, u".nai", name); }

// A picture is written as untitled, so that its content goes into the file
// whatever file the picture came from.
int SpillPicture(KvtPicture& picture, std::u16string& name) {
  const BOOL untitled = picture.IsUntitled();
  picture.SetUntitled(TRUE);
  const int ok = Spill(picture, u".pic", name);
  picture.SetUntitled(untitled);
  return ok;
}

KvtLayer* LoadSpilledLayer(const std::u16string& name) { return LoadSpilled<KvtLayer>(name); }
KvtDb* LoadSpilledTable(const std::u16string& name) { return LoadSpilled<KvtDb>(name); }
KvtImage* LoadSpilledImage(const std::u16string& name) { return LoadSpilled<KvtImage>(name); }

KvtPicture* LoadSpilledPicture(const std::u16string& name) {
  auto picture = std::make_unique<KvtPicture>();
  BOOL loaded = FALSE;
  {
    // A picture without content reads as 0 with no error, as a copy through
    // memory does: only an error code fails the load.
    std::unique_ptr<CFile> file(HxOpenReadFile(name.c_str()));
    int error = 0;
    if (file) loaded = picture->ReadBinary(file.get(), &error, nullptr) || error == 0;
  }
  Unlink(name);
  if (!loaded) return nullptr;
  picture->SetPathName(u"");
  return picture.release();
}

int UndoBuffer::SaveSpill(int32_t kind, int32_t docId, int32_t sub, const std::u16string& name, const void* prefix,
                          int32_t prefixBytes, int32_t index) {
  // Listed before the record is reserved: a failed reservation still has the
  // file deleted at the next reset.
  m_SpillFiles.push_back(name);
  return Record(kind, docId, sub, index, 0,
                {{prefix, prefixBytes}, {name.data(), static_cast<int32_t>(name.size() * 2)}});
}

int UndoBuffer::SaveTable(int layerId, int tableKind) {
  KvtLayer* layer = m_bEnabled ? GetLayer(layerId) : nullptr;
  KvtDb* table = layer ? layer->GetDb(tableKind) : nullptr;
  std::u16string name;
  if (!table || !SpillTable(*table, name)) return 0;
  return SaveSpill(kUndoTable, layerId, tableKind, name, nullptr, 0);
}

int UndoBuffer::SaveLayer(int layerId) {
  KvtLayer* layer = m_bEnabled ? GetLayer(layerId) : nullptr;
  std::u16string name;
  if (!layer || !SpillLayer(*layer, name)) return 0;
  return SaveSpill(kUndoLayer, layerId, 0, name, nullptr, 0);
}

// The layer's background image, or the inclusive pixel rectangle of it when
// one is given with x1 < x2 and y1 < y2 (then kept in the record).
int UndoBuffer::SaveBkImage(int layerId, const RECT* rect) {
  KvtLayer* layer = m_bEnabled ? GetLayer(layerId) : nullptr;
  KvtImage* image = layer ? LayerBkImageDocument(layer->LoadBkImage(0)) : nullptr;
  if (!image) return 0;
  int32_t box[4] = {0, 0, 0, 0};
  std::u16string name;
  if (rect && rect->left < rect->right && rect->top < rect->bottom) {
    std::unique_ptr<KvtImage> crop(image->Crop(rect->left, rect->top, rect->right, rect->bottom));
    if (!crop || !SpillImage(*crop, name)) return 0;
    box[0] = rect->left, box[1] = rect->top, box[2] = rect->right, box[3] = rect->bottom;
  } else if (!SpillImage(*image, name)) {
    return 0;
  }
  return SaveSpill(kUndoBkImage, layerId, 0, name, box, sizeof box, image->GetId());
}

// A picture the project no longer holds is recorded as added, so that the
// replay removes it again.
int UndoBuffer::SavePicture(int pictureId) {
  if (!m_bEnabled || !m_pOwner) return 0;
  KvtPicture* picture = m_pOwner->GetPicture(pictureId, 0);
  if (!picture) return AddedPicture(pictureId);
  std::u16string name;
  if (!SpillPicture(*picture, name)) return 0;
  return SaveSpill(kUndoPicture, 0, 0, name, nullptr, 0, pictureId);
}
