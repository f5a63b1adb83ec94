// The T.4 run-length codes (terminating 0-63, make-up 64-1728, extended
// make-up 1792-2560 shared by both colours) and the T.6 mode codes.
#pragma once

#include <cstdint>

struct HxFaxCode {
  uint16_t code;
  uint8_t length;
  uint16_t run;
};

extern const HxFaxCode kHxFaxWhite[104];
extern const HxFaxCode kHxFaxBlack[104];

// Mode codes in the order V_R(3), V_R(2), V_R(1), V(0), V_L(1), V_L(2), V_L(3), pass, horizontal.
extern const HxFaxCode kHxFaxModes[9];
