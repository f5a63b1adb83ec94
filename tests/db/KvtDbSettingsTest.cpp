// The table settings: a reload publishes a new set and leaves the sets that
// readers hold as they were, also while other threads read.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "db/KvtDbSettings.h"
#include "db/KvtDbTestSupport.h"

TEST(KvtDbSettings, ReloadLeavesAHeldSetUnchanged) {
  // Both scopes are alive at once, so the second load happens while a reference to the first set
  // is still held. That reference must stay readable and keep its values of 1.
  KvtDbSettingsScope first("[KvtSystem]\nDbLinkIndexMode=1\nNoTimeStampDb=1\n");
  const KvtDbSettings& held = KvtDbGetSettings();
  ASSERT_EQ(held.linkIndexMode, 1);
  KvtDbSettingsScope second("[KvtSystem]\nDbLinkIndexMode=2\nNoTimeStampDb=2\n");
  EXPECT_EQ(KvtDbGetSettings().linkIndexMode, 2);
  EXPECT_EQ(KvtDbGetSettings().noTimeStampDb, 2);
  EXPECT_EQ(held.linkIndexMode, 1);
  EXPECT_EQ(held.noTimeStampDb, 1);
}

TEST(KvtDbSettings, ReadersOnOtherThreadsSeeWholeSetsWhileReloading) {
  HxTestDir dir;
  // Within each file the two settings are equal. A reader that sees them differ has therefore
  // caught a mixture of two loads.
  dir.Write("a.ini", "[KvtSystem]\nDbLinkIndexMode=1\nNoTimeStampDb=1\n");
  dir.Write("b.ini", "[KvtSystem]\nDbLinkIndexMode=2\nNoTimeStampDb=2\n");
  HxConfSetTarget(dir.WPath("a.ini").c_str());
  // Loads once before the threads start, so the first set they read already has matching values.
  KvtDbReloadSettings();
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      while (!done.load()) {
        const KvtDbSettings& s = KvtDbGetSettings();
        if (s.linkIndexMode != s.noTimeStampDb) ++torn;
      }
    });
  for (int i = 0; i < 40; ++i) {
    HxConfSetTarget(dir.WPath(i % 2 ? "a.ini" : "b.ini").c_str());
    KvtDbReloadSettings();
  }
  // The readers loop until this flag is set, so it has to come before the joins.
  done = true;
  for (std::thread& t : readers) t.join();
  // Moves the settings off the files of this test's directory, so that later tests do not go on
  // with its values.
  HxConfSetTarget(u"@None");
  KvtDbReloadSettings();
  EXPECT_EQ(torn.load(), 0);
}
