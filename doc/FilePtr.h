// Block directory entries of every binary document image. An all-zero entry
// means "no block"; offsets count from the base position the writer names
// (the first byte of the object file header image, or of a record's image).
#pragma once

#include <cstdint>

#pragma pack(push, 4)
struct _FILEPTR {
  int32_t count;     // elements; characters for a string; 1 for a record
  int32_t reserved;  // zero
  int64_t length;    // bytes of the block
  int64_t offset;    // from the base position
};

struct _FILEPTR_S {
  int32_t length;    // bytes of the block
  int32_t count;     // as in _FILEPTR
  int64_t offset;    // from the base position
};
#pragma pack(pop)

static_assert(sizeof(_FILEPTR) == 24, "_FILEPTR is stored as 24 bytes");
static_assert(sizeof(_FILEPTR_S) == 16, "_FILEPTR_S is stored as 16 bytes");

inline bool FilePtrIsEmpty(const _FILEPTR& e) { return e.count == 0 && e.length == 0 && e.offset == 0; }
inline bool FilePtrIsEmpty(const _FILEPTR_S& e) { return e.count == 0 && e.length == 0 && e.offset == 0; }
