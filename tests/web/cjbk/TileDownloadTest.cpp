// The tile download pool and the GET, against nginx on loopback.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "util/HxFile.h"
#include "util/HxFormat.h"
#include "util/HxMemFile.h"
#include "util/HxOpenFile.h"
#include "util/HxThreadPool.h"
#include "web/WebTestKit.h"
#include "web/cjbk/KvtCJBK.h"
#include "web/cjbk/TileCache.h"

using webtest::W;

namespace {

// Each test gets a web root with eight small PNG tiles and one 4096-byte file, an nginx that
// serves it, and a sleep hook that records the pool's pauses instead of waiting them out. A test
// queues requests under a paint number and collects them under the same number.
class TilePool : public ::testing::Test {
protected:
  void SetUp() override {
    root = settings.Dir().Path("root");
    std::filesystem::create_directories(root + "/t");
    for (int i = 0; i < 8; ++i) {
      BITMAPINFOHEADER* dib = webtest::ColourTile(i);
      ASSERT_TRUE(webtest::WritePng(root + "/t/" + std::to_string(i) + ".png", dib));
      std::free(dib);
    }
    std::ofstream(root + "/big.bin") << std::string(4096, 'x');
    nginx = std::make_unique<webtest::TileNginx>(settings.Dir().Path("nginx"), root);
    ASSERT_TRUE(nginx->Up());
    // The hook runs on the pool's worker threads, hence the lock. As it returns at once, a retry
    // that would pause for 3 seconds or more costs the test nothing.
    SetTileDownloadSleep([this](int ms) {
      std::lock_guard<std::mutex> lock(sleepLock);
      sleeps.push_back(ms);
    });
  }
  // The hook holds this fixture's address, so it has to go before the fixture is destroyed.
  void TearDown() override { SetTileDownloadSleep(nullptr); }

  HxFile* NewFile(const std::string& name) { return HxCreateHxFile(settings.Dir().WPath(name).c_str(), 0); }

  // Collects every request of the paint; the files are closed and freed.
  std::vector<TileDownloadRequest> CollectAll(KvtCJBK& doc, int paint) {
    std::vector<TileDownloadRequest> done;
    doc.CollectAllDownloads(paint, [&](TileDownloadRequest& r) {
      // Deleting the file at the end of the callback closes it, so a test can read its text by
      // name afterwards. The pointer is cleared before the copy so that no entry of the result
      // refers to a deleted file.
      std::unique_ptr<HxFile> file(r.pFile);
      r.pFile = nullptr;
      done.push_back(r);
    });
    return done;
  }

  // Members are destroyed in reverse order, so nginx, which works in directories below
  // settings.Dir(), goes before settings does.
  webtest::SettingsScope settings;
  std::string root;
  std::unique_ptr<webtest::TileNginx> nginx;
  std::mutex sleepLock;
  std::vector<int> sleeps;
};

}  // namespace

TEST_F(TilePool, TilesArriveThroughTheWorkers) {
  KvtCJBK doc;
  const int paint = doc.StartDownloadPool(4);
  // The second number is twice the first, so request 3 carries 3 and 6 and writes to d3; a mix-up
  // of two requests would show as a broken pair.
  for (int i = 0; i < 8; ++i)
    doc.QueueTileDownloads(nginx->Url("t/" + std::to_string(i) + ".png"), NewFile("d" + std::to_string(i)), i, 2 * i, 0, 0, paint);
  std::vector<TileDownloadRequest> done = CollectAll(doc, paint);
  ASSERT_EQ(done.size(), 8u);
  for (const TileDownloadRequest& r : done) {
    EXPECT_EQ(r.nStatus, 200);
    EXPECT_EQ(r.nArg2, 2 * r.nArg1);
    EXPECT_EQ(webtest::ReadText(settings.Dir().Path("d" + std::to_string(r.nArg1))),
              webtest::ReadText(root + "/t/" + std::to_string(r.nArg1) + ".png"));
  }
  doc.ClearDownloads(paint);
  EXPECT_EQ(doc.CountPendingDownloads(), 0);
}

TEST_F(TilePool, NotFoundIsTriedOnceAndRemembered) {
  KvtCJBK doc;
  // Two retries would allow three attempts; the log must still show one, because a 404 is final.
  doc.m_nRetries = 2;
  const int paint = doc.StartDownloadPool(2);
  const std::u16string url = nginx->Url("e404/a.png");
  doc.QueueTileDownloads(url, NewFile("a"), 0, 0, 0, 0, paint);
  std::vector<TileDownloadRequest> done = CollectAll(doc, paint);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].nStatus, 404);
  EXPECT_EQ(doc.IsMissingUrl(url), 1);
  EXPECT_EQ(webtest::CountOf(nginx->LogWith("404 /e404/a.png", 1), "404 /e404/a.png"), 1);
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(TilePool, RetriesAfterServerErrors) {
  KvtCJBK doc;
  doc.m_nRetries = 2;
  const int paint = doc.StartDownloadPool(2);
  doc.QueueTileDownloads(nginx->Url("e500/b.png"), NewFile("b"), 0, 0, 0, 0, paint);
  doc.QueueTileDownloads(nginx->Url("e503/c.png"), NewFile("c"), 0, 0, 0, 0, paint);
  std::vector<TileDownloadRequest> done = CollectAll(doc, paint);
  ASSERT_EQ(done.size(), 2u);
  nginx->LogWith("500 /e500/b.png", 3);
  const std::string log = nginx->LogWith("503 /e503/c.png", 3);
  EXPECT_EQ(webtest::CountOf(log, "500 /e500/b.png"), 3);
  EXPECT_EQ(webtest::CountOf(log, "503 /e503/c.png"), 3);
  EXPECT_EQ(webtest::ReadText(settings.Dir().Path("b")), "");
  // Pauses: r + attempt x 100 after each attempt but the last, and r + 3000
  // first after a 503 (r from 0 to 4095).
  std::lock_guard<std::mutex> lock(sleepLock);
  int longWaits = 0;
  for (int ms : sleeps) {
    // The least pause is r = 0 after the first attempt, 0 + 1 x 100 = 100; the greatest is the 503
    // wait with r = 4095, 4095 + 3000 = 7095.
    EXPECT_GE(ms, 100);
    EXPECT_LT(ms, 4096 + 3000);
    // An ordinary pause can pass 3000 too when r is large, as 2950 + 100 does, so the check below
    // is a lower bound and not an equality.
    longWaits += ms >= 3000 ? 1 : 0;
  }
  EXPECT_EQ(sleeps.size(), 2u * 2 + 2);  // two pauses each, and two 503 waits
  EXPECT_GE(longWaits, 2);
}

TEST_F(TilePool, RequestsParkWhileEveryWorkerIsBusy) {
  // A port that never answers keeps each worker busy until the read time-out, which is cut to 800
  // ms so the test stays short.
  webtest::SilentPort silent;
  HxConfWriteInt(u"Inet", u"ReadTimeout", 800);
  KvtCJBK doc;
  const int paint = doc.StartDownloadPool(2);
  // The pool is shared and may have more workers than the two asked for, so the number of requests
  // needed to fill it is read from the pool itself.
  const int workers = HxWorkerPoolGet(2)->CountAtLeast(0);
  const std::u16string hang = W("http://127.0.0.1:" + std::to_string(silent.Port()) + "/x.png");
  for (int i = 0; i < workers; ++i) doc.QueueTileDownloads(hang, NewFile("h" + std::to_string(i)), i, 0, 0, 0, paint);
  doc.QueueTileDownloads(nginx->Url("t/1.png"), NewFile("parked"), 99, 0, 0, 0, paint);
  // One request more than there are workers: with n workers, n are running and the last one waits
  // in the document, yet it counts as pending.
  EXPECT_EQ(doc.m_WaitingRequests.size(), 1u);
  EXPECT_EQ(doc.CountPendingDownloads(paint), workers + 1);
  std::vector<TileDownloadRequest> done = CollectAll(doc, paint);
  ASSERT_EQ(static_cast<int>(done.size()), workers + 1);
  // The parked request started on a freed worker and got its tile; the
  // others ended with the read time-out.
  int parked = 0;
  for (const TileDownloadRequest& r : done) {
    if (r.nArg1 == 99) {
      ++parked;
      EXPECT_EQ(r.nStatus, 200);
    } else {
      EXPECT_LT(r.nStatus, 0);
    }
  }
  EXPECT_EQ(parked, 1);
  doc.ClearDownloads(paint);
}

TEST_F(TilePool, TwoPaintsCollectTheirOwnRequests) {
  KvtCJBK doc;
  const int first = doc.StartDownloadPool(4);
  const int second = doc.StartDownloadPool(4);
  ASSERT_NE(first, second);
  for (int i = 0; i < 3; ++i) doc.QueueTileDownloads(nginx->Url("t/2.png"), NewFile("p1-" + std::to_string(i)), 1, 0, 0, 0, first);
  for (int i = 0; i < 2; ++i) doc.QueueTileDownloads(nginx->Url("t/3.png"), NewFile("p2-" + std::to_string(i)), 2, 0, 0, 0, second);
  std::vector<TileDownloadRequest> a, b;
  // Both collectors wait on the same document at once. The thread alone writes b, and b is read
  // after the join.
  std::thread other([&] { b = CollectAll(doc, second); });
  a = CollectAll(doc, first);
  other.join();
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 2u);
  for (const auto& r : a) EXPECT_EQ(r.nArg1, 1);
  for (const auto& r : b) EXPECT_EQ(r.nArg1, 2);
}

TEST_F(TilePool, AStalledServerEndsThePaint) {
  webtest::SilentPort silent;
  // The wait for the pool, 300 ms, ends well before the read time-out of 1500 ms, so the collector
  // gives up while the worker still holds the request and its file.
  HxConfWriteInt(u"CJBK", u"PoolWaitMs", 300);
  HxConfWriteInt(u"Inet", u"ReadTimeout", 1500);
  KvtCJBK doc;
  const int paint = doc.StartDownloadPool(2);
  doc.QueueTileDownloads(W("http://127.0.0.1:" + std::to_string(silent.Port()) + "/x.png"), NewFile("s"), 0, 0, 0, 0, paint);
  int collected = 0;
  EXPECT_EQ(doc.CollectAllDownloads(paint, [&](TileDownloadRequest& r) {
    std::unique_ptr<HxFile> f(r.pFile);
    ++collected;
  }), 0);
  EXPECT_EQ(collected, 0);
  doc.ClearDownloads(paint);  // waits for the worker, then frees its request and file
  EXPECT_EQ(doc.CountPendingDownloads(), 0);
  EXPECT_EQ(HxWorkerPoolGet(1)->CountAtLeast(1), 0);
}

TEST_F(TilePool, ADocumentGoneWithDownloadsReleasesThem) {
  auto doc = std::make_unique<KvtCJBK>();
  const int paint = doc->StartDownloadPool(2);
  for (int i = 0; i < 4; ++i) doc->QueueTileDownloads(nginx->Url("t/4.png"), NewFile("g" + std::to_string(i)), 0, 0, 0, 0, paint);
  doc.reset();  // waits for its workers; the sanitizer sees no leak and no late write
  EXPECT_EQ(HxWorkerPoolGet(1)->CountAtLeast(1), 0);
}

TEST_F(TilePool, GetRefusesOtherSchemesAndLargeBodies) {
  CMemFile out;
  // A URL refused before any request is sent gives 0; a transfer that was begun and then given up
  // gives a negative number.
  EXPECT_EQ(HttpGetFile(u"ftp://127.0.0.1:" + W(std::to_string(nginx->Port())) + u"/t/1.png", &out), 0);
  EXPECT_EQ(HttpGetFile(u"http:///t/1.png", &out), 0);
  EXPECT_EQ(HttpGetFile(u"not a url", &out), 0);
  EXPECT_LT(HttpGetFile(nginx->Url("toftp/a.png"), &out), 0);  // a redirect to another scheme is not followed
  HxConfWriteInt(u"CJBK", u"MaxTileKB", 1);
  EXPECT_LT(HttpGetFile(nginx->Url("big.bin"), &out), 0);
  EXPECT_EQ(out.GetLength(), 0u);
  // The ftp address names nginx's own port, so an entry for this path would show that the request
  // had been sent after all.
  EXPECT_EQ(webtest::CountOf(nginx->Log(), "/t/1.png"), 0);
  HxConfWriteInt(u"CJBK", u"MaxTileKB", 16384);
  EXPECT_EQ(HttpGetFile(nginx->Url("big.bin"), &out), 200);
  EXPECT_EQ(out.GetLength(), 4096u);
}

namespace {

// A PNG tile of exactly `size` bytes: a private chunk before IEND pads it.
bool WritePaddedPng(const std::string& path, size_t size) {
  const std::string plain = path + ".plain";
  BITMAPINFOHEADER* dib = webtest::ColourTile(3);
  const bool written = webtest::WritePng(plain, dib);
  std::free(dib);
  std::string bytes = webtest::ReadText(plain);
  std::filesystem::remove(plain);
  // The filler chunk costs 12 bytes besides its data: 4 for the length, 4 for the type, 4 for the
  // CRC. Without this test the unsigned subtraction below would wrap around for a size too small.
  if (!written || bytes.size() + 12 > size || bytes.size() < 12) return false;
  // For a plain tile of 100 bytes and a size of 1024 this is 1024 - 100 - 12 = 912.
  const size_t length = size - bytes.size() - 12;
  std::string chunk(4, '\0');
  // PNG stores numbers with the high byte first: 912 is 0x390 and becomes 00 00 03 90.
  for (int i = 0; i < 4; ++i) chunk[i] = static_cast<char>((length >> (24 - 8 * i)) & 0xFF);
  // The small first letter of the type marks the chunk as ancillary, so a decoder that doesn't
  // know it may skip it.
  std::string body = "kpAd" + std::string(length, 'p');
  // The CRC of a chunk covers its type and data but not its length.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  chunk += body;
  for (int i = 0; i < 4; ++i) chunk += static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
  // IEND carries no data and is therefore exactly the last 12 bytes of the file.
  bytes.insert(bytes.size() - 12, chunk);  // before IEND
  std::ofstream(path, std::ios::binary) << bytes;
  return bytes.size() == size;
}

}  // namespace

// The largest tile ("CJBK" "MaxTileKB", in KiB) is the same bound for a
// download from the tile server and for a tile read back from the disk
// cache: a tile of exactly the cap is taken and decoded, one byte more is
// refused by both, at every cap.
TEST_F(TilePool, TheTileCapIsKibibytesForDownloadsAndForTheDiskCache) {
  std::filesystem::create_directories(root + "/cap");
  for (const int kb : {1, 2, 3, 5, 8, 16, 64, 1024}) {
    const size_t cap = static_cast<size_t>(kb) << 10;
    for (const size_t size : {cap - 1, cap, cap + 1}) {
      SCOPED_TRACE(std::to_string(kb) + " KiB cap, tile of " + std::to_string(size) + " bytes");
      const std::string name = "cap/" + std::to_string(size) + ".png";
      ASSERT_TRUE(WritePaddedPng(root + "/" + name, size));
      HxConfWriteInt(u"CJBK", u"MaxTileKB", kb);
      const bool fits = size <= cap;
      CMemFile out;
      const int status = HttpGetFile(nginx->Url(name), &out);
      EXPECT_EQ(status == 200, fits) << status;
      EXPECT_EQ(out.GetLength(), fits ? size : 0u);
      TileDib dib = LoadTileDib(W(root + "/" + name), 0, nullptr);
      EXPECT_EQ(dib != nullptr, fits);
      if (dib) {
        EXPECT_EQ(dib->biWidth, 16);
      }
    }
  }
  HxConfWriteInt(u"CJBK", u"MaxTileKB", 16384);
}

// Tile columns wrap around the globe at 2^z in both address layouts: every
// column from one before the first to one past the last, at zooms 0 to 3,
// names a tile the server has (columns 0 .. 2^z - 1 only).
TEST_F(TilePool, TileColumnsWrapAtTheTileCountOfTheirZoom) {
  KvtCJBK doc;
  for (int z = 0; z <= 3; ++z) {
    const int n = 1 << z;
    for (int x = 0; x < n; ++x)
      for (int y = 0; y < n; ++y) {
        const std::string dir = root + "/std/" + std::to_string(z) + "/" + std::to_string(x);
        std::filesystem::create_directories(dir);
        BITMAPINFOHEADER* dib = webtest::ColourTile(x);
        ASSERT_TRUE(webtest::WritePng(dir + "/" + std::to_string(y) + ".png", dib));
        std::free(dib);
      }
    // At zoom 2, n is 4 and x runs from -5 to 8, a full turn and one more column on either side.
    for (int x = -n - 1; x <= 2 * n; ++x) {
      // The remainder keeps the sign of x in C++, so n is added and the remainder taken again: -5
      // % 4 is -1, then 3.
      const int wrapped = ((x % n) + n) % n;
      SCOPED_TRACE("z " + std::to_string(z) + " column " + std::to_string(x));
      std::u16string url, key, series;
      doc.MakeLegacyTileUrl(x, 0, z, url, key, series, doc.m_nWebLevelSeries, doc.m_nWebStyle);
      EXPECT_EQ(key.substr(0, 7), HxFormat(u"%07d", wrapped));
      if (z == 0) continue;  // the z/x/y layout starts at zoom 1
      std::u16string layer, ext;
      ASSERT_EQ(doc.MakeZxyTileUrl(x, n - 1, z, url, layer, ext, 0x410, 0), 3);
      EXPECT_EQ(url, HxFormat(u"std/%d/%d/%d.png", z, wrapped, n - 1));
      CMemFile out;
      EXPECT_EQ(HttpGetFile(nginx->Url(webtest::N(url)), &out), 200);
      EXPECT_GT(out.GetLength(), 0u);
    }
  }
}
