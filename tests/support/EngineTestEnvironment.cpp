// The tests' one global environment: before the first test it sets the
// service record as a program's start-up does (the project's services and the
// painter's), and makes a service used while unset a test failure. Tests
// that record what a library asks replace a member for their scope
// (EngineServicesScope) and the record is put back after them.
#include <gtest/gtest.h>

#include "project/KvtProjectServices.h"
#include "render/paint/KvtPaintServices.h"
#include "util/EngineServices.h"

namespace {

void FailOnMissingService(const char* name) {
  ADD_FAILURE() << "service " << (name ? name : "?") << " used while unset on the service record";
}

class EngineTestEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    EngineSetMissingServiceHandler(&FailOnMissingService);
    EngineServices services;
    KvtProjectProvideServices(services);
    services.Paint = &KvtPaintDefaultServices();
    EngineSetServices(services);
  }
};

// gtest owns the environment.
[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new EngineTestEnvironment);

}  // namespace
