// The map-frame records of the print layouts on the service record for the
// life of the object, as the server's start-up sets them; the tests' record
// keeps frames raw. For test programs that link the print layouts
// (single-threaded).
#pragma once

#include "print/PrintFrameInfo.h"
#include "util/EngineServices.h"

class RealPrintFrames {
public:
  RealPrintFrames() { services_.Set(&EngineServices::PrintFrames, &MakePrintFrameInfo); }

private:
  EngineServicesScope services_;
};
