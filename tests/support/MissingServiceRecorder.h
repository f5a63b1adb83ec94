// Records the services used while unset, in place of the environment's
// failure handler, for the life of the object (single-threaded tests).
#pragma once

#include <string>
#include <vector>

#include "util/EngineServices.h"

class MissingServiceRecorder {
public:
  MissingServiceRecorder() : previous_(EngineSetMissingServiceHandler(&Record)) { Names().clear(); }
  ~MissingServiceRecorder() { EngineSetMissingServiceHandler(previous_); }
  MissingServiceRecorder(const MissingServiceRecorder&) = delete;
  MissingServiceRecorder& operator=(const MissingServiceRecorder&) = delete;

  // The names reported so far.
  static std::vector<std::string>& Names() {
    static std::vector<std::string> names;
    return names;
  }

private:
  static void Record(const char* name) { Names().push_back(name ? name : "?"); }
  EngineMissingServiceHandler previous_;
};
