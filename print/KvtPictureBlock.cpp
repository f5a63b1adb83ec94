// The block form of a picture: the current form written and read, the three
// older forms read. Nothing read is trusted: every directory entry must lie
// inside the file, a held content is read from a copy of exactly the bytes
// its entry names, and pictures nested inside held projects stop at
// kPicMaxNesting levels.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "db/KvtDb.h"
#include "doc/BlockFile.h"
#include "doc/KvtMetafile.h"
#include "doc/LegacyFileHeader.h"
#include "image/KvtImage.h"
#include "print/KvtPicture.h"
#include "print/KvtPictureBlock.h"
#include "print/KvtPictureFiles.h"
#include "print/KvtPictureServices.h"
#include "style/RenderParams.h"
#include "util/HxEncoding.h"
#include "util/HxFileBase.h"
#include "util/HxMemFile.h"

namespace {

// Picture blocks being read on this thread, the outermost first.
thread_local int t_nReadDepth = 0;

// Counts one block for as long as it lives, so an early return or an exception from a reader still
// brings the count back down. Copying is deleted because a copy would lower the count without
// having raised it.
struct ReadDepth {
  ReadDepth() { ++t_nReadDepth; }
  ~ReadDepth() { --t_nReadDepth; }
  ReadDepth(const ReadDepth&) = delete;
  ReadDepth& operator=(const ReadDepth&) = delete;
  // The count already includes the block being opened. With a limit of 4, the fourth nested block
  // gives 4 > 4 and is read, while the fifth gives 5 > 4 and is refused.
  bool TooDeep() const { return t_nReadDepth > kPicMaxNesting; }
};

void SetError(int* error, int code) {
  if (error) *error = code;
}

// Reads `size` bytes at base + offset when they lie inside the file.
bool ReadBytesAt(CFile* file, uint64_t base, int64_t offset, void* out, uint64_t size) {
  return DocSeekBlock(file, base, offset, size) && DocReadExact(file, out, size);
}

// A fixed item: the entry must say one item of exactly `size` bytes and the
// item must begin with its size (unless `checkSize` is off).
template <class Item>
bool ReadFixedItem(CFile* file, uint64_t base, int32_t count, int64_t length, int64_t offset, Item& out,
                   bool checkSize = true) {
  // The directory entry is checked before the file is touched, so an entry with another count or
  // length costs no read.
  if (count != 1 || length != static_cast<int64_t>(sizeof(Item))) return false;
  // The item is read into a local and copied to `out` only after all checks pass, so a failed read
  // leaves the caller's value as it was.
  Item item{};
  if (!ReadBytesAt(file, base, offset, &item, sizeof item)) return false;
  int32_t first = 0;
  std::memcpy(&first, &item, sizeof first);
  // Item must be at least four bytes long and start with its size when `checkSize` is on. The
  // palette window is the one item read with the check off.
  if (checkSize && first != static_cast<int32_t>(sizeof(Item))) return false;
  out = item;
  return true;
}

// The bytes an entry names, as a file of their own that keeps the outer
// file's path (contents resolve their own references against it).
struct EntryView {
  // Declared before `file`, so that the memory file is destroyed first and its buffer outlives it.
  std::vector<BYTE> bytes;
  std::unique_ptr<HxMemFile> file;
};

bool OpenEntryView(CFile* file, uint64_t base, int64_t offset, int64_t length, EntryView& view) {
  // The upper limit is what fits the 32-bit unsigned size passed to HxMemFile below; a longer
  // entry would be cut short by the cast. Zero and negative lengths fail here too.
  if (length <= 0 || static_cast<uint64_t>(length) > 0xFFFFFFFFull) return false;
  // The range is checked against the file before the buffer is sized, so a false length in an
  // entry cannot cause a large allocation.
  if (!DocSeekBlock(file, base, offset, static_cast<uint64_t>(length))) return false;
  view.bytes.resize(static_cast<size_t>(length));
  if (!DocReadExact(file, view.bytes.data(), view.bytes.size())) return false;
  view.file = std::make_unique<HxMemFile>(view.bytes.data(), static_cast<unsigned>(view.bytes.size()), 0, FALSE);
  view.file->SetFilePath(file->GetFilePath());
  // Leave the outer file after the item, as a content reading it would.
  file->Seek(static_cast<int64_t>(base) + offset + length, CFile::begin);
  return true;
}

// A new empty content document for a type; null for types without content.
std::unique_ptr<KvtBase> NewContent(int type) {
  switch (type) {
    case kPicImage: return std::make_unique<KvtImage>();
    case kPicMetafile: return std::make_unique<KvtMetafile>();
    case kPicPalette: return std::make_unique<RenderParams>();
    case kPicDb: return std::make_unique<KvtDb>();
    case kPicProject:
      // Projects come from the registered services, so without services a project block has no
      // content to read into and the result is null, as for a type without content.
      if (KvtPictureServices* services = KvtGetPictureServices()) return services->NewProject();
      return nullptr;
    default: return nullptr;
  }
}

HxRotRect FromStored(const PictureRotRect& r) {
  HxRotRect out;
  out.cx = r.cx;
  out.cy = r.cy;
  out.width = r.width;
  out.height = r.height;
  out.angle = r.angle;
  return out;
}

PictureRotRect ToStored(const HxRotRect& r) { return {r.cx, r.cy, r.width, r.height, r.angle}; }

// A text of 8-bit characters in the console code page, `length` bytes.
std::u16string ReadNarrowAt(CFile* file, uint64_t base, int32_t offset, int32_t length) {
  // The bytes must be there before anything is allocated for them.
  if (length <= 0 || offset < 0 || !DocSeekBlock(file, base, offset, static_cast<uint64_t>(length))) return {};
  std::vector<char> bytes(static_cast<size_t>(length));
  if (!DocReadExact(file, bytes.data(), bytes.size())) return {};
  std::u16string out;
  HxNarrowToCStringN(bytes.data(), length, out);
  return out;
}

}  // namespace

// The readers and the writer, with the picture's fields at hand.
struct KvtPictureBlockIo {
  // A reference, so the object is meant for one call on a living picture. The readers set fields
  // as they go: when a later item fails, the fields already taken keep their new values.
  KvtPicture& p;

  // ---- pieces shared by the forms ----

  void TakeCommonHead(const PictureHeadCommon& h, bool current) {
    p.m_nType = h.Type;
    p.m_nStatus = h.Status;
    p.m_nLevel = h.Level;
    // The older directory form passes false here, and the picture then keeps its own draw order
    // and legend flags, whatever the header holds in those places.
    if (current) {
      p.m_nDrawOrder = h.DrawOrder;
      p.m_nLegendFlags = h.LegendFlags;
    }
    p.m_bTransparent = h.Transparent;
    p.m_ImageColor = h.ImageColor;
    p.m_TpColor = h.TpColor;
    p.m_bSuspendRotation = h.SuspendRotation;
    p.m_bClearBackground = h.ClearBackground;
    p.m_bNoGdiPlus = h.NoGdiPlus;
    p.m_nMemFixMode = h.MemFixMode;
    // Only the low byte of the stored mask is used, so 0x1FF becomes 0xFF. The whole record is
    // reset from it, which gives a usable record even when the block has no bit mask entry; a
    // valid entry replaces it later.
    p.m_BitMaskRecord.Reset(static_cast<BYTE>(h.BitMask & 0xFF));
    p.m_bAlphaFlag = h.AlphaFlag;
    p.m_nAlpha = h.Alpha;
  }

  // The option values both table-option items carry (the font apart).
  template <class Options>
  void TakeTableValues(const Options& o) {
    p.m_TextColor = o.TextColor;
    p.m_FrameColor = o.FrameColor;
    p.m_fFrameWidth = o.FrameWidth;
    p.m_LineColor = o.LineColor;
    p.m_fLineWidth = o.LineWidth;
    p.m_FillColor = o.FillColor;
    p.m_bSizeFix = o.SizeFix;
    p.m_bFrame = o.Frame;
    p.m_bLine = o.Line;
    p.m_bFill = o.Fill;
    p.m_bFieldName = o.FieldName;
    p.m_bSelectedRec = o.SelectedRec;
  }

  void TakeTableOptions(const PictureTableOptions& o) {
    p.m_Font = o.Font;
    TakeTableValues(o);
  }

  void TakeTableOptions168(const PictureTableOptions168& o) {
    // This older item holds its font name in 8-bit characters, so the record is widened instead of
    // assigned. The remaining values have the same names in both items and go through the shared
    // template.
    HxWidenNameRecord(o.Font, &p.m_Font);
    TakeTableValues(o);
  }

  // The frame of a stored block, when its zone can be used.
  void TakeFrame(const _COORDINFO& block) {
    // A block with an unusable zone is not an error: the picture keeps the frame it had and the
    // read goes on.
    if (CoordInfo::IsZoneInRange(block)) p.SetCoordBlock(block);
  }

  void CompleteViewRect() {
    if (p.m_nType != kPicProject || !p.m_pContent) return;
    // A view with a positive width and height is kept. Otherwise the whole area of the project is
    // taken, and if the services are absent or report no area the view stays as it is.
    if (p.m_ViewRect.width > 0 && p.m_ViewRect.height > 0) return;
    HxRotRect area;
    if (KvtPictureServices* services = KvtGetPictureServices())
      if (services->GetAllArea(p.m_pContent.get(), area)) p.m_ViewRect = area;
  }

  // A freshly read content becomes the picture's, with the follow-up its kind asks for.
  void AdoptContent(std::unique_ptr<KvtBase> content) {
    // The raw pointer is taken before the move because `content` is empty afterwards, while the
    // follow-up still needs the object.
    KvtBase* raw = content.get();
    p.m_pContent = std::move(content);
    if (p.m_nType == kPicProject) {
      if (KvtPictureServices* services = KvtGetPictureServices()) {
        services->Refresh(raw);
        HxRotRect area;
        // This is a starting value. In the directory form a stored project view is read after the
        // content and replaces it.
        if (services->GetAllArea(raw, area)) p.m_ViewRect = area;
      }
    } else if (p.m_nType == kPicDb) {
      auto* table = static_cast<KvtDb*>(raw);
      // The manager is set before the refresh, so the table is already attached to it when it
      // refreshes. The font taken afterwards is likewise provisional, since stored table options
      // are read later and overwrite it.
      table->SetMgr(p.GetMgr());
      table->Refresh(0xFFFF);
      p.m_Font = table->GetFont();
    }
  }

  // Reads a held content of the picture's type from the bytes an entry names.
  int ReadHeldContent(CFile* file, uint64_t base, int64_t offset, int64_t length, int* error,
                      HxProgress* progress, bool legacy) {
    // The view ends with this call while an accepted content lives on in the picture, so a content
    // must not keep the file it was read from.
    EntryView view;
    std::unique_ptr<KvtBase> content = NewContent(p.m_nType);
    // This test comes before the entry is opened, so for a type without content even a bad entry
    // is ignored. A project without services also gets 1 here; the caller's final check then finds
    // no content and no path and fails the block.
    if (!content) return 1;  // other types read nothing here
    if (!OpenEntryView(file, base, offset, length, view)) {
      SetError(error, kPicErrForm);
      return 0;
    }
    int ok = 0;
    if (!legacy) {
      ok = content->ReadBinary(view.file.get(), error, progress);
    } else {
      // The static casts hold because NewContent chose the class from the same m_nType; a type
      // added there needs a case here as well, or its legacy read ends with `ok` still 0.
      switch (p.m_nType) {
        case kPicImage: ok = static_cast<KvtImage*>(content.get())->ReadLegacy(view.file.get(), error, progress); break;
        case kPicMetafile:
          ok = static_cast<KvtMetafile*>(content.get())->ReadBlock(view.file.get(), error, progress);
          break;
        case kPicPalette:
          ok = static_cast<RenderParams*>(content.get())->ReadLegacy(view.file.get(), error, progress);
          break;
        case kPicProject:
          if (KvtPictureServices* services = KvtGetPictureServices())
            ok = services->ReadLegacyProject(content.get(), view.file.get(), error, progress);
          break;
        case kPicDb: ok = static_cast<KvtDb*>(content.get())->ReadLegacy(view.file.get(), error, progress, 0); break;
        default: break;
      }
    }
    // A content that failed to read is dropped here, before it reaches the picture, so the
    // previous content stays in place.
    if (!ok) return 0;
    AdoptContent(std::move(content));
    return 1;
  }

  // ---- the current and the 1140-byte form ----

  int ReadDirectoryForm(CFile* file, uint64_t base, const PictureHeadCommon& head, const _COORDINFO& coord,
                        const _FILEPTR (&e)[16], uint32_t transparentEx, bool current, bool infoOnly, int* error,
                        HxProgress* progress, const std::u16string& basePath) {
    TakeCommonHead(head, current);
    if (current) p.m_nTransparentEx = transparentEx;
    // Marks the picture as read for information only, with its path unresolved and its content not
    // loaded.
    if (infoOnly) p.SetKeyInt(u"@ReadInfo", 1);
    std::u16string text;
    ReadFilePtrString(file, &e[kPicEntryTitle], text, base, 0);
    p.m_strTitle = text;

    if (e[kPicEntryPath].count > 0) {
      std::u16string stored;
      ReadFilePtrString(file, &e[kPicEntryPath], stored, base, 0);
      if (infoOnly) {
        // An information read keeps the path exactly as stored and looks for no file, which is why
        // it can be called with an empty base path.
        p.m_strPathName = stored;
      } else {
        std::string folder;
        p.m_strPathName = KvtPictureResolvePath(stored, basePath, &folder);
        p.SetCheckedFolder(p.m_strPathName, std::move(folder));
        // Only a palette is loaded from its path at once, because its stored window has to be
        // applied to the loaded object. Other types just record the path here.
        if (p.m_nType == kPicPalette) {
          if (!p.LoadFile(p.m_strPathName, error, progress)) return 0;
          PaletteWindow window{};
          // The window is optional: when the entry is absent or has the wrong size, the palette
          // keeps the window it was loaded with.
          const _FILEPTR& w = e[kPicEntryPaletteWindow];
          if (auto* palette = dynamic_cast<RenderParams*>(p.m_pContent.get()))
            if (ReadFixedItem(file, base, w.count, w.length, w.offset, window, false))
              palette->SetPaletteWindow(window);
        }
      }
    }
    const _FILEPTR& c = e[kPicEntryContent];
    // The content is read before the table options and the project view, because adopting it sets
    // the font and the view rectangle that those items then override. Swapping the order would
    // lose the stored values.
    if (!infoOnly && c.length > 0) {
      if (!ReadHeldContent(file, base, c.offset, c.length, error, progress, false)) return 0;
    }
    const _FILEPTR& t = e[kPicEntryTableOptions];
    if (t.count > 0) {
      PictureTableOptions options{};
      if (ReadFixedItem(file, base, t.count, t.length, t.offset, options)) TakeTableOptions(options);
    }
    const _FILEPTR& v = e[kPicEntryProjectView];
    if (v.count > 0) {
      PictureProjectView view{};
      if (ReadFixedItem(file, base, v.count, v.length, v.offset, view)) p.m_ViewRect = FromStored(view.View);
    }
    const _FILEPTR& b = e[kPicEntryBitMask];
    // The record reader starts at the current file position, so the successful seek in this
    // condition is what places it on the entry.
    if (b.count > 0 && b.length == Block180Record::kSize && DocSeekBlock(file, base, b.offset, b.length))
      ReadFixedRecord180(&p.m_BitMaskRecord, file, static_cast<int>(b.length));
    const _FILEPTR& s = e[kPicEntryScaleRange];
    if (s.length > 0) {
      ScaleDispControl range{};
      // This item is checked by its length alone, with no test of a leading size field.
      if (s.length == static_cast<int64_t>(sizeof range) &&
          ReadBytesAt(file, base, s.offset, &range, sizeof range))
        p.m_ScaleDispControl = range;
    }
    if (current) {
      const _FILEPTR& vp = e[kPicEntryViewport];
      if (vp.count > 0) {
        PictureViewport item{};
        if (ReadFixedItem(file, base, vp.count, vp.length, vp.offset, item)) {
          p.m_nViewportArg = item.Arg;
          p.m_nViewportMode = item.Mode;
          p.m_ViewportRect = FromStored(item.Rect);
          p.m_dViewportValue = item.Value;
          // The text reference inside the viewport item counts from the start of the block, like
          // the directory entries, and not from the start of the item.
          ReadFilePtrSString(file, &item.Ref, p.m_strViewportRef, base, 0);
        }
      }
      ReadFilePtrString(file, &e[kPicEntryDb2Ref], p.m_strDb2Ref, base, 0);
      if (e[kPicEntryPaletteRef].length > 0) {
        ReadFilePtrString(file, &e[kPicEntryPaletteRef], p.m_strPaletteSourceRef, base, 0);
        // A palette reference turns the picture into a slave whatever type the header gave. This
        // must happen before `type` is copied below, since the final check accepts a slave without
        // path or content.
        p.m_nType = kPicPaletteSlave;
      }
    }
    p.m_dAngle = head.Angle;
    TakeFrame(coord);
    const int type = p.m_nType;
    if (type == kPicScaleBar || type == kPicCompass || (current && type == kPicViewport)) p.SetKind(type, kPicReleaseOld);
    // An information read succeeds even for a block with neither content nor path, so the checks
    // below apply to full reads only.
    if (infoOnly) return 1;
    if (!current) p.SetFormatVersion(600);
    // A full read needs something to show: a path, a content, or a type that does without both. An
    // image block with an empty path and a content length of 0 therefore ends in the final return
    // 0.
    if (!p.m_strPathName.empty() || p.m_pContent) return 1;
    if (type == kPicScaleBar || type == kPicCompass) return 1;
    if (current && (type == kPicPaletteSlave || type == kPicDb2 || type == kPicViewport)) return 1;
    return 0;
  }

  int ReadCurrent(CFile* file, int* error, HxProgress* progress, const std::u16string& basePath, bool infoOnly) {
    const uint64_t base = file->GetPosition();
    PictureHead1268 head{};
    if (!DocReadExact(file, &head, sizeof head) || head.Head.Size != static_cast<int32_t>(sizeof head)) {
      // Each reader tries its own header and, on a short read or another size, goes back to the
      // start and hands over to the next older form: 1268, 1140, 740, then 96. The seek is needed
      // because the next reader takes the current position as its base. A small old block at the
      // end of the file fails the long header read and still reaches its own reader this way.
      file->Seek(static_cast<int64_t>(base), CFile::begin);
      int own = 0;
      if (infoOnly) {
        // The older readers have no information mode, so here an older block is read in full,
        // including its content.
        const int ok = Read1140(file, &own, progress);
        if (ok) CompleteViewRect();
        return ok;
      }
      // The older reader reports into `own`, so its codes do not reach the caller. The caller sees
      // the form error, or 0 once an older form has succeeded.
      SetError(error, kPicErrForm);
      const int ok = Read1140(file, &own, progress);
      if (ok) {
        SetError(error, 0);
        CompleteViewRect();
      }
      return ok;
    }
    const int ok = ReadDirectoryForm(file, base, head.Head, head.Coord, head.Entry, head.TransparentEx, true,
                                     infoOnly, error, progress, basePath);
    return ok;
  }

  int Read1140(CFile* file, int* error, HxProgress* progress) {
    const uint64_t base = file->GetPosition();
    PictureHead1140 head{};
    if (!DocReadExact(file, &head, sizeof head) || head.Head.Size != static_cast<int32_t>(sizeof head)) {
      file->Seek(static_cast<int64_t>(base), CFile::begin);
      SetError(error, kPicErrForm);
      int own = 0;
      const int ok = Read740(file, &own, progress);
      if (ok) {
        SetError(error, 0);
        CompleteViewRect();
      }
      return ok;
    }
    _FILEPTR entries[16];
    // The older entries are converted to the current layout so that both directory forms share one
    // reader. The block start stays the base for their offsets.
    for (int i = 0; i < 16; ++i) ConvertFilePtrS(&head.Entry[i], &entries[i]);
    // Paths in this form resolve against the file's own path; a base path given to ReadCurrent is
    // not passed down to here.
    return ReadDirectoryForm(file, base, head.Head, head.Coord, entries, 0, false, false, error, progress,
                             file->GetFilePath());
  }

  int Read740(CFile* file, int* error, HxProgress* progress) {
    const uint64_t base = file->GetPosition();
    PictureHead740 head{};
    if (!DocReadExact(file, &head, sizeof head) || head.Size != static_cast<int32_t>(sizeof head)) {
      file->Seek(static_cast<int64_t>(base), CFile::begin);
      return Read96(file, error, progress);
    }
    p.m_nType = head.Type;
    p.m_nStatus = head.Status;
    p.m_nLevel = head.Level;
    p.m_bTransparent = head.Transparent;
    p.m_ImageColor = head.ImageColor;
    p.m_TpColor = head.TpColor;
    p.m_bSuspendRotation = head.SuspendRotation;
    p.m_bClearBackground = head.ClearBackground;
    // This header has only the mask value, so the other parts of the record are left alone.
    p.m_BitMaskRecord.BitMask = static_cast<BYTE>(head.BitMask & 0xFF);
    p.m_bAlphaFlag = head.AlphaFlag;
    p.m_nAlpha = head.Alpha;
    p.m_dAngle = head.Angle;
    // The entries have fixed roles: 0 is the title, 1 the path, 2 the held content, and 3 either
    // the palette window or the table options, depending on the type.
    const PictureEntry8* e = head.Entry;
    if (e[0].Length > 0) p.m_strTitle = ReadNarrowAt(file, base, e[0].Offset, e[0].Length);
    if (e[1].Length > 0) {
      std::string folder;
      const std::u16string path =
          KvtPictureResolvePath(ReadNarrowAt(file, base, e[1].Offset, e[1].Length), file->GetFilePath(), &folder);
      p.SetCheckedFolder(path, std::move(folder));
      // Unlike the directory form, this one loads the file at once for every type, and a file that
      // cannot be loaded fails the whole block.
      if (!p.LoadFile(path, error, progress)) return 0;
      if (p.m_nType == kPicPalette && p.m_pContent) {
        uint8_t old[520];
        if (e[3].Length > 0 && ReadBytesAt(file, base, e[3].Offset, old, sizeof old)) {
          PaletteWindow window{};
          // The conversion fills 552 bytes, so PaletteWindow must never become smaller than that.
          ConvertPaletteWindow520(old, reinterpret_cast<uint8_t*>(&window));
          if (auto* palette = dynamic_cast<RenderParams*>(p.m_pContent.get())) palette->SetPaletteWindow(window);
        }
      }
    }
    if (e[2].Length > 0) {
      if (!ReadHeldContent(file, base, e[2].Offset, e[2].Length, error, progress, true)) return 0;
    }
    // Entry 3 counts as table options only for a table picture and only with the exact length; the
    // size inside the item is then compared as well. On a mismatch the picture keeps the values it
    // had.
    if (e[3].Length == static_cast<int32_t>(sizeof(PictureTableOptions168)) && p.m_nType == kPicDb) {
      PictureTableOptions168 options{};
      if (ReadBytesAt(file, base, e[3].Offset, &options, sizeof options) &&
          options.Size == static_cast<int32_t>(sizeof options))
        TakeTableOptions168(options);
    }
    // Starts from the picture's present frame, so a field that the conversion does not set keeps
    // its value.
    _COORDINFO block = p.Info();
    SetCoordBlockFromLegacy(&block, head.LegacyCoord, nullptr);
    TakeFrame(block);
    p.SetFormatVersion(500);
    // A path alone is not enough here, since it has already been loaded and must have produced a
    // content. Scale bars and compasses need none.
    return (p.m_pContent || p.m_nType == kPicScaleBar || p.m_nType == kPicCompass) ? 1 : 0;
  }

  int Read96(CFile* file, int* error, HxProgress* progress) {
    PictureHead96 head{};
    // This is the last form in the chain, so another size means failure with nothing further to
    // try.
    if (!DocReadExact(file, &head, sizeof head) || head.Size != static_cast<int32_t>(sizeof head)) return 0;
    p.m_nStatus = head.Status;
    p.m_nLevel = head.Level;
    p.m_bTransparent = head.Transparent;
    p.m_ImageColor = head.ImageColor;
    p.m_TpColor = head.TpColor;
    p.m_bSuspendRotation = head.SuspendRotation;
    p.m_BitMaskRecord.BitMask = static_cast<BYTE>(head.BitMask & 0xFF);
    // There is no directory in this form: the content follows the header directly and is read from
    // the outer file itself, not from a copy of an entry's bytes. The stored type only selects the
    // case; types not listed are refused.
    switch (head.Type) {
      case kPicImage: {
        auto image = std::make_unique<KvtImage>();
        // The new object is handed to the picture only after it has been read, so a failure here
        // leaves the old content in place.
        if (!image->ReadLegacy(file, error, progress)) return 0;
        p.SetImage(std::move(image), kPicReleaseOld);
        break;
      }
      case kPicMetafile: {
        auto metafile = std::make_unique<KvtMetafile>();
        if (!metafile->ReadBlock(file, error, progress)) return 0;
        p.SetMetafile(std::move(metafile), kPicReleaseOld);
        break;
      }
      case kPicPalette: {
        auto palette = std::make_unique<RenderParams>();
        if (!palette->ReadBinary(file, error, progress)) return 0;
        p.SetRenderParams(std::move(palette), kPicReleaseOld);
        break;
      }
      case kPicScaleBar:
      case kPicCompass: {
        PictureLegacyMark mark{};
        if (!DocReadExact(file, &mark, sizeof mark)) return 0;
        p.SetKind(head.Type, kPicReleaseOld);
        _COORDINFO block = p.Info();
        SetCoordBlockFromLegacy(&block, mark.LegacyCoord, nullptr);
        TakeFrame(block);
        // The title may fill its whole field without a terminating zero, so the search for the end
        // stops at the size of the field.
        const size_t n = strnlen(mark.Title, sizeof mark.Title);
        std::u16string title;
        HxNarrowToCStringN(mark.Title, static_cast<int>(n), title);
        p.m_strTitle = title;
        break;
      }
      default: return 0;
    }
    p.SetFormatVersion(400);
    return 1;
  }

  // ---- writing ----

  int Write(CFile* file, int* error, HxProgress* progress) {
    // Entry offsets count from here, so a block can sit anywhere in a file. With a start of 5000
    // and a content from 6300 to 6800, the entry gets offset 1300 and length 500; if the block
    // begins at 7000 in another file, the reader finds the content at 8300.
    const uint64_t start = file->GetPosition();
    PictureHead1268 head{};
    PictureHeadCommon& h = head.Head;
    h.Size = sizeof head;
    h.Type = p.m_nType;
    h.Level = p.m_nLevel;
    h.DrawOrder = p.m_nDrawOrder;
    h.Status = p.m_nStatus;
    h.Transparent = p.m_bTransparent;
    h.SuspendRotation = p.m_bSuspendRotation;
    h.ClearBackground = p.m_bClearBackground;
    h.ImageColor = p.m_ImageColor;
    h.TpColor = p.m_TpColor;
    h.Angle = p.m_dAngle;
    h.BitMask = p.m_BitMaskRecord.BitMask;
    h.AlphaFlag = p.m_bAlphaFlag;
    h.Alpha = p.m_nAlpha;
    h.NoGdiPlus = static_cast<uint8_t>(p.m_bNoGdiPlus);
    h.MemFixMode = static_cast<uint8_t>(p.m_nMemFixMode);
    h.LegendFlags = static_cast<uint8_t>(p.m_nLegendFlags);
    head.Coord = p.Info();
    head.TransparentEx = p.m_nTransparentEx;
    // This first write only reserves the room, since the entries are still empty. The items go
    // after it and fill in the entries as they are written.
    file->Write(&head, sizeof head);
    _FILEPTR* e = head.Entry;

    WriteFilePtrString(file, &e[kPicEntryTitle], p.m_strTitle, start, 0);
    const std::u16string path = p.GetPathName();
    // A path takes precedence over a held content: a picture with a path stores the reference and,
    // for a palette, its window, but not the content.
    if (!path.empty()) {
      WriteFilePtrString(file, &e[kPicEntryPath], path, start, 0);
      if (p.m_nType == kPicPalette) {
        PaletteWindow window{};
        if (auto* palette = dynamic_cast<RenderParams*>(p.m_pContent.get()))
          if (palette->GetPaletteWindow(window))
            WriteFilePtrBlock(file, &e[kPicEntryPaletteWindow], &window, sizeof window, 1, start, 0);
      }
      p.SetModified(FALSE);
    } else if (p.m_pContent && KvtPicture::IsContentKind(p.m_nType)) {
      const uint64_t at = file->GetPosition();
      if (!p.m_pContent->WriteBinary(file, error, progress)) return 0;
      const uint64_t end = file->GetPosition();
      // The count holds the picture type instead of a number of items. The reader goes by the
      // length of this entry and ignores the count.
      e[kPicEntryContent].count = p.m_nType;
      e[kPicEntryContent].length = static_cast<int64_t>(end - at);
      e[kPicEntryContent].offset = static_cast<int64_t>(at - start);
    }
    if (p.m_nType == kPicDb || p.m_nType == kPicDb2) {
      PictureTableOptions o{};
      o.Size = sizeof o;
      o.Font = p.m_Font;
      o.TextColor = p.m_TextColor;
      o.FrameColor = p.m_FrameColor;
      o.FrameWidth = p.m_fFrameWidth;
      o.LineColor = p.m_LineColor;
      o.LineWidth = p.m_fLineWidth;
      o.FillColor = p.m_FillColor;
      o.SizeFix = static_cast<uint8_t>(p.m_bSizeFix);
      o.Frame = static_cast<uint8_t>(p.m_bFrame);
      o.Line = static_cast<uint8_t>(p.m_bLine);
      o.Fill = static_cast<uint8_t>(p.m_bFill);
      o.FieldName = static_cast<uint8_t>(p.m_bFieldName);
      o.SelectedRec = static_cast<uint8_t>(p.m_bSelectedRec);
      WriteFilePtrBlock(file, &e[kPicEntryTableOptions], &o, sizeof o, 1, start, 0);
    } else if (p.m_nType == kPicProject) {
      PictureProjectView view{};
      view.Size = sizeof view;
      view.View = ToStored(p.m_ViewRect);
      WriteFilePtrBlock(file, &e[kPicEntryProjectView], &view, sizeof view, 1, start, 0);
    } else if (p.m_nType == kPicViewport) {
      PictureViewport item{};
      item.Size = sizeof item;
      item.Arg = p.m_nViewportArg;
      item.Mode = p.m_nViewportMode;
      item.Rect = ToStored(p.m_ViewportRect);
      item.Value = p.m_dViewportValue;
      // The text is written before the item because writing it fills item.Ref, and the item has to
      // reach the file with that reference in it.
      WriteFilePtrSString(file, &item.Ref, p.m_strViewportRef, start, 0);
      WriteFilePtrBlock(file, &e[kPicEntryViewport], &item, sizeof item, 1, start, 0);
    }
    const uint64_t maskAt = file->GetPosition();
    p.m_BitMaskRecord.WriteBlock(file);
    e[kPicEntryBitMask].count = 1;
    e[kPicEntryBitMask].length = Block180Record::kSize;
    e[kPicEntryBitMask].offset = static_cast<int64_t>(maskAt - start);
    WriteFilePtrBlock(file, &e[kPicEntryScaleRange], &p.m_ScaleDispControl, sizeof(ScaleDispControl), 1, start, 0);
    WriteFilePtrString(file, &e[kPicEntryDb2Ref], p.m_strDb2Ref, start, 0);
    if (p.m_nType == kPicPaletteSlave) {
      p.GetPaletteSource();
      WriteFilePtrString(file, &e[kPicEntryPaletteRef], p.m_strPaletteSourceRef, start, 0);
    }
    const uint64_t end = file->GetPosition();
    // The header is written again over the reserved room, now with all entries filled in. The
    // position then returns to the end of the block, so that whatever the caller writes next
    // follows it and does not overwrite the items.
    file->Seek(static_cast<int64_t>(start), CFile::begin);
    file->Write(&head, sizeof head);
    file->Seek(static_cast<int64_t>(end), CFile::begin);
    SetError(error, 0);
    return 1;
  }
};

void ConvertPaletteWindow520(const uint8_t old[520], uint8_t out[552]) {
  // Clearing first matters because the copies below leave gaps: bytes 264 to 271, for example,
  // receive nothing and stay zero.
  std::memset(out, 0, 552);
  int32_t first = 0;
  std::memcpy(&first, old, 4);
  // The size field is changed to the new size only if it held the old one; any other value becomes
  // 0.
  const int32_t size = first == 520 ? 552 : 0;
  std::memcpy(out, &size, 4);
  std::memcpy(out + 4, old + 4, 128);
  std::memcpy(out + 132, old + 132, 12);
  // The name record has 60 bytes in the old layout (144 to 203) and 92 in the new one (144 to
  // 235). Everything after it therefore moves by 32: old 204 goes to 236, old 240 to 272, old 268
  // to 300, and the total grows from 520 to 552.
  HxWidenNameRecord(old + 144, out + 144);
  std::memcpy(out + 236, old + 204, 20);
  std::memcpy(out + 256, old + 224, 8);
  std::memcpy(out + 272, old + 240, 24);
  std::memcpy(out + 296, old + 264, 3);
  std::memcpy(out + 300, old + 268, 3);
}

int KvtPicture::WriteBlock(CFile* file, int* error, HxProgress* progress) {
  if (!file) return 0;
  try {
    // Exceptions from the file or from memory end here and become the write error with a result of
    // 0, so callers need to check only the result.
    return KvtPictureBlockIo{*this}.Write(file, error, progress);
  } catch (const CFileException&) {
    SetError(error, kPicErrWrite);
    return 0;
  } catch (const CMemoryException&) {
    SetError(error, kPicErrWrite);
    return 0;
  }
}

namespace {

// Runs one reader of the picture's block under the nesting limit; a file
// error while reading fails the read with 1002.
template <class Read>
int GuardedRead(CFile* file, int* error, Read read) {
  if (!file) return 0;
  // Only the public entry points pass through here. The readers call each other directly when they
  // fall back to an older form, so trying several forms of one block counts as a single level.
  ReadDepth depth;
  if (depth.TooDeep()) {
    SetError(error, kPicErrForm);
    return 0;
  }
  try {
    return read();
  } catch (const CFileException&) {
    SetError(error, kPicErrForm);
    return 0;
  }
}

}  // namespace

int KvtPicture::ReadBlock(CFile* file, int* error, HxProgress* progress, const std::u16string& basePath) {
  return GuardedRead(file, error, [&] {
    return KvtPictureBlockIo{*this}.ReadCurrent(file, error, progress, basePath, false);
  });
}

int KvtPicture::ReadBlockInfo(CFile* file) {
  return GuardedRead(file, nullptr, [&] {
    return KvtPictureBlockIo{*this}.ReadCurrent(file, nullptr, nullptr, std::u16string(), true);
  });
}

int KvtPicture::ReadBlock1140(CFile* file, int* error, HxProgress* progress) {
  // Starts the chain at this form and still falls back to the two older ones. A block that really
  // has this form keeps the view rectangle as read, since only the fallback paths complete it.
  return GuardedRead(file, error, [&] { return KvtPictureBlockIo{*this}.Read1140(file, error, progress); });
}

int KvtPicture::ReadBlock740(CFile* file, int* error, HxProgress* progress) {
  return GuardedRead(file, error, [&] { return KvtPictureBlockIo{*this}.Read740(file, error, progress); });
}

int KvtPicture::ReadBlock96(CFile* file, int* error, HxProgress* progress) {
  // No older form follows, so a block of another size simply fails.
  return GuardedRead(file, error, [&] { return KvtPictureBlockIo{*this}.Read96(file, error, progress); });
}
