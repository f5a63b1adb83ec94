// KvtLayer: reading the layer images that begin with the 496-byte legacy
// header (versions 5 and 4): narrow strings, entries of two int32, the older
// display, background-image and render-name blocks. Element lists exist only
// in the bulk (plain or deflated); a list the bulk cannot hold fails with 1003.
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "db/KvtDb.h"
#include "doc/BlockFile.h"
#include "doc/LegacyFileHeader.h"
#include "layer/LayerElementTables.h"
#include "layer/LayerStoredSettings.h"
#include "layer/edit/EditSteps.h"
#include "layer/io/FileIo.h"
#include "layer/SplineFitMap.h"
#include "layer/search/SelectionTables.h"
#include "util/HxEncoding.h"
#include "util/HxFileBase.h"
#include "util/HxSysInfo.h"

namespace {

// Copied straight from the head blocks, so its size must be exactly 8. In version 5, 128 entries
// from byte 1040 end at 1040 + 1024 = 2064, the size of the head.
struct LegacyEntry {
  int32_t size;    // count or byte length; present when above 0
  int32_t offset;
};
static_assert(sizeof(LegacyEntry) == 8);

int32_t I32(const uint8_t* p, int at) {
  int32_t v;
  std::memcpy(&v, p + at, 4);
  return v;
}

// A fixed block of `size` bytes at a file position; false when it is not there whole.
bool ReadAt(CFile* file, int64_t at, void* block, uint64_t size) {
  // Cleared first, so bytes that do not arrive are zero rather than left over.
  std::memset(block, 0, size);
  return DocSeekBlock(file, 0, at, size) && DocReadExact(file, block, size);
}

// A narrow string stored as a byte length and a file position.
bool ReadNarrow(CFile* file, const LegacyEntry& e, std::u16string& out) {
  // The length comes from the file, so it is limited to 16 MB (1 << 24) before anything is
  // allocated. On failure the output string is left unchanged, which lets callers reuse one
  // variable.
  if (e.size <= 0 || e.size > (1 << 24)) return false;
  std::vector<char> text(static_cast<size_t>(e.size) + 1, 0);
  if (!ReadAt(file, e.offset, text.data(), static_cast<uint64_t>(e.size))) return false;
  out = HxNarrowToCString(text.data());
  return true;
}

std::u16string NarrowField(const uint8_t* p, int at, int width) {
  // A field may fill its whole width without a terminator; the additional zero byte ends the
  // string in that case.
  std::vector<char> text(static_cast<size_t>(width) + 1, 0);
  std::memcpy(text.data(), p + at, static_cast<size_t>(width));
  return HxNarrowToCString(text.data());
}

}  // namespace

// Shared by both versions: the older display records, background image and render names.
struct KvtLayerLegacyIo {
  // Overwrites only what the older record holds; other members of the output keep the values the
  // caller put there. Byte 18 is not taken over.
  static void ConvertOldLayerDisp(const uint8_t* in, LayerDisp& out) {
    std::memcpy(out.LDShape, in, 8);
    std::memcpy(out.LDAttrib, in + 8, 8);
    out.Horzontal = in[16];
    out.SizeFix = in[17];
    out.NoMark = in[19];
    std::memcpy(out.LDExtra, in + 20, 4);
    HxWidenNameRecord(in + 24, &out.Font);
    out.FontColor = I32(in, 84);
  }

  static void ReadDisplayRecords(KvtLayer& layer, CFile* file, int64_t at) {
    // Room for 12 records of 152 bytes, 1824 in all. The loop below runs over the stored settings,
    // so their number must not exceed 12.
    std::vector<uint8_t> records(12 * 152);
    if (!ReadAt(file, at, records.data(), records.size())) return;
    LayerDispRecords& stored = StoredSettings(layer).layerDisp;
    for (size_t i = 0; i < stored.size(); ++i) {
      // Starts from the present record, so settings unknown to the old form survive the
      // conversion.
      LayerDisp record = stored[i];
      ConvertOldLayerDisp(records.data() + 152 * i, record);
      stored.Set(i, record);
    }
  }

  // `base`: where offsets counted from the image start begin (version 5,
  // when the block's switch at 684 says so); version 4 passes -1.
  static void ReadBkImage(KvtLayer& layer, CFile* file, int64_t at, int64_t base) {
    uint8_t bk[748];
    // The first int32 repeats the block's size. If it differs, the background settings stay as
    // they are.
    if (!ReadAt(file, at, bk, sizeof bk) || I32(bk, 0) != 748) return;
    LayerBkImage& r = StoredSettings(layer).bkImage.EditRecord();
    r.Disp = bk[4];
    r.Level = bk[5];
    r.bColorTP = bk[6];
    r.Preview = bk[7];
    r.ImagePath = NarrowField(bk, 12, 260);
    r.Color = I32(bk, 272);
    r.ColorTP = I32(bk, 276);
    r.bEmbedded = I32(bk, 280);
    r.Alpha = I32(bk, 288);
    if (!r.bEmbedded) return;
    // With a base of 1000 and a stored offset of 2000, the image is at 3000 when the switch is set
    // and at 2000 when it is not. A base of -1 never adds anything.
    const int64_t image = static_cast<int64_t>(I32(bk, 284)) + (base >= 0 && I32(bk, 684) ? base : 0);
    // The seek only positions the file; ReadEmbeddedImage takes no offset and goes on from there.
    if (DocSeekBlock(file, 0, image, 0)) KvtLayerFileIo::ReadEmbeddedImage(layer, file);
  }

  static void ReadRenderNames(KvtLayer& layer, CFile* file, int64_t at) {
    std::vector<uint8_t> block(2088);
    if (!ReadAt(file, at, block.data(), block.size()) || I32(block.data(), 0) != 2088) return;
    // The stored count is cut to the four names kept, and a negative one reads none. Name 3 lies
    // at 8 + 256 * 3 = 776.
    const int names = std::min(I32(block.data(), 4), 4);
    for (int i = 0; i < names; ++i) StoredSettings(layer).renderNames.Set(static_cast<size_t>(i), NarrowField(block.data(), 8 + 256 * i, 256));
  }

  // Tables are optional: one that has no object or cannot be reached is skipped, and the error
  // code of a failed read is dropped, so a bad table does not fail the layer.
  static void ReadTables(KvtLayer& layer, CFile* file, const int32_t* offsets, const uint8_t* fixed, int64_t base,
                         bool version4) {
    for (int index = 0; index < 5; ++index) {
      // An offset of 0 marks an absent table in version 5 only.
      if (!version4 && offsets[index] == 0) continue;
      const int64_t at = base + offsets[index];
      KvtDb* table = StoredSettings(layer).DbTables().Get(index);
      if (!table || !DocSeekBlock(file, 0, at, 0)) continue;
      int ignored = 0;
      if (version4) table->ReadOldest(file, &ignored, nullptr);
      else table->ReadLegacy(file, &ignored, nullptr, -1);
      // Loading is not an edit, so the modified mark is taken off again.
      table->SetModified(FALSE);
      StoredSettings(layer).DbTables().SetTitleFixed(index, fixed[index]);
    }
    // Runs after the loop because it works on the tables that have just been read.
    for (int kind = KIND_ARC; kind <= KIND_PNT; ++kind) SelectionToDb(layer, kind);
  }

  // The modified mark is cleared after Update and Pack, so that changes made by them do not show
  // up as edits of a freshly loaded layer.
  static void Finish(KvtLayer& layer, int format) {
    layer.Update();
    if (layer.GetPackOnLoad()) LayerEditSteps::Pack(layer);
    layer.SetModified(FALSE);
    layer.SetLoadTime(KvtBase::NowAsOleDate());
    layer.SetFormatVersion(format);
  }
};

namespace {

// The element directory of the info blocks: 12-byte entries {n, offset, length}.
bool FillLayout(OldElementLayout& t, const uint8_t* dir, int64_t base, int polSize, int* error) {
  t.arcSize = 52;
  t.polSize = polSize;
  // With this off, ReadElements gives the cursor no bytes when the bulk block could not be set up,
  // and the first list asked for fails.
  t.listsFromFile = false;
  for (int i = 0; i < 6; ++i) {
    t.count[i] = I32(dir, 12 * i);
    // Added in 64 bits, so a large offset plus the base does not wrap; a negative sum is rejected
    // below.
    t.offset[i] = base + I32(dir, 12 * i + 4);
    if (t.count[i] < 0 || t.offset[i] < 0) return SetLayerError(error, KvtErrBadBlock), false;
  }
  // The arc entry also stores its table's length, which must agree with the count: 10 arcs need 11
  // * 52 = 572 bytes.
  if (t.count[1] > 0 && static_cast<int64_t>(I32(dir, 12 + 8)) != static_cast<int64_t>(t.count[1] + 1) * 52)
    return SetLayerError(error, KvtErrBadBlock), false;
  return true;
}

// False for a short read as well as for a header that is invalid or of another class. Both callers
// then report the form as unsupported.
bool ReadLegacyHeader(CFile* file, LegacyFileHeader& h, int* error) {
  if (!DocReadExact(file, &h, sizeof h)) return SetLayerError(error, KvtErrRead), false;
  int ignored = 0;
  return CheckFileHeader(&h, &ignored, nullptr) && h.nClass == 1;
}

}  // namespace

// Reads from the current position, which may lie inside a larger file. The info block, when
// present, must be valid, while damaged blocks after it are mostly skipped.
int KvtLayerOldIo::ReadVersion5(KvtLayer& layer, CFile* file, int* error, HxProgress* progress, int flags) {
  if (!file) return 0;
  try {
    const uint64_t base = file->GetPosition();
    LegacyFileHeader h;
    // The level is compared as a signed byte, so 0xFF counts as -1 and goes to the version 4
    // reader like 4 does.
    if (!ReadLegacyHeader(file, h, error) || static_cast<int8_t>(h.nLevel) < 5) {
      SetLayerError(error, KvtErrUnsupported);
      // The header has been consumed, and version 4 begins with the same header, so the file must
      // be back at its start.
      file->Seek(static_cast<int64_t>(base), CFile::begin);
      const int result = KvtLayerOldIo::ReadVersion4(layer, file, error, progress, flags);
      if (!result) SetLayerError(error, KvtErrUnsupported);
      return result;
    }
    std::vector<uint8_t> head(2064);
    if (!DocReadExact(file, head.data(), head.size())) return SetLayerError(error, KvtErrRead), 0;
    if (I32(head.data(), 0) != 2064) return SetLayerError(error, KvtErrBadBlock), 0;
    LegacyEntry e[128];
    std::memcpy(e, head.data() + 1040, sizeof e);
    // Entry offsets count from the image start and are made absolute once, here; with a base of
    // 1000, an offset of 2560 becomes 3560. Code below must not add the base to them again.
    for (LegacyEntry& entry : e) entry.offset += static_cast<int32_t>(base);

    std::u16string text;
    if (ReadNarrow(file, e[kLayerTitle], text)) StoredSettings(layer).title = text;
    // Comes after the title is stored, so that the progress display shows the new one.
    if (progress) progress->SetText(layer.GetTitle());
    if (e[kLayerInfo].size > 0) {
      std::vector<uint8_t> info(1916);
      if (!ReadAt(file, e[kLayerInfo].offset, info.data(), info.size()) || I32(info.data(), 0) != 1916)
        return SetLayerError(error, KvtErrBadBlock), 0;
      // Whether the offsets inside the info block count from the image or from the file start is
      // told by its own switch at byte 892.
      const int64_t tableBase = I32(info.data(), 892) ? static_cast<int64_t>(base) : 0;
      double pair[2];
      std::memcpy(&pair[0], info.data() + 424, 8);
      std::memcpy(&pair[1], info.data() + 432, 8);
      _COORDINFO coord = layer.Info();
      SetCoordBlockFromLegacy(&coord, info.data() + 4, pair);
      // The zone is checked on the copy, so a block that fails never reaches the layer's frame.
      if (!CoordInfo::IsZoneInRange(coord)) return SetLayerError(error, KvtErrBadBlock), 0;
      layer.SetData(coord);
      ElementTables(layer).PolType = info[884];
      ElementTables(layer).PolCPosType = info[885];
      StoredSettings(layer).PolFillLevel = I32(info.data(), 888);
      StoredSettings(layer).NoTextAlign = I32(info.data(), 896);
      StoredSettings(layer).TextInScreen = I32(info.data(), 900);
      StoredSettings(layer).NoAttrInq = I32(info.data(), 904);
      OldElementLayout t;
      // Six directory entries of 12 bytes fill bytes 688 to 759. Polygon records have the full 60
      // bytes in this version, centre included.
      if (!FillLayout(t, info.data() + 688, tableBase, 60, error)) return 0;
      static const int kinds[4] = {KIND_NODE, KIND_ARC, KIND_POL, KIND_PNT};
      // The counts are recorded even when the flags do not ask for the elements themselves.
      for (int i = 0; i < 4; ++i) layer.SetStoredCount(kinds[i], t.count[i]);
      // The frame set above has to be in effect before ReadElements, which converts every step
      // through it.
      layer.Update();
      t.bulkOffset = tableBase + I32(info.data(), 680);
      t.bulkSize = I32(info.data(), 684);
      t.packedSize = I32(info.data(), 880);
      if ((flags & kLayerFileElements) && !KvtLayerOldIo::ReadElements(layer, file, t, progress, error)) return 0;
    }
    if ((flags & kLayerFileTables) && e[kLayerDbInfo].size > 0) {
      uint8_t db[1108];
      if (ReadAt(file, e[kLayerDbInfo].offset, db, sizeof db) && I32(db, 0) == 1108) {
        int32_t offsets[5];
        std::memcpy(offsets, db + 4, sizeof offsets);
        // These table offsets lie inside the block and were not touched by the loop over the
        // entries, so the base is passed along.
        KvtLayerLegacyIo::ReadTables(layer, file, offsets, db + 68, static_cast<int64_t>(base), false);
      }
    }
    if (e[kLayerDisp].size > 0) {
      uint8_t disp[80];
      // The 152-byte records follow the 80-byte block directly.
      if (ReadAt(file, e[kLayerDisp].offset, disp, sizeof disp) && I32(disp, 0) == 80 && I32(disp, 4) == 152)
        KvtLayerLegacyIo::ReadDisplayRecords(layer, file, e[kLayerDisp].offset + 80);
    }
    if ((flags & kLayerFileBkImage) && e[kLayerBkInfo].size > 0)
      KvtLayerLegacyIo::ReadBkImage(layer, file, e[kLayerBkInfo].offset, static_cast<int64_t>(base));
    if (e[kLayerRender].size > 0) KvtLayerLegacyIo::ReadRenderNames(layer, file, e[kLayerRender].offset);
    if (ReadNarrow(file, e[kLayerPath], text)) StoredSettings(layer).pathName = text;
    // An empty memo creates no key.
    if (ReadNarrow(file, e[kLayerMemo], text) && !text.empty()) layer.SetKey(kLayerMemoKey, text.c_str());
    if (e[kLayerScale].size > 0) {
      ScaleDispControl scale;
      if (ReadAt(file, e[kLayerScale].offset, &scale, sizeof scale)) StoredSettings(layer).scaleDispControl = scale;
    }
    if (e[kLayerSplines].size > 0 && ElementTables(layer).splineFits &&
        DocSeekBlock(file, 0, e[kLayerSplines].offset, 0)) {
      // The entry's size field may be a count: the block is bounded by the file.
      ElementTables(layer).splineFits->ReadOld(file, std::numeric_limits<int64_t>::max(), layer);
      ElementTables(layer).splineFits->PurgeStale();
    }
  } catch (const CFileException&) {
    // Whatever had been taken into the layer before the exception stays there; the caller learns
    // of it only through the 0 result.
    return SetLayerError(error, KvtErrRead), 0;
  }
  KvtLayerLegacyIo::Finish(layer, 500);
  return 1;
}

// Same sequence as version 5, with smaller blocks and with offsets used exactly as stored: no
// image start is added anywhere.
int KvtLayerOldIo::ReadVersion4(KvtLayer& layer, CFile* file, int* error, HxProgress* progress, int flags) {
  if (!file) return 0;
  try {
    LegacyFileHeader h;
    if (!ReadLegacyHeader(file, h, error)) return SetLayerError(error, KvtErrUnsupported), 0;
    std::vector<uint8_t> head(1544);
    if (!DocReadExact(file, head.data(), head.size())) return SetLayerError(error, KvtErrRead), 0;
    if (I32(head.data(), 0) != 1544) return SetLayerError(error, KvtErrBadBlock), 0;
    // This head has only nine entries, bytes 520 to 591, so any index used on it must be below 9.
    LegacyEntry e[9];
    std::memcpy(e, head.data() + 520, sizeof e);
    std::u16string text;
    if (ReadNarrow(file, e[kLayerTitle], text)) StoredSettings(layer).title = text;
    if (ReadNarrow(file, e[kLayerPath], text)) StoredSettings(layer).pathName = text;
    if (ReadNarrow(file, e[kLayerMemo], text) && !text.empty()) layer.SetKey(kLayerMemoKey, text.c_str());
    if (e[kLayerScale].size > 0) {
      ScaleDispControl scale;
      if (ReadAt(file, e[kLayerScale].offset, &scale, sizeof scale)) StoredSettings(layer).scaleDispControl = scale;
    }
    if (progress) progress->SetText(layer.GetTitle());
    if (e[kLayerInfo].size > 0) {
      std::vector<uint8_t> info(1648);
      if (!ReadAt(file, e[kLayerInfo].offset, info.data(), info.size()) || I32(info.data(), 0) != 1648)
        return SetLayerError(error, KvtErrBadBlock), 0;
      // The pair stays at 0 and 1 unless the switch at byte 636 is 1; only then are the two
      // doubles behind it used.
      double pair[2] = {0.0, 1.0};
      if (I32(info.data(), 636) == 1) {
        std::memcpy(&pair[0], info.data() + 640, 8);
        std::memcpy(&pair[1], info.data() + 648, 8);
      }
      _COORDINFO coord = layer.Info();
      SetCoordBlockFromLegacy(&coord, info.data() + 4, pair);
      if (!CoordInfo::IsZoneInRange(coord)) return SetLayerError(error, KvtErrBadBlock), 0;
      layer.SetData(coord);
      ElementTables(layer).PolType = I32(info.data(), 628);
      StoredSettings(layer).PolFillLevel = I32(info.data(), 632);
      OldElementLayout t;
      // Polygon records are 48 bytes here and end before the centre; ReadElements pads them to 60.
      if (!FillLayout(t, info.data() + 432, 0, 48, error)) return 0;
      static const int kinds[4] = {KIND_NODE, KIND_ARC, KIND_POL, KIND_PNT};
      for (int i = 0; i < 4; ++i) layer.SetStoredCount(kinds[i], t.count[i]);
      layer.Update();
      t.bulkOffset = I32(info.data(), 424);
      t.bulkSize = I32(info.data(), 428);
      t.packedSize = I32(info.data(), 624);
      if ((flags & kLayerFileElements) && !KvtLayerOldIo::ReadElements(layer, file, t, progress, error)) return 0;
    }
    if (e[kLayerDbInfo].size > 0) {
      uint8_t db[1092];
      if (ReadAt(file, e[kLayerDbInfo].offset, db, sizeof db) && I32(db, 0) == 1092) {
        int32_t offsets[5];
        std::memcpy(offsets, db + 4, sizeof offsets);
        KvtLayerLegacyIo::ReadTables(layer, file, offsets, db + 68, 0, true);
        if (I32(db, 84) < 4512) {
          // Tables of older writers whose title begins with the table or layer word keep their titles.
          const bool japanese = HxIsJapanese();
          const std::u16string words[2] = {japanese ? u"属性データベース" : u"DB", japanese ? u"レイヤー" : u"Layer"};
          for (int index = 0; index < 5; ++index) {
            const KvtDb* table = StoredSettings(layer).DbTables().Get(index);
            if (StoredSettings(layer).DbTables().IsTitleFixed(index) || !table) continue;
            const std::u16string title = table->GetTitle();
            for (const std::u16string& w : words)
              if (title.size() > w.size() && title.compare(0, w.size(), w) == 0)
                StoredSettings(layer).DbTables().SetTitleFixed(index, 1);
          }
        }
      }
    }
    if (e[kLayerDisp].size > 0) {
      uint8_t disp[84];
      // Here the block is 84 bytes and gives the position of the records at byte 16, instead of
      // having them follow directly.
      if (ReadAt(file, e[kLayerDisp].offset, disp, sizeof disp) && I32(disp, 0) == 84 && I32(disp, 4) == 152)
        KvtLayerLegacyIo::ReadDisplayRecords(layer, file, I32(disp, 16));
    }
    if ((flags & kLayerFileBkImage) && e[kLayerBkInfo].size > 0)
      KvtLayerLegacyIo::ReadBkImage(layer, file, e[kLayerBkInfo].offset, -1);
    if (e[kLayerRender].size > 0) KvtLayerLegacyIo::ReadRenderNames(layer, file, e[kLayerRender].offset);
    const int32_t end = I32(head.data(), 16);
    // Leaves the file at the position the head stores at byte 16, provided it can be reached, so
    // that a caller can read on from there.
    if (end > 0 && DocSeekBlock(file, 0, end, 0)) file->Seek(end, CFile::begin);
  } catch (const CFileException&) {
    return SetLayerError(error, KvtErrRead), 0;
  }
  KvtLayerLegacyIo::Finish(layer, 400);
  return 1;
}
