/*
 * Points the layer service at null inside a scope, then checks that asking for it reports the name
 * Layer once and still returns an object whose answers callers can use.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer/KvtLayerServices.h"
#include "support/MissingServiceRecorder.h"
#include "util/EngineServices.h"

TEST(KvtLayerServices, UnsetServicesAreReportedAndAnswerAsAProgramWithoutAProject) {
  MissingServiceRecorder recorder;
  EngineServicesScope scope;
  scope.Set(&EngineServices::Layer, nullptr);
  KvtLayerServices& services = KvtLayerGetServices();
  EXPECT_EQ(recorder.Names(), std::vector<std::string>{"Layer"});
  EXPECT_TRUE(services.ProjectCheck(nullptr, kLayerCheckAdmin, 0));
  EXPECT_EQ(services.GetProjectPath(nullptr), u"");
}
