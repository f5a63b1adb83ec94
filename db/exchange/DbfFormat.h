// The records of a dBASE III file: the 32-byte file header and the 32-byte
// field descriptors that follow it (ended by one byte 0x0D), little-endian.
#pragma once

#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "dBASE records are little-endian");

#pragma pack(push, 1)
struct DbfFileHeader {
  uint8_t Version;
  uint8_t Year;  // years since 1900
  uint8_t Month;
  uint8_t Day;
  uint32_t RecordCount;
  uint16_t HeaderLength;
  uint16_t RecordLength;  // the deletion byte included
  uint8_t Reserved[20];
};

struct DbfFieldDescriptor {
  char Name[11];  // NUL-padded
  char Type;      // 'C', 'D', 'F', 'L', 'N'
  uint8_t Reserved1[4];
  uint8_t Length;
  uint8_t Decimals;
  uint8_t Reserved2[14];
};
#pragma pack(pop)
static_assert(sizeof(DbfFileHeader) == 32, "a dBASE file header is 32 bytes");
static_assert(sizeof(DbfFieldDescriptor) == 32, "a dBASE field descriptor is 32 bytes");

constexpr uint8_t kDbfDescriptorEnd = 0x0D;
constexpr uint8_t kDbfFileEnd = 0x1A;
// Field bytes are read into a buffer of this size; the rest of a longer field is skipped.
constexpr int kDbfFieldBuffer = 0x10000;
// The largest field list the import accepts unless the settings say otherwise.
constexpr int kDbfDefaultMaxFields = 4096;

// Settings of the import (section "DbfImport"): "C254" (surplus bytes of long
// character fields) and "MaxFields".
int DbfImportLongCharacterFields();
int DbfImportMaxFields();
