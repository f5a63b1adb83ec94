// KvtWaiLayer: one level of an image catalogue. A level lists georeferenced
// image files that together cover an area at one ground resolution, with the
// display options shared by all of them. An entry holds no pixels: it holds
// the file's path (an offset into the level's path pool), its bitmap header
// and its frame; the pixels come on demand through the catalogue.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "coord/CoordInfo.h"
#include "doc/KvtBase.h"
#include "platform/win/WinTypes.h"
#include "style/ScaleDispControl.h"

class KvtImage;
class KvtWai;
class KvtWImage;
struct WaiRect;
class StringPool;

#pragma pack(push, 4)
// The stored image record: the first 756 bytes of an entry.
struct _KvtWaiImageF {
  int32_t Path;        // byte offset of the path text in the level's pool
  int32_t WE;          // drawing-order key, smallest first
  int32_t LevelNo;     // scratch: the level's index, written by the catalogue
  uint8_t Status;      // bit 0: read; bit 4: tiled TIFF pyramid
  uint8_t Hide;        // 1: not drawn
  uint8_t Cmyk;        // 1: 32-bit pixels are CMYK
  uint8_t Reserved;
  double Resolution;   // pixels per metre along x
  BITMAPINFOHEADER Header;
  _COORDINFO Frame;
};

// One image entry: the stored record, then the loaded image (owned by the
// catalogue's cache; null in every stored form).
struct _KvtWaiImage : _KvtWaiImageF {
  uint32_t Reserved32;
  BYTE* Image;
};
#pragma pack(pop)

static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(_KvtWaiImageF) == 756, "image records are stored as 756 bytes");
static_assert(sizeof(_KvtWaiImage) == 768);

// The image record of version-6 blocks: the stored record and 4 reserved bytes.
struct _KvtWaiImage32 {
  _KvtWaiImageF Record;
  uint32_t Reserved;
};
static_assert(sizeof(_KvtWaiImage32) == 760);

// Status bits of an entry.
enum : uint8_t { kWaiImageRead = 0x01, kWaiImageTiledTiff = 0x10, kWaiImageLoadBits = 0x0F };
// An entry's status byte as a paint reads it: paints beside it may mark the
// entry read meanwhile (the only change a paint makes to an entry).
uint8_t WaiEntryStatus(const _KvtWaiImage& entry);

// The bit-mask record handed whole to the image blitter.
#pragma pack(push, 1)
struct WaiBitMask {
  uint8_t BitMask = 0;
  uint8_t BitMaskC = 0;
  uint8_t Reserved[2] = {};
  COLORREF BitMaskColors[8] = {};
};
#pragma pack(pop)
static_assert(sizeof(WaiBitMask) == 36);

class KvtWaiLayer : public KvtBase {
  KVT_DECLARE_DYNCREATE(KvtWaiLayer)

public:
  KvtWaiLayer();
  ~KvtWaiLayer() override;

  void SetMgr(KvtMgr* mgr) override;
  BOOL IsModified() const override;
  BOOL ReadBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL WriteBinary(CFile* file, int* error, HxProgress* progress) override;
  // The element "KvtWaiLayer" with its options and one "WAI" element per
  // entry of a plane, degree or paper frame.
  int OnXmlElement(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlClose(KvtBaseParser* parser) override;
  BOOL WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) override;
  // The version-6 level block at the file's position: records of 760 bytes
  // over a raw path pool of UTF-16 or narrow (CP932) texts. Narrow paths are
  // converted once, logged and leave the level modified.
  BOOL ReadBinaryV6(CFile* file, int* error, HxProgress* progress);
  // The version-5 level block (444-byte header, 1044-byte records with
  // narrow paths); a block of another version is read as version 1.
  BOOL ReadBinaryV5(CFile* file, int* error, HxProgress* progress);
  // The version-1 level block: a 1040-byte header, then 984-byte records.
  BOOL ReadBinaryV1(CFile* file, int* error, HxProgress* progress);

  // ---- entries and pool ----------------------------------------------------
  int GetImageCount() const { return static_cast<int>(m_Images.size()); }
  _KvtWaiImage* GetImage(int i) const;
  const char16_t* GetPoolString(uint64_t offset) const;
  const char16_t* GetImagePath(const _KvtWaiImage* entry) const;
  uint32_t AddPoolString(const char16_t* text);
  void SetImagePath(_KvtWaiImage* entry, const char16_t* text);
  // A new entry of a path, frame, header and drawing key; a path that names
  // no file is first looked for beside the project file. The new count, -1
  // for an empty path.
  int AddImage(const char16_t* path, const _COORDINFO& frame, const BITMAPINFOHEADER& header, int we);
  // A new entry built from the file's own header; a file that cannot be read
  // gives -1 unless `force` is set (the entry then has the fallback frame
  // and no header).
  int AddImageFile(const char16_t* path, const _COORDINFO& fallback, int we, int force);
  // A new entry of an image object already loaded (frame, header and CMYK
  // flag from the image; a tiled TIFF pyramid from its reader); the new
  // count, -1 without an image or a path.
  int AddLoadedImage(KvtImage* image, const char16_t* path);
  // The entry's file moved to a new path (appended to the pool); its image
  // pointer dropped. 0 for no entry or an empty path.
  int ReplaceImagePath(int i, const char16_t* path);
  // Entry i removed, with the tiled store and the TIFF pyramid the
  // catalogue holds open for its path; 0 when out of range.
  int RemoveImage(int i);
  // The entry's bitmap header, read again from the file when the entry has
  // none; null when it cannot be had.
  const BITMAPINFOHEADER* GetImageHeader(int i);
  // The file's header read into the entry (the path resolved against the
  // project file); 1 read. `cmyk`, when given, gets the image's CMYK flag.
  int ReadImageHeader(int i, int* cmyk = nullptr);
  // A copy through the binary form, with this level's owner, project and
  // entry status bytes.
  std::unique_ptr<KvtWaiLayer> Dup();
  // The level's section of an INI file: its options and one key per image.
  void ReadIni(const std::u16string& section, const std::u16string& path);
  void WriteIni(const std::u16string& section, const std::u16string& path);
  // Appends a copy of a full entry; the new count.
  int AppendEntry(const _KvtWaiImage& entry);
  // Replaces entry i (0 when out of range); modified only when the bytes differ.
  int SetEntry(int i, const _KvtWaiImage& entry);
  void RemoveAllImages();
  // The first entry's frame (0 when the level is empty) and coordinate type.
  int GetFirstCoordInfo(_COORDINFO& dst) const;
  int GetFirstImageType() const;
  int IsFirstImageType(int type) const { return GetFirstImageType() == type ? 1 : 0; }
  void ClearImagePointer(int i);
  // Stores the mode as the process-wide comparison mode and sorts the
  // entries by CompareWaiImagesBy in that mode when there are at least two
  // and they are not in order already. Entries of equal keys keep their order.
  // Paints sort a level before they read its entries: the first sorts it
  // alone, the others find it in order and only read.
  void SortImages(int mode);
  // A copy of the first entry, read beside a paint that may be sorting the
  // level; 0 when the level is empty.
  int GetFirstEntry(_KvtWaiImage& out) const;
  // The first entry's scratch fields (the level's index, its resolution)
  // written where they differ, beside paints reading the level.
  void NoteFirstEntry(int levelNo, double resolution);
  // < 0: a sorts before b, by the process-wide mode: 0 path (without regard
  // to case), 1..4 coordinate type then a corner of the frame, 5 WE,
  // 10 resolution; other modes and ties compare equal here.
  int CompareWaiImages(const _KvtWaiImage& a, const _KvtWaiImage& b) const;
  int CompareWaiImagesBy(int mode, const _KvtWaiImage& a, const _KvtWaiImage& b) const;
  static int GetCompareMode();

  // What draws an entry: 0 a plain image decoded whole, 1 a region of an
  // ECW, JPEG 2000 or MrSID file, 2 a region of a tiled TIFF pyramid, 3 a
  // tiled image store (2 in a network-linked project). 0 for no entry.
  int GetImageKind(int i) const;
  // The whole image of an entry, through the catalogue's cache, kept as the
  // entry's image (status bit 0); 1 loaded, 0 not. For one thread: the
  // entry's pointer is the cache's, valid until the cache drops it.
  int LoadImageEntry(int i);
  // The whole image of an entry through the catalogue's cache (status bit
  // 0 set), as a share that keeps its pixels while the caller draws them;
  // the entry's own pointer is left alone. Null when it cannot be loaded.
  std::shared_ptr<const BITMAPINFOHEADER> HoldImageEntry(int i);
  // A region of an entry at a zoom factor by its kind of file (see
  // KvtWai::LoadWImageRegion), as a share; null when it cannot be read.
  std::shared_ptr<const BITMAPINFOHEADER> LoadImage(int i, WaiRect& rect, double factor);
  // A tiled store's region read into the store's tile cache and not kept
  // (the wide-area load paint); 0 when the entry is no store or has no such part.
  int PrefetchImage(int i, const WaiRect& rect, double factor);
  // The catalogue's open store of a ".wnai" entry, or null.
  KvtWImage* OpenWImage(int i);
  std::u16string EntryFilePath(_KvtWaiImage* entry) const;
  // Rebuilds the path pool: each path resolved (against `folder` when given,
  // else against the project file when no file exists as written) and
  // stored relative to the project file when the level has a project. A stop
  // asked through the progress object keeps the remaining paths unchanged.
  // With `flag` set each relinked entry's header is read again from its file
  // (read bit, resolution and CMYK flag with it).
  void RelinkImages(int flag, const char16_t* folder, HxProgress* progress);

  // Pixels per metre along x of the entry's frame: its width in pixels over
  // the width of the frame's bounds in metres (0 for a frame without width).
  static void CalcResolution(_KvtWaiImage& entry);
  static double ResolutionOf(const _KvtWaiImage& entry);

  // Version-6 records into entries (image pointer null) and back (last 4 bytes 0).
  static void ImagesFrom32(const _KvtWaiImage32* src, _KvtWaiImage* dst, int n);
  static int ImagesTo32(const _KvtWaiImage* src, _KvtWaiImage32* dst, int n);

  KvtWai* GetOwner() const { return m_pOwner; }
  void SetOwner(KvtWai* wai) { m_pOwner = wai; }

  // ---- options ---------------------------------------------------------------
  int m_Hide = 0;
  int m_NoGdiplus = 0;
  COLORREF m_Color = 0x808080;
  WaiBitMask m_BitMask{};
  int m_Transparent = 0;
  int m_TopLevel = 0;
  int m_TransparentEx = 0;
  COLORREF m_ColorTP = 0xFFFFFF;
  ScaleDispControl m_ScaleDispControl{};
  int m_Blend = 0;
  int m_Alpha = 128;
  int m_SlaveLayer = 0;
  double m_RegResoX = 0;
  double m_RegResoY = 0;
  int m_RegResoUnit = 0;

  void SetHide(int v) { m_Hide = v; SetModified(TRUE); }
  void SetTopLevel(int v) { m_TopLevel = v; SetModified(TRUE); }
  void SetNoGdiplus(int v) { m_NoGdiplus = v; SetModified(TRUE); }
  void SetBitMask(int v) { m_BitMask.BitMask = static_cast<uint8_t>(v); SetModified(TRUE); }
  void SetTransparent(int v) { m_Transparent = v; SetModified(TRUE); }
  void SetColorTP(COLORREF v) { m_ColorTP = v; SetModified(TRUE); }
  void SetTransparentEx(int v) { m_TransparentEx = v; SetModified(TRUE); }
  int GetBitMask() const { return m_BitMask.BitMask; }
  const ScaleDispControl& GetScaleDispControl() const { return m_ScaleDispControl; }

private:
  // The store and pyramid the catalogue holds open for entry i's path closed.
  void CloseFilesOf(int i);
  void CutPathsAtTerminator(std::vector<uint32_t>& offsets);
  // The pool built again in entry order (after a sort), so that the offsets
  // are those the next writing gives back.
  void SettlePool();

  std::vector<_KvtWaiImage> m_Images;
  // Held alone while paints sort the entries or write the first one's
  // scratch fields, shared while they look for either to be done.
  mutable std::shared_mutex m_orderLock;
  KvtWai* m_pOwner = nullptr;
  std::unique_ptr<StringPool> m_pPool;
};
