// For a test of what a library does in a program without one service: the
// member is null on the service record for the scope, and the missing-service
// reports of that name are counted instead of failing the test (reports of
// any other name still go to the handler in force). Single-threaded.
#pragma once

#include <cstring>

#include "util/EngineServices.h"

template <class T>
class EngineServiceAbsent {
public:
  EngineServiceAbsent(T EngineServices::*member, const char* name) {
    services_.Set(member, T{});
    Name() = name;
    Counter() = 0;
    Previous() = EngineSetMissingServiceHandler(&Count);
  }
  ~EngineServiceAbsent() { EngineSetMissingServiceHandler(Previous()); }
  EngineServiceAbsent(const EngineServiceAbsent&) = delete;
  EngineServiceAbsent& operator=(const EngineServiceAbsent&) = delete;

  // How often the service was asked for while absent.
  int Reports() const { return Counter(); }

private:
  static const char*& Name() {
    static const char* name = nullptr;
    return name;
  }
  static int& Counter() {
    static int reports = 0;
    return reports;
  }
  static EngineMissingServiceHandler& Previous() {
    static EngineMissingServiceHandler previous = nullptr;
    return previous;
  }
  static void Count(const char* name) {
    if (name && Name() && std::strcmp(name, Name()) == 0)
      ++Counter();
    else if (Previous())
      Previous()(name);
  }

  EngineServicesScope services_;
};
