/*
 * Moves one layer's display settings between a live layer, a record and a binary block.
 * CaptureLayer fills the record and ApplyToLayer writes it back, matching attribute fields by name
 * because their positions may have changed. In the file a record block holds its head, the
 * strings, the background image, the display blocks and the field lists. Heads are written as
 * placeholders and replaced once offsets are known, and each offset counts from the first byte of
 * its own block. The older form goes through the same body reader with fewer kinds.
 */
#include "project/KvtDispModeLayer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "doc/BlockFile.h"
#include "doc/ObjectFileHeaderV6.h"
#include "layer/KvtLayer.h"
#include "layer/LayerRecords.h"
#include "style/StyleXml.h"
#include "util/HxFileBase.h"

namespace {

#pragma pack(push, 1)
// Three integers, four bytes, one 16-byte pointer and 16 reserved bytes make the 48 bytes that the
// readers compare with Size.
struct FieldHead {
  int32_t Size;
  int32_t Type;
  int32_t Order;
  uint8_t DispKeyF;
  uint8_t DispKeyB;
  uint8_t RenderKey;
  uint8_t RenderSubKey;
  _FILEPTR_S Name;
  uint8_t Reserved[16];
};

// The head of a record block; the older 640-byte head is its first 640 bytes
// (no mesh title, four field lists).
struct RecordHead {
  int32_t Size;
  int32_t Version;
  int32_t LayerId;
  uint8_t Reserved12[4];
  int32_t Status;
  uint8_t Reserved20[12];
  int32_t PolFillLevel;
  uint8_t Reserved36[8];
  uint8_t NoAttrInq;
  uint8_t Reserved45[5];
  uint8_t NoTextAlign;
  uint8_t TextInScreen;
  uint8_t Scale[12];
  _FILEPTR_S Title;
  // Only four render names fit here; the fifth has its own pointer, MeshRender, so the pointers
  // behind this array keep their offsets.
  _FILEPTR_S Render[4];  // node, arc, polygon, point
  _FILEPTR_S BkImage;
  _FILEPTR_S Disp;
  _FILEPTR_S MeshRender;
  _FILEPTR_S Reserved192[8];
  _FILEPTR_S Fields[kDispKindCount];
  _FILEPTR_S Reserved400;
  uint8_t Reserved416[256];
};
#pragma pack(pop)

// These checks stop the build when a change of members or packing would shift the file layout.
static_assert(sizeof(FieldHead) == LayerDispField::kHeadSize, "a field block head is 48 bytes");
static_assert(sizeof(RecordHead) == LayerDispMode::kHeadSize, "a record block head is 672 bytes");
static_assert(offsetof(RecordHead, Scale) == 52 && offsetof(RecordHead, Title) == 64);
static_assert(offsetof(RecordHead, Disp) == 160 && offsetof(RecordHead, Fields) == 320);

uint64_t Here(CFile* file, uint64_t base) { return file->GetPosition() - base; }

// Writes the finished head over its placeholder at `start` and returns to the end.
template <class Head>
void PutHeadBack(CFile* file, uint64_t start, const Head& head) {
  // The end has to be noted before seeking back, because the next block is appended wherever the
  // file is left.
  const uint64_t end = file->GetPosition();
  file->Seek(static_cast<int64_t>(start), CFile::begin);
  file->Write(&head, sizeof head);
  file->Seek(static_cast<int64_t>(end), CFile::begin);
}

int ReadString(CFile* file, const _FILEPTR_S& entry, std::u16string& text, uint64_t base, bool v6) {
  text.clear();
  // An empty pointer leaves the text empty and does not move the file position.
  if (entry.count <= 0 || entry.length <= 0) return 0;
  return v6 ? ReadFilePtrSStringV6(file, &entry, text, base, 0) : ReadFilePtrSString(file, &entry, text, base, 0);
}

int ReadFieldHead(CFile* file, FieldHead& head) {
  return DocReadExact(file, &head, sizeof head) && head.Size == LayerDispField::kHeadSize ? 1 : 0;
}

void TakeFieldHead(LayerDispField& f, const FieldHead& head) {
  f.Type = head.Type;
  f.Order = head.Order;
  f.DispKeyF = head.DispKeyF;
  f.DispKeyB = head.DispKeyB;
  f.RenderKey = head.RenderKey;
  f.RenderSubKey = head.RenderSubKey;
}

}  // namespace

// ---- field blocks -------------------------------------------------------------------------

int LayerDispField::Read(CFile* file, int length) {
  if (!file) return 0;
  const uint64_t start = file->GetPosition();
  FieldHead head;
  if (!DocReadExact(file, &head, sizeof head)) return 0;
  if (head.Size != kHeadSize) {
    // The older reader starts where the record reader would: at the block start.
    file->Seek(static_cast<int64_t>(start), CFile::begin);
    // The reader for the older form takes its own start from the file position and uses it as the
    // base for the name's offset.
    return ReadV6(file, length);
  }
  TakeFieldHead(*this, head);
  // The name's offset counts from the start of this field block and not from the record that holds
  // it.
  ReadString(file, head.Name, Name, start, false);
  return 1;
}

int LayerDispField::ReadV6(CFile* file, int) {
  if (!file) return 0;
  const uint64_t start = file->GetPosition();
  FieldHead head;
  if (!ReadFieldHead(file, head)) return 0;
  TakeFieldHead(*this, head);
  ReadString(file, head.Name, Name, start, true);
  return 1;
}

void LayerDispField::Write(CFile* file) {
  // The start is both the base of the name's offset and the place where the finished head goes.
  const uint64_t start = file->GetPosition();
  FieldHead head{};
  head.Size = kHeadSize;
  head.Type = Type;
  head.Order = Order;
  head.DispKeyF = DispKeyF;
  head.DispKeyB = DispKeyB;
  head.RenderKey = RenderKey;
  head.RenderSubKey = RenderSubKey;
  file->Write(&head, sizeof head);
  WriteFilePtrSString(file, &head.Name, Name, start, 0);
  PutHeadBack(file, start, head);
}

// ---- record blocks ----------------------------------------------------------------------------

void LayerDispMode::Write(CFile* file) {
  // Everything the head points to is stored relative to this position, so the block does not
  // depend on where it lies in the file.
  const uint64_t start = file->GetPosition();
  RecordHead head{};
  head.Size = kHeadSize;
  head.Version = kVersion;
  head.LayerId = m_nLayerId;
  head.Status = m_nStatus;
  head.PolFillLevel = PolFillLevel;
  head.NoAttrInq = static_cast<uint8_t>(NoAttrInq);
  head.NoTextAlign = static_cast<uint8_t>(NoTextAlign);
  head.TextInScreen = static_cast<uint8_t>(TextInScreen);
  std::memcpy(head.Scale, &m_ScaleDispControl, sizeof head.Scale);
  file->Write(&head, sizeof head);

  WriteFilePtrSString(file, &head.Title, m_strTitle, start, 0);
  // The loop covers the four names held in the head's array; index 4 follows separately through
  // MeshRender.
  for (int k = 0; k < 4; ++k) WriteFilePtrSString(file, &head.Render[k], m_strRender[static_cast<size_t>(k)], start, 0);
  WriteFilePtrSString(file, &head.MeshRender, m_strRender[4], start, 0);
  WriteFilePtrSObject(file, &head.BkImage, &m_BkImage, start, 0);

  const uint64_t dispAt = Here(file, start);
  for (LayerDisp& record : m_Disp) record.Write(file);
  // The count is the number of kinds, not of display blocks. Each kind has two blocks, so five
  // kinds stand for ten blocks, and the reader multiplies by 2 again.
  head.Disp = {static_cast<int32_t>(Here(file, start) - dispAt), kDispKindCount, static_cast<int64_t>(dispAt)};

  for (int k = 0; k < kDispKindCount; ++k) {
    std::vector<LayerDispField>& list = m_Fields[static_cast<size_t>(k)];
    // The count is set for an empty list too, while its length and offset stay 0; the reader tests
    // the count first and does not seek for such a list.
    head.Fields[k].count = static_cast<int32_t>(list.size());
    if (list.empty()) continue;
    const uint64_t at = Here(file, start);
    for (LayerDispField& f : list) f.Write(file);
    head.Fields[k].length = static_cast<int32_t>(Here(file, start) - at);
    head.Fields[k].offset = static_cast<int64_t>(at);
  }
  PutHeadBack(file, start, head);
}

int LayerDispMode::Read(CFile* file, int length) {
  if (!file) return 0;
  const uint64_t start = file->GetPosition();
  RecordHead head;
  if (!DocReadExact(file, &head, sizeof head) || head.Size != kHeadSize) {
    // ReadV6 reads a head of its own, so it must begin at the first byte of the block again.
    file->Seek(static_cast<int64_t>(start), CFile::begin);
    return ReadV6(file, length);
  }
  return ReadBody(file, start, reinterpret_cast<const uint8_t*>(&head), kDispKindCount, false);
}

int LayerDispMode::ReadV6(CFile* file, int) {
  if (!file) return 0;
  const uint64_t start = file->GetPosition();
  RecordHead head{};
  // Only the 640 bytes of the older head are read, and its Size must say so too. Any other size
  // ends the read with 0, since no older form is tried after this one.
  if (!DocReadExact(file, &head, kHeadSizeV6) || head.Size != kHeadSizeV6) return 0;
  // Bytes 640 and on belong to whatever follows the older head.
  std::memset(reinterpret_cast<uint8_t*>(&head) + kHeadSizeV6, 0, sizeof head - kHeadSizeV6);
  // The older form has four kinds, so neither display blocks nor a field list is read for the
  // fifth.
  return ReadBody(file, start, reinterpret_cast<const uint8_t*>(&head), 4, true);
}

int LayerDispMode::ReadBody(CFile* file, uint64_t start, const uint8_t* bytes, int kinds, bool v6) {
  RecordHead head;
  // The head arrives as plain bytes because RecordHead is known only inside this source file. The
  // caller must pass a full 672 bytes, also for the older form.
  std::memcpy(&head, bytes, sizeof head);
  m_nLayerId = head.LayerId;
  m_nStatus = head.Status;
  PolFillLevel = head.PolFillLevel;
  NoAttrInq = head.NoAttrInq;
  NoTextAlign = head.NoTextAlign;
  TextInScreen = head.TextInScreen;
  std::memcpy(&m_ScaleDispControl, head.Scale, sizeof head.Scale);

  ReadString(file, head.Title, m_strTitle, start, v6);
  for (int k = 0; k < 4; ++k) ReadString(file, head.Render[k], m_strRender[static_cast<size_t>(k)], start, v6);
  // The older head has no such title, so the fifth render name keeps the value the record had
  // before the read.
  if (!v6) ReadString(file, head.MeshRender, m_strRender[4], start, v6);
  if (head.BkImage.count > 0) {
    // Reading into a local keeps the present image settings when the stored ones cannot be read.
    LayerBkImage image;
    const int read = v6 ? ReadFilePtrSObjectV6(file, &head.BkImage, &image, start, 0)
                        : ReadFilePtrSObject(file, &head.BkImage, &image, start, 0);
    if (read) m_BkImage = image;
  }

  // The stored count is clamped to the range 0 to kinds: 9 becomes 5 in the current form and 4 in
  // the older one, and -1 becomes 0.
  const int listed = std::min(std::max(head.Disp.count, 0), kinds);
  if (listed > 0 && DocSeekBlock(file, start, head.Disp.offset,
                                 static_cast<uint64_t>(listed) * 2 * LayerDisp::kBlockSize)) {
    for (int k = 0; k < listed; ++k)
      for (int bk = 0; bk < 2; ++bk) Disp(k, bk).Read(file);
  }
  // Field lists are read only for the kinds that have display blocks listed. The lists of the
  // other kinds are not touched.
  for (int k = 0; k < listed; ++k) {
    std::vector<LayerDispField>& list = m_Fields[static_cast<size_t>(k)];
    list.clear();
    const _FILEPTR_S& e = head.Fields[k];
    if (e.count <= 0 || !DocSeekBlock(file, start, e.offset, LayerDispField::kHeadSize)) continue;
    // Every field block takes at least its head: the count must fit the file.
    const uint64_t fit = DocRemaining(file) / LayerDispField::kHeadSize;
    const int count = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(e.count), fit));
    list.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      LayerDispField f;
      // The blocks are read one after another with no offsets of their own, so each read has to
      // leave the file at the start of the next block. The name lies behind its head for this
      // reason.
      if (v6 ? f.ReadV6(file, LayerDispField::kHeadSize) : f.Read(file, LayerDispField::kHeadSize))
        list.push_back(std::move(f));
    }
  }
  return 1;
}

// ---- capture and apply ------------------------------------------------------------------------

int LayerDispMode::CaptureLayer(KvtLayer& layer) {
  // A layer with id 0 is not captured, and the record keeps what it held.
  if (layer.GetId() == 0) return 0;
  m_nLayerId = layer.GetId();
  // This is the bare title; KvtDispMode::CaptureLayers puts the layer's path in its place.
  m_strTitle = layer.GetTitle();
  // 1 means visible and 2 hidden. ApplyToLayer acts on these two values only, so a record with
  // another status leaves the layer's visibility as it is.
  m_nStatus = layer.IsVisible() ? 1 : 2;
  for (int k = 0; k < kDispKindCount; ++k) {
    const int kind = LayerKindByIndex(k);
    const std::u16string* name = layer.GetRenderName(kind);
    m_strRender[static_cast<size_t>(k)] = name ? *name : std::u16string();
    for (int bk = 0; bk < 2; ++bk) layer.CopyLayerDisp(kind, bk, Disp(k, bk));
  }
  m_BkImage = layer.GetBkImageInfo();
  PolFillLevel = layer.GetPolFillLevel();
  NoTextAlign = layer.GetNoTextAlign();
  TextInScreen = layer.GetTextInScreen();
  NoAttrInq = layer.GetNoAttrInq();
  m_ScaleDispControl = layer.GetScaleDispControl();
  for (int k = 0; k < kDispKindCount; ++k) {
    std::vector<LayerDispField>& list = m_Fields[static_cast<size_t>(k)];
    list.clear();
    const KvtDb* table = layer.GetDb(LayerKindByIndex(k));
    if (!table) continue;
    // The list has one entry per field of the table. A field that cannot be fetched leaves a
    // default entry, so the other entries keep their positions.
    list.resize(static_cast<size_t>(table->GetFieldCount()));
    for (int j = 0; j < table->GetFieldCount(); ++j) {
      const KvtDbField* field = table->GetField(j);
      LayerDispField& f = list[static_cast<size_t>(j)];
      if (!field) continue;
      f.Name = field->Name;
      f.DispKeyF = field->DispKeyF;
      f.DispKeyB = field->DispKeyB;
      f.RenderKey = field->RenderMainKey;
      f.RenderSubKey = field->RenderSubKey;
      f.Type = field->Type;
      // The position in the table is kept as the last means of telling fields of the same name and
      // type apart.
      f.Order = j;
    }
  }
  return 1;
}

namespace {

// The field a record names: by name ignoring case, then among several by
// type, then by order; else the first of that name. -1 when none is named.
int MatchField(KvtDb& table, const LayerDispField& record, std::vector<int>& found) {
  table.FindFieldsByName(record.Name.c_str(), found);
  if (found.empty()) return -1;
  // The first field of that name is the fallback when no type matches. For found fields 2, 5 and
  // 7, where 5 and 7 have the recorded type and Order is 7, the choice moves from 2 to 5 and then
  // to 7.
  int chosen = found.front();
  if (found.size() == 1) return chosen;
  // Going from the back keeps the indices still to be visited valid while entries are erased.
  for (size_t i = found.size(); i-- > 0;) {
    const KvtDbField* field = table.GetField(found[i]);
    if (!field || field->Type != record.Type) found.erase(found.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (!found.empty()) chosen = found.front();
  if (found.size() > 1) {
    // If no remaining field has the recorded position, the list runs empty and the first field of
    // the right type stays chosen.
    for (size_t i = found.size(); i-- > 0;)
      if (found[i] != record.Order) found.erase(found.begin() + static_cast<std::ptrdiff_t>(i));
    if (!found.empty()) chosen = found.front();
  }
  return chosen;
}

void ApplyFields(KvtDb& table, const std::vector<LayerDispField>& list) {
  int renderKey = -1;
  std::vector<int> found;
  for (const LayerDispField& record : list) {
    // The vector for the matches is shared by all records to reuse its memory; MatchField works on
    // it and leaves it in a reduced state.
    const int c = MatchField(table, record, found);
    KvtDbField* field = c >= 0 ? table.GetField(c) : nullptr;
    if (!field) continue;
    field->DispKeyF = record.DispKeyF;
    field->DispKeyB = record.DispKeyB;
    field->RenderMainKey = record.RenderKey;
    field->RenderSubKey = record.RenderSubKey;
    // The last record with a render key decides. If fields 1 and 4 are both flagged, 4 stays and
    // the loop below clears 1.
    if (field->RenderMainKey) renderKey = c;
  }
  // When no matched record carries a render key, the flags of fields that no record named stay as
  // they are.
  if (renderKey < 0) return;
  // A table ends with one render main key here, so a field that was the key before and is not
  // named by a record loses the flag too.
  for (int j = table.GetFieldCount(); j-- > 0;)
    if (j != renderKey)
      if (KvtDbField* field = table.GetField(j)) field->RenderMainKey = 0;
}

}  // namespace

int LayerDispMode::ApplyToLayer(KvtLayer& layer) const {
  // Same rule as in capturing: a layer with id 0 is refused, and KvtDispMode::Apply then skips the
  // refresh of its tables.
  if (layer.GetId() == 0) return 0;
  for (int k = 0; k < kDispKindCount; ++k) {
    const int kind = LayerKindByIndex(k);
    layer.SetRenderName(kind, m_strRender[static_cast<size_t>(k)]);
    for (int bk = 0; bk < 2; ++bk) layer.SetLayerDisp(kind, bk, Disp(k, bk));
  }
  layer.SetBkImageInfo(m_BkImage);
  layer.SetPolFillLevel(PolFillLevel);
  layer.SetNoTextAlign(NoTextAlign);
  layer.SetTextInScreen(TextInScreen);
  layer.SetScaleDispControl(m_ScaleDispControl);
  // SetVisible is called only when the state really differs from the recorded one.
  if (m_nStatus == 1 && !layer.IsVisible()) layer.SetVisible(TRUE);
  if (m_nStatus == 2 && layer.IsVisible()) layer.SetVisible(FALSE);
  // Fields are matched within the table of their own kind; a kind without a table is skipped and
  // its list ignored.
  for (int k = 0; k < kDispKindCount; ++k)
    if (KvtDb* table = layer.GetDb(LayerKindByIndex(k))) ApplyFields(*table, m_Fields[static_cast<size_t>(k)]);
  return 1;
}

// ---- XML shape of the display records -------------------------------------------------------

void GetLayerDispStyles(const LayerDispMode& record, LayerDispStyle* out) {
  // The output array must have room for kLayerDispXmlCount styles, as no size is passed.
  for (int i = 0; i < kLayerDispXmlCount; ++i) LayerDispToStyle(record.m_Disp[static_cast<size_t>(i)], out[i]);
}

void SetLayerDispStyles(LayerDispMode& record, const LayerDispStyle* in) {
  // Only the first kLayerDispXmlCount display records are set from the styles; any behind them
  // keep their values.
  for (int i = 0; i < kLayerDispXmlCount; ++i) LayerDispFromStyle(in[i], record.m_Disp[static_cast<size_t>(i)]);
}
