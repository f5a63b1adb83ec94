/*
 * Checks that service overrides nest and unwind like a stack, and that a missing service is
 * reported by name. Overrides are set through scope objects and read back through
 * EngineGetServices, so the block structure of the first test is what triggers each restore.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/MissingServiceRecorder.h"
#include "util/EngineServices.h"

namespace {

std::u16string PathA(const KvtMgr*) { return u"a"; }
std::u16string PathB(const KvtMgr*) { return u"b"; }

}  // namespace

TEST(EngineServices, ScopesPutTheWholeRecordBackInReverseOrder) {
  const EngineServices before = EngineGetServices();
  {
    EngineServicesScope outer;
    outer.Set(&EngineServices::MgrPath, &PathA).Set(&EngineServices::IsSystemProject, nullptr);
    EXPECT_EQ(EngineGetServices().MgrPath, &PathA);
    {
      EngineServicesScope inner;
      inner.Set(&EngineServices::MgrPath, &PathB);
      EXPECT_EQ(EngineGetServices().MgrPath, &PathB);
      // The inner scope never set IsSystemProject, so the outer scope's nullptr must still show
      // through.
      EXPECT_EQ(EngineGetServices().IsSystemProject, nullptr);
    }
    EXPECT_EQ(EngineGetServices().MgrPath, &PathA);
  }
  EXPECT_EQ(EngineGetServices().MgrPath, before.MgrPath);
  EXPECT_EQ(EngineGetServices().IsSystemProject, before.IsSystemProject);
  EXPECT_EQ(EngineGetServices().Db, before.Db);
}

TEST(EngineServices, AMissingServiceReachesTheFailureHandlerByName) {
  MissingServiceRecorder recorder;
  EngineServiceMissing("Db");
  // A null name must not break the report; the recorder sees it as "?".
  EngineServiceMissing(nullptr);
  EXPECT_EQ(recorder.Names(), (std::vector<std::string>{"Db", "?"}));
}
