// Spill files of whole documents: each is written in its own binary form to a
// new exclusive file in the undo store's private folder, and read back once.
#include <unistd.h>

#include <memory>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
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

int SpillLayer(KvtLayer& layer, std::u16string& name) {
  const LayerBkImage record = layer.GetBkImageInfo();
  const int ok = Spill(layer, u".nav", name);
  layer.SetBkImageInfo(record);
  return ok;
}

int SpillTable(KvtDb& table, std::u16string& name) { return Spill(table, u".ndv", name); }

KvtLayer* LoadSpilledLayer(const std::u16string& name) { return LoadSpilled<KvtLayer>(name); }
KvtDb* LoadSpilledTable(const std::u16string& name) { return LoadSpilled<KvtDb>(name); }

int UndoBuffer::SaveSpill(int32_t kind, int32_t docId, int32_t sub, const std::u16string& name, const void* prefix,
                          int32_t prefixBytes) {
  // Listed before the record is reserved: a failed reservation still has the
  // file deleted at the next reset.
  m_SpillFiles.push_back(name);
  return Record(kind, docId, sub, 0, 0, {{prefix, prefixBytes}, {name.data(), static_cast<int32_t>(name.size() * 2)}});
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
