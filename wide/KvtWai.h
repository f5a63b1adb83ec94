// KvtWai: the image catalogue of a project, its wide-area raster
// background: a row of levels (KvtWaiLayer), each a set of georeferenced
// images at one resolution. Every project owns exactly one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "doc/KvtBase.h"
#include "image/KvtWImage.h"
#include "image/KvtWTiff.h"
#include "util/HxRecords.h"
#include "util/HxRoad.h"
#include "wide/KvtWaiCache.h"
#include "wide/KvtWaiLayer.h"

// Display values by level index (the automation objects' level flags) and by
// vector-layer ID (a display mode's layer flags).
using WaiLevelFlags = std::map<int, int>;
using WaiLayerFlags = std::map<int, int>;

class KvtWai : public KvtBase {
  KVT_DECLARE_DYNCREATE(KvtWai)

public:
  // Holds the configured number of empty levels (section "SystemEnvMgr",
  // "WaiLayerNum", default 16) and the configured cache size ("WaiCache").
  KvtWai();
  ~KvtWai() override;

  void SetMgr(KvtMgr* mgr) override;
  BOOL IsModified() const override;
  BOOL ReadBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL WriteBinary(CFile* file, int* error, HxProgress* progress) override;
  // The element "KvtWai": a child "KvtWaiLayer" makes a level appended after
  // those the catalogue holds.
  void OnXmlStart(COXParserElement* element, KvtBaseParser* parser) override;
  int OnXmlElement(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlClose(KvtBaseParser* parser) override;
  // Levels up to the last that holds an entry: indices survive, trailing
  // empty levels are not written.
  BOOL WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) override;
  // The version-6 catalogue block; level i of the file is read into level i,
  // levels the catalogue lacks are made.
  BOOL ReadBinaryV6(CFile* file, int* error, HxProgress* progress);
  // The version-5 and version-1 catalogue blocks (1040-byte headers); a
  // version-6 block that does not read falls back to 5, and 5 to 1.
  BOOL ReadBinaryV5(CFile* file, int* error, HxProgress* progress);
  BOOL ReadBinaryV1(CFile* file, int* error, HxProgress* progress);

  int GetLayerCount() const { return static_cast<int>(m_Layers.size()); }
  KvtWaiLayer* GetLayer(int i) const;
  // Takes the level; its owner and project become this catalogue's. Its index.
  int AddLayer(KvtWaiLayer* level);
  int RemoveLayer(int i, BOOL destroy);
  int ReplaceLayer(int i, KvtWaiLayer* level);

  // ---- level choice ----------------------------------------------------------
  // The one level to draw for a view: among the levels visible at the scale
  // (every level for a scale of 0 or less), the one whose first image's
  // density is nearest the view's; -1 when none qualifies.
  int SelectLevel(const _COORDINFO& view, const HxRotRect& viewRect, const _FRECT& device, double scale,
                  const WaiLevelFlags& levelFlags, int matchTypes, const WaiLayerFlags* layerFlags);
  int SelectLevelDefault(const _COORDINFO& view, const HxRotRect& viewRect, const _FRECT& device, double scale,
                         int matchTypes, const WaiLayerFlags* layerFlags);
  // Appends the levels visible at the scale in drawing order; out's count.
  // Mode bit 0: frame types must match; (mode >> 1) & 3: 0 coarsest first,
  // 1 last index first, 2 and 3 index order.
  int ListLevels(const _COORDINFO& view, double scale, const WaiLevelFlags& levelFlags, std::vector<int>& out,
                 int mode);
  // The level flags' answer for a level: a stored 0 hides it, a negative
  // value hides it when its Hide is set, a positive one shows it; without a
  // value the level's Hide decides.
  int IsLevelShown(int index, const WaiLevelFlags& levelFlags) const;

  // ---- pixels and caches -----------------------------------------------------
  // Paints of one project load and draw the catalogue side by side: the
  // cache and the open files are behind the catalogue's own lock, a file is
  // read by one load at a time (two paints that need one image load it
  // once, the second finds it in the cache) and every image comes as a share
  // that keeps its pixels after the cache drops them.
  //
  // The packed DIB of a whole image, from the cache or loaded; 16-bit grey,
  // 48- and 64-bit images reduced to 8 bits a sample as they come in. Null
  // on failure.
  WaiShare LoadPlainImage(const char16_t* path);
  // Bytes of the cached images and of the tile caches of the open stores.
  uint64_t GetCacheBytes() const;
  void TrimCache();
  // With a path: its first cached image freed (0 when none); without: every
  // cached image and every open store's tiles, 1.
  int CacheRemove(const char16_t* path);

  // Regions (level-0 pixels, inclusive; the caller's rectangle becomes the
  // one the result covers) at a zoom factor (1 full, 0.5 half size). The
  // codec and TIFF regions are kept in the image cache at their quantised
  // factor; a store's region is the caller's own copy.
  // Null when the file cannot be read; paths beginning with "@" are never opened.
  WaiShare LoadCodecRegion(const char16_t* path, WaiRect& rect, double factor);
  WaiShare LoadTiffRegion(const char16_t* path, WaiRect& rect, double factor, COLORREF colour);
  WaiShare LoadWImageRegion(const char16_t* path, WaiRect& rect, double factor, COLORREF colour);
  // The store's tiles of a region read into its tile cache, nothing kept
  // of the region itself; 0 when the store does not open or has no such part.
  int PrefetchWImageRegion(const char16_t* path, const WaiRect& rect, double factor, COLORREF colour);
  // The open store or pyramid of a path (compared without regard to case),
  // opened on first use; null when it does not open (not remembered). Its
  // reads go through the members above, which take its turn.
  KvtWImage* GetWImage(const char16_t* path);
  KvtWTiff* GetTiff(const char16_t* path);
  // The quantised factors the codec and TIFF regions are read and cached at.
  static double QuantiseCodecFactor(double factor);
  static double QuantiseTiffFactor(double factor);
  // The cache itself, for callers on one thread (tests, tools).
  WaiImageCache& Cache() { return m_Cache; }
  uint64_t CacheLimit() const { return m_WaiCache > 0 ? static_cast<uint64_t>(m_WaiCache) * 1048576u : 0; }

  // The INI form: a section "KvtWaiLayer" with the level count, a section
  // per level, the cache keys. ReadIni answers 0 when the file does not exist.
  int ReadIni(const std::u16string& path);
  int WriteIni(const std::u16string& path);

  // Every level's paths made relative to the project file; see KvtWaiLayer::RelinkImages.
  void RelinkImages(int flag, const char16_t* folder, HxProgress* progress);

  // A copy through the binary form, with this catalogue's project and the
  // entries' status bytes.
  std::unique_ptr<KvtWai> Dup();
  // The first open tiled store and the first open TIFF pyramid of the path
  // (compared without regard to case) closed; how many were closed.
  int CloseOpenFiles(const char16_t* path);

  int GetCacheSize() const { return m_WaiCache; }
  void SetCacheSize(int megabytes) { m_WaiCache = megabytes; }
  int GetDrawAllLayer() const { return m_DrawAllLayer; }
  void SetDrawAllLayer(int v) { m_DrawAllLayer = v; }

  // The block as a file held it. A block this catalogue would write
  // otherwise (an older version, reserved bytes set, bytes between its
  // sections, a damaged part the reader passed over) is kept, and written
  // back as it came while the catalogue is unmodified and would still write
  // what it wrote when the block was read. A block the catalogue writes
  // byte for byte is not kept.
  void KeepStoredBlock(std::vector<uint8_t> bytes);
  const std::vector<uint8_t>& GetStoredBlock() const { return m_Stored; }
  int GetLoadSearchPath() const { return m_LoadSearchPath; }

private:
  BOOL ReadBlock(CFile* file, int* error, HxProgress* progress);
  BOOL WriteBlock(CFile* file, int* error, HxProgress* progress);
  // What the catalogue writes now, in memory; empty when writing fails.
  std::vector<uint8_t> Writing();

  template <class T>
  struct OpenFile {
    std::u16string path;
    std::unique_ptr<T> object;
    // The file the road opened for the object, held while the object reads
    // its tiles by the road's name of it.
    HxRoadFile road;
    // The object's reads fill its own buffers and tile cache: one at a time.
    std::unique_ptr<std::mutex> lock = std::make_unique<std::mutex>();
  };
  template <class T>
  struct Opened {
    T* object = nullptr;
    std::mutex* lock = nullptr;
  };
  template <class T, class Open>
  Opened<T> FindOrOpen(std::vector<OpenFile<T>>& files, const char16_t* path, Open open);
  Opened<KvtWImage> OpenStore(const char16_t* path);
  Opened<KvtWTiff> OpenTiff(const char16_t* path);

  // While alive, the only load of its path: a second load of the path waits
  // for the first to end and then finds its image in the cache.
  class LoadTurn {
  public:
    LoadTurn(const KvtWai& wai, const std::u16string& path);
    ~LoadTurn();
    LoadTurn(const LoadTurn&) = delete;
    LoadTurn& operator=(const LoadTurn&) = delete;

  private:
    const KvtWai& m_wai;
    std::u16string m_path;
  };
  // A cached image of the path found under the lock, moved to the most
  // recent place, with the caller's rectangle widened to the record's; on a
  // miss the cache is trimmed first. Null on a miss.
  WaiShare FindCached(const std::u16string& path, double factor, WaiRect* rect);
  WaiShare AddCached(WaiDib dib, const std::u16string& path, const WaiRect* rect, double factor);

  // Guards the image cache, the lists of open files and the loads in progress.
  mutable std::mutex m_lock;
  mutable std::condition_variable m_loadEnded;
  mutable std::vector<std::u16string> m_loading;
  WaiImageCache m_Cache;
  std::vector<OpenFile<KvtWImage>> m_WImages;
  std::vector<OpenFile<KvtWTiff>> m_Tiffs;
  int m_WaiCache = 128;
  int m_DrawAllLayer = 0;
  int m_LoadSearchPath = 0;
  std::vector<std::unique_ptr<KvtWaiLayer>> m_Layers;
  // Levels read so far from the XML element being parsed.
  int m_XmlLevels = 0;
  std::vector<uint8_t> m_Stored;
  // The catalogue's own writing when the stored block was kept.
  std::vector<uint8_t> m_StoredWriting;
};
