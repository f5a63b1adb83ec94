// The image files the image object reads and writes, a driver a format in
// one table, as GDAL's drivers are: its name, the extensions files of it are
// saved under, whether a file's first bytes are of the format, how the codec
// library reads the whole picture, and how the image object opens and
// creates such a file. A file is read by the driver its first bytes name,
// whatever its extension; only a file no driver claims (TGA and ECW carry no
// signature of their own, a damaged file none that is whole) goes by its
// extension. A file is created by the driver of its name's extension.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/win/WinTypes.h"

class HxProgress;
class KvtImage;

struct ImageDriver {
  const char* name;  // "PNG", "GIF", "JPEG", "BMP", "TIFF", "PCX", "TGA", ...
  // Lower case, with the dot; the first is the one a file is saved under.
  std::array<std::u16string_view, 2> extensions;
  // Whether `size` first bytes of a file (at most kImageHeadBytes) begin a
  // file of the format; null for a format without a signature.
  bool (*identify)(const uint8_t* head, size_t size);
  // The whole picture as a packed DIB the caller frees (free()), null on
  // failure; null for a format the codec library does not decode.
  BITMAPINFOHEADER* (*decode)(const char16_t* path);
  // Loads the file into the image: 1, or 0 with the image's error code
  // (100 a file that cannot be opened, 102 a damaged one, 1002 no reader).
  int (KvtImage::*open)(const ImageDriver& driver, const std::u16string& path, int* error, int page,
                        HxProgress* progress);
  // Saves the image as a file of the format: 1, or 0 with the error code
  // (90 no picture, 100 cannot be written, 1003 refused); null: not written.
  int (KvtImage::*create)(const std::u16string& path, int* error, HxProgress* progress);

  bool HasExtension(std::u16string_view extension) const {
    return !extension.empty() && (extension == extensions[0] || extension == extensions[1]);
  }
};

// How many of a file's first bytes identification reads.
constexpr size_t kImageHeadBytes = 512;

// Every driver, in the order identification asks them.
std::span<const ImageDriver> ImageDrivers();
// The path's extension in lower case with its dot; empty when it has none.
std::u16string ImageFileExtension(const std::u16string& path);
// The driver whose signature begins the bytes; null when none does.
const ImageDriver* ImageDriverOfHead(const uint8_t* head, size_t size);
// The driver of the path's extension; null when none has it.
const ImageDriver* ImageDriverOfExtension(const std::u16string& path);
// The driver that reads the file: by its first bytes, else by its extension
// (also when the file cannot be read); null when neither names one.
const ImageDriver* ImageDriverOfFile(const std::u16string& path);
