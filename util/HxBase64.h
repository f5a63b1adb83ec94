// Base64 of RFC 4648 (standard alphabet, "=" padding, no line breaks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/HxArray.h"

// The text as bytes of out (no terminator); returns the number of characters.
int64_t HxBase64Encode(const void* bytes, size_t length, HxArray<unsigned char>& out);
int64_t HxBase64EncodeStr(const void* bytes, size_t length, std::string& out);

// Characters outside the alphabet ("=", blanks, line ends, non-ASCII) are
// skipped; trailing bits short of a byte are dropped. Returns the byte count.
int64_t HxBase64Decode(const char16_t* text, HxArray<unsigned char>& out);
int64_t HxBase64DecodeA(const char* text, size_t length, std::vector<unsigned char>& out);
