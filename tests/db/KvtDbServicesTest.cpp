/*
 * Checks what KvtDbGetServices hands out for the Db entry of the engine services. Each test sets
 * that entry through a scope, then asks: an empty entry is reported by name and answered by a
 * default object, a filled one comes back itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/KvtDbServices.h"
#include "support/MissingServiceRecorder.h"
#include "util/EngineServices.h"

TEST(KvtDbServices, UnsetServicesAreReportedAndAnswerAsAProgramWithoutAProject) {
  MissingServiceRecorder recorder;
  EngineServicesScope scope;
  scope.Set(&EngineServices::Db, nullptr);
  KvtDbServices& services = KvtDbGetServices();
  EXPECT_EQ(recorder.Names(), std::vector<std::string>{"Db"});
  EXPECT_TRUE(services.ProjectCheck(nullptr, kDbCheckAdmin, 0));
  EXPECT_EQ(services.FindDbInProject(nullptr, u"t"), nullptr);
}

TEST(KvtDbServices, TheRecordsServicesAreTheOnesTablesAsk) {
  KvtDbServices own;
  MissingServiceRecorder recorder;
  EngineServicesScope scope;
  scope.Set(&EngineServices::Db, &own);
  EXPECT_EQ(&KvtDbGetServices(), &own);
  EXPECT_TRUE(recorder.Names().empty());
}
