// The municipality list compiled into the program: the zlib stream of the
// "GYCODE_TEXT" text ("code,name" lines in code page 932 after a header
// line), written by scripts/make_gycode_text.py.
#pragma once

#include <cstddef>

extern const unsigned char kGyCodeTextCpz[];
extern const size_t kGyCodeTextCpzSize;
