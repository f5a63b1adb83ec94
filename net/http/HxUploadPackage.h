// The download client's upload package: a 304-byte header, a block of four
// texts (file path, reference path, user, password) scrambled under the
// upload key (section "HxHttpClient", key "UploadKey"; the scrambling keeps
// the format and protects nothing, so uploads need https unless
// "HxHttpRequest" / AllowHttp is 1), then the file's bytes, deflated when
// asked and when that makes them smaller.
#pragma once

#include <cstdint>
#include <string>

#pragma pack(push, 4)
struct HxUploadHeader {
  int32_t size = 304;
  uint32_t magic = 0x24B19BF;
  int32_t version = 1;
  int32_t reserved1 = 0;
  int32_t stringsLength = 0;
  int32_t dataLength = 0;
  int32_t dataOffset = 0;
  uint32_t flags = 0;       // bit 0: the data is a zlib stream
  uint32_t sum = 0;         // of the strings block's bytes before scrambling
  int32_t reserved2[3] = {};
  int32_t pairs[8] = {};    // file path, reference path, user, password: length and offset each
  uint8_t reserved3[224] = {};
};
#pragma pack(pop)
static_assert(sizeof(HxUploadHeader) == 304, "the upload header is 304 bytes");

// Appends one text (with its NUL, UTF-16LE) to the block and records its pair.
void HxUploadPutString(int32_t* pair, const std::u16string& text, std::string& block);
// Fills the four pairs and the sum, and scrambles the block.
void HxUploadWriteStrings(HxUploadHeader& header, std::string& block, const std::u16string& filePath,
                          const std::u16string& refPath, const std::u16string& user, const std::u16string& password);
// The upload key in use.
std::string HxUploadKey();
// The page an upload goes to: an object with ".asp" at p > 0 becomes its first
// p characters and "Upload.asp"; any other object stays.
std::string HxUploadObject(const std::string& object);
