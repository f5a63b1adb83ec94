// The tile caches and tile preparation.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <cstdlib>
#include <fstream>

#include "image/PngCodec.h"
#include "web/WebTestKit.h"
#include "web/cjbk/KvtCJBK.h"
#include "web/cjbk/TileCache.h"
#include "web/cjbk/TilePrep.h"

using webtest::W;

namespace {

void SetAge(const std::string& path, int64_t when) {
  timeval times[2] = {{static_cast<time_t>(when), 0}, {static_cast<time_t>(when), 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

// A 4 x 4 palette tile: index 0 red, index 1 green (the transparent one).
BITMAPINFOHEADER* PaletteTile() {
  return webtest::MakeDib(4, 4, 8, 2, [](int x, int, BYTE* p, RGBQUAD* palette) {
    palette[0] = RGBQUAD{0, 0, 255, 0};
    palette[1] = RGBQUAD{0, 255, 0, 0};
    p[0] = static_cast<BYTE>(x % 2);
  });
}

TileDib Dib(BITMAPINFOHEADER* raw) { return MakeTileDib(raw); }

}  // namespace

// The cache root: "CJBK" "CacheFolder" with a slash at its end; a folder that
// cannot be made or written, or that another user owns, gives way to the
// private folder of this user.
TEST(TileCache, TheCacheRootAndWhenItGivesWay) {
  webtest::SettingsScope settings;
  HxConfWriteString(u"CJBK", u"CacheFolder", u"");
  const std::u16string fallback = GetTileCacheRoot();
  ASSERT_FALSE(fallback.empty());
  EXPECT_EQ(fallback.back(), u'/');
  struct stat st {};
  ASSERT_EQ(::stat(std::string(fallback.begin(), fallback.end()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());

  const std::string own = settings.Dir().Path("own");
  HxConfWriteString(u"CJBK", u"CacheFolder", W(own).c_str());
  EXPECT_EQ(GetTileCacheRoot(), W(own) + u"/");
  EXPECT_EQ(GetCj3CacheFolder(), W(own) + u"/CJ3/");
  EXPECT_EQ(GetCj4CacheFolder(), W(own) + u"/CJ4/");

  HxConfWriteString(u"CJBK", u"CacheFolder", u"/dev/null/tiles");  // no folder can be made there
  EXPECT_EQ(GetTileCacheRoot(), fallback);
  // A writable folder of another user: one handed to user 1 when the test
  // runs as root, else /tmp (root's, writable by all).
  std::string foreign = "/tmp";
  if (::geteuid() == 0) {
    foreign = settings.Dir().Path("foreign");
    std::filesystem::create_directories(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 1, 1), 0);
  }
  HxConfWriteString(u"CJBK", u"CacheFolder", W(foreign).c_str());
  EXPECT_EQ(GetTileCacheRoot(), fallback) << "a folder of another user";
}

TEST(TileCache, AgeOfCachedFiles) {
  webtest::SettingsScope settings;
  KvtCJBK doc;
  const std::string path = settings.Dir().Path("old.png");
  BITMAPINFOHEADER* dib = webtest::ColourTile(1);
  ASSERT_TRUE(webtest::WritePng(path, dib));
  std::free(dib);
  SetAge(path, doc.m_tCreated - 31 * 86400);
  EXPECT_EQ(doc.FindCachedTile(W(path), 1, 0, nullptr), nullptr);
  EXPECT_TRUE(std::filesystem::exists(path));  // left for the caller to overwrite
  EXPECT_NE(doc.FindCachedTile(W(path), 0, 0, nullptr), nullptr);  // flags 0: no age test
  ClearTileMemCache();
  SetAge(path, doc.m_tCreated - (30 * 86400 + 23 * 3600));
  EXPECT_NE(doc.FindCachedTile(W(path), 1, 0, nullptr), nullptr);
  ClearTileMemCache();
}

TEST(TileCache, CorruptFileIsDeleted) {
  webtest::SettingsScope settings;
  KvtCJBK doc;
  const std::string path = settings.Dir().Path("bad.png");
  std::ofstream(path) << "\x89PNG\r\n\x1a\n not really";
  EXPECT_EQ(doc.FindCachedTile(W(path), 1, 0, nullptr), nullptr);
  EXPECT_FALSE(std::filesystem::exists(path));
  // A tile above the side limit is refused before it is decoded.
  BITMAPINFOHEADER* wide = webtest::MakeDib(kMaxTileSide + 1, 1, 24, 0, [](int, int, BYTE*, RGBQUAD*) {});
  ASSERT_TRUE(webtest::WritePng(path, wide));
  std::free(wide);
  EXPECT_EQ(doc.FindCachedTile(W(path), 0, 0, nullptr), nullptr);
}

// A paint that misses a tile while another puts the tile in place (written
// whole under its own name, then renamed) leaves that tile alone: only a
// file it read and could not decode goes.
TEST(TileCache, AMissLeavesATilePutInPlaceBesideIt) {
  webtest::SettingsScope settings;
  KvtCJBK doc;
  const std::string path = settings.Dir().Path("raced.png");
  const std::string whole = settings.Dir().Path("whole.png");
  BITMAPINFOHEADER* dib = webtest::ColourTile(2);
  ASSERT_TRUE(webtest::WritePng(whole, dib));
  std::free(dib);
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      doc.FindCachedTile(W(path), 0, 0, nullptr);
      ClearTileMemCache();
    }
  });
  int lost = 0;
  for (int i = 0; i < 3000; ++i) {
    ::unlink(path.c_str());
    const std::string part = path + ".part";
    std::filesystem::copy_file(whole, part, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(part, path);
    for (int spin = 0; spin < 200; ++spin) std::this_thread::yield();
    lost += !std::filesystem::exists(path);
  }
  done = true;
  reader.join();
  EXPECT_EQ(lost, 0) << "tiles removed by a paint that missed them";
  ClearTileMemCache();
}

TEST(TileMemCache, EvictionByStamp) {
  TileMemCache cache;
  std::vector<TileDib> dibs;
  for (int i = 0; i <= 1000; ++i) {
    dibs.push_back(Dib(webtest::ColourTile(i % 7, 2)));
    cache.Store(u"p" + W(std::to_string(i)), dibs.back(), 0);
  }
  EXPECT_EQ(cache.CountHeld(), 1001u);
  cache.Store(u"new", Dib(webtest::ColourTile(1, 2)), 5);
  EXPECT_EQ(cache.CountHeld(), 2u);
  EXPECT_EQ(cache.Find(u"p999", nullptr), nullptr);
  EXPECT_EQ(cache.Find(u"p1000", nullptr), dibs[1000]);
  int key = 0;
  EXPECT_NE(cache.Find(u"new", &key), nullptr);
  EXPECT_EQ(key, 5);
  // An evicted path keeps its slot and is filled by the next store.
  cache.Store(u"p3", dibs[3], 1);
  EXPECT_EQ(cache.Find(u"p3", nullptr), dibs[3]);
}

TEST(TileMemCache, SameDibAndHeldDibs) {
  TileMemCache cache;
  TileDib a = Dib(webtest::ColourTile(1, 2));
  cache.Store(u"a", a, 1);
  cache.Store(u"a", a, 9);  // the same DIB again: nothing changes
  int key = 0;
  EXPECT_EQ(cache.Find(u"a", &key), a);
  EXPECT_EQ(key, 1);
  TileDib held = cache.Find(u"a", nullptr);
  a.reset();
  std::thread other([&] {
    cache.Store(u"a", Dib(webtest::ColourTile(2, 2)), 0);
    cache.Clear();
  });
  other.join();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->biWidth, 2);  // still the holder's, still readable
}

TEST(TileCache, PruneOldestFirst) {
  HxTestDir dir;
  for (int i = 0; i < 10; ++i) {
    const std::string path = dir.Path("f" + std::to_string(i));
    std::ofstream(path) << std::string(100 * 1024, 'x');
    SetAge(path, 1000000 + i * 100);
  }
  EXPECT_EQ(PruneTileCache(W(dir.Path()), 1000), 0);
  EXPECT_EQ(PruneTileCache(W(dir.Path()), 900), 2);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("f0")));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("f1")));
  EXPECT_TRUE(std::filesystem::exists(dir.Path("f2")));
}

TEST(TilePrep, PaletteWithTransparencyBecomesAlpha) {
  HxTestDir dir;
  const std::string path = dir.Path("key.png");
  BITMAPINFOHEADER* raw = PaletteTile();
  ASSERT_TRUE(webtest::WritePng(path, raw, PNG_TRANS_ON | 1));
  std::free(raw);
  uint32_t key = 0;
  TileDib dib = LoadTileDib(W(path), 0, &key);
  ASSERT_TRUE(dib);
  ASSERT_EQ(dib->biBitCount, 8);
  EXPECT_EQ(key, 0x80000001u);
  TileDib converted = ConvertTileDib(dib, W(path).c_str(), u".png", key);
  ASSERT_TRUE(converted);
  ASSERT_EQ(converted->biBitCount, 32);
  const BYTE* px = reinterpret_cast<const BYTE*>(converted.get()) + 40 + 4 * converted->biClrUsed;
  EXPECT_EQ(px[3], 255);  // x 0: red, opaque
  EXPECT_EQ(px[4 + 3], 0);  // x 1: the transparent green
  EXPECT_EQ(px[4 + 1], 255);
  // The cache file now holds the converted tile.
  TileDib again = LoadTileDib(W(path), 0, nullptr);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->biBitCount, 32);
}

TEST(TilePrep, JpegPassesUnchanged) {
  HxTestDir dir;
  const std::string path = dir.Path("t.jpg");
  BITMAPINFOHEADER* raw = webtest::ColourTile(3);
  ASSERT_TRUE(webtest::WriteJpeg(path, raw));
  std::free(raw);
  const std::string before = webtest::ReadText(path);
  TileDib dib = LoadTileDib(W(path), 1, nullptr);
  ASSERT_TRUE(dib);
  EXPECT_EQ(ConvertTileDib(dib, W(path).c_str(), u".jpg", 0), dib);
  EXPECT_EQ(webtest::ReadText(path), before);
}

// The JPEG seeds of the tile picture harness (first byte: the harness's mode,
// bit 0 JPEG) decode to the sizes libjpeg wrote: a baseline colour picture and
// a progressive grey one.
TEST(TilePrep, JpegFuzzSeedsDecode) {
  const char* data = std::getenv("KVT_TEST_DATA");
  ASSERT_NE(data, nullptr);
  const std::string corpus = std::string(data) + "/../../fuzz/corpus/tile_bytes/";
  struct Seed {
    const char* name;
    int width, height;
  } seeds[] = {{"jpeg_rgb.bin", 24, 16}, {"jpeg_gray_progressive.bin", 17, 9}};
  HxTestDir dir;
  for (const Seed& s : seeds) {
    SCOPED_TRACE(s.name);
    const std::string bytes = webtest::ReadText(corpus + s.name);
    ASSERT_GT(bytes.size(), 2u);
    EXPECT_EQ(bytes[0] & 1, 1);
    const std::string path = dir.Path(s.name);
    std::ofstream(path, std::ios::binary).write(bytes.data() + 1, static_cast<std::streamsize>(bytes.size() - 1));
    TileDib dib = LoadTileDib(W(path), 1, nullptr);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->biWidth, s.width);
    EXPECT_EQ(std::abs(dib->biHeight), s.height);
    EXPECT_TRUE(ConvertTileDib(dib, W(path).c_str(), u".jpg", 0));
  }
}

TEST(TilePrep, GreyFadeAndBrightness) {
  KvtCJBK doc;
  TileDib palette = Dib(webtest::MakeDib(2, 1, 8, 2, [](int x, int, BYTE* p, RGBQUAD* pal) {
    pal[0] = RGBQUAD{255, 255, 255, 0};
    pal[1] = RGBQUAD{0, 0, 0, 0};
    p[0] = static_cast<BYTE>(x);
  }));
  int flags = 0;
  EXPECT_EQ(doc.AdjustTileImage(palette, &flags), palette);  // nothing to apply
  doc.m_nGrayMode = 1;
  TileDib grey = doc.AdjustTileImage(palette, &flags);
  ASSERT_NE(grey, palette);
  const BYTE* pal = reinterpret_cast<const BYTE*>(grey.get()) + 40;
  EXPECT_EQ(pal[0], 255);
  EXPECT_EQ(pal[4], 30);
  EXPECT_EQ(pal[6], 30);
  EXPECT_EQ(flags, 1);
  const BYTE* original = reinterpret_cast<const BYTE*>(palette.get()) + 40;
  EXPECT_EQ(original[4], 0);  // the argument stays as it was

  struct {
    int c, f, want;
  } fades[] = {{0, 50, 127}, {200, 100, 255}, {10, 0, 10}};
  for (auto c : fades) EXPECT_EQ(FadeChannel(c.c, c.f), c.want) << c.c << " " << c.f;

  KvtCJBK fadeOnly;
  fadeOnly.m_nFade = 50;
  TileDib sixteen = Dib(webtest::MakeDib(2, 2, 16, 0, [](int, int, BYTE* p, RGBQUAD*) { p[0] = 7; }));
  flags = 0;
  TileDib copy = fadeOnly.AdjustTileImage(sixteen, &flags);
  EXPECT_NE(copy, sixteen);
  EXPECT_EQ(flags, 0);

  KvtCJBK bright;
  bright.m_nBrightness = 50;
  TileDib colour = Dib(webtest::ColourTile(1, 2));
  flags = 0;
  TileDib lit = bright.AdjustTileImage(colour, &flags);
  EXPECT_EQ(flags, 2);
  const BYTE* a = reinterpret_cast<const BYTE*>(colour.get()) + 40;
  const BYTE* b = reinterpret_cast<const BYTE*>(lit.get()) + 40;
  EXPECT_GE(b[2], a[2]);  // gamma 0.5 lightens
}
