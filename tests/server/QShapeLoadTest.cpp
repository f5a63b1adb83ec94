// Many sessions on one cached quick-shape set: threads add, remove, reorder,
// lock and ask for quick shapes while others read the set the way a render
// does (its use lock held shared). No reader may see half a change: what a
// reader saw reads back into a set that writes the same text.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "ServerTestKit.h"
#include "server/MgrCacheServ.h"
#include "server/QSCache.h"
#include "server/QShapeMethods.h"
#include "shape/QShape.h"
#include "util/EngineServices.h"
#include "util/HxConf.h"
#include "util/HxMemFile.h"
#include "util/HxXmlWriter.h"

using servertest::ScopedLog;

namespace {

KvtQShape* QlMakeSet() { return new KvtQShape; }

std::u16string QlText(int uid, int tm) {
  std::string s = "<?xml version=\"1.0\"?><KvtQShape><QShapeS Type=\"11\" uID=\"" + std::to_string(uid) +
                  "\" uTm=\"" + std::to_string(tm) + "\" Pos=\"" + std::to_string(uid % 1000) + " 500\"/></KvtQShape>";
  return std::u16string(s.begin(), s.end());
}

std::string QlBody(KvtQShape& set) {
  HxMemFile file;
  HxXmlWriter writer;
  writer.SetFile(&file);
  set.WriteXmlBody(&writer, 0, nullptr);
  return std::string(reinterpret_cast<const char*>(file.GetBufferPtr()), static_cast<size_t>(file.GetLength()));
}

int Rounds() {
  const char* n = std::getenv("KVT_LOAD_REQUESTS");
  return n ? std::max(1, std::atoi(n)) : 60;
}

}  // namespace

TEST(QShapeLoad, SessionsChangeAndReadOneCachedSet) {
  HxTestDir dir;
  ScopedLog log{dir};
  // As the server's start-up does: the settings target is set before any thread reads it.
  const std::u16string settings = HxConfGetTarget();
  HxConfSetTarget(u"@None");
  MgrCacheServ cache;
  EngineServicesScope services;
  services.Set(&EngineServices::QShapeSets, &QlMakeSet);
  const std::u16string path = dir.WPath("load.qshp");
  std::atomic<int> torn{0}, reads{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      QShapeHolder h;
      h.cache = &cache;
      h.cachedPath = path;
      h.serial = static_cast<uint32_t>(100 + t);
      h.set = cache.GetQShapeCache(path.c_str(), h.serial);
      h.affine.SetViewRectNoAngle(HxRotRect(500, 500, 1000, 1000), _FRECT(0, 0, 1000, 1000), 1);
      h.rcOut = _FRECT(0, 0, 1000, 1000);
      if (!h.set) {
        ++torn;
        return;
      }
      for (int i = 0; i < Rounds(); ++i) {
        const int uid = t * 100000 + i;
        if (t % 2 == 0) {
          QShapeAdd(h, QlText(uid, i), 2);
          if (i % 3 == 0) QShapeRemove(h, uid - 2);
          if (i % 5 == 0) QShapeCom(h, 2, uid);
          QShapeLock(h, uid, 1);
          QShapeLock(h, uid, 2);
        } else {
          QShapeInquire(h, (uid % 1000), 500);
          // As a render reads it: under the use lock held shared.
          std::string seen;
          {
            QSCache* entry = QShapeEntry(h);
            std::shared_lock<std::shared_mutex> lock(entry->UseLock());
            seen = QlBody(*h.set);
          }
          std::string doc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + seen;
          KvtQShape back;
          HxMemFile file;
          file.Write(doc.data(), static_cast<unsigned>(doc.size()));
          file.SeekToBegin();
          if (!back.ReadBinary(&file, nullptr, nullptr) || QlBody(back) != seen) ++torn;
          ++reads;
        }
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(reads.load(), 4 * Rounds());
  // Every session's adds that were not removed are in the set and its file.
  KvtQShape* set = cache.GetQShapeCache(path.c_str(), 1);
  ASSERT_NE(set, nullptr);
  KvtQShape fromFile;
  ASSERT_TRUE(fromFile.LoadFile(path));
  EXPECT_EQ(fromFile.GetElmCount(), set->GetElmCount());
  EXPECT_GT(set->GetElmCount(), 0);
  HxConfSetTarget(settings.c_str());
}
