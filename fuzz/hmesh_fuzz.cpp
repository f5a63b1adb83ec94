// libFuzzer harness of the height-grid readers. The first byte chooses the
// reader: 0 the binary mesh block, 1 the ESRI ASCII grid, 2 the CSV grid,
// 3 the ".hgf" grid, 4 a ".dem" grid (its ".HDR" up to the first NUL byte,
// the samples after it), 5 a block file, 6 the mesh XML, 7 a survey
// grid-square record file (its first byte picks 50 m, 250 m or 1 km), 8 and 9
// a survey 10 m and 5 m grid (the header CSV up to the first NUL byte, the
// data after it), 10 a web elevation tile in text (resampled), 11 a survey
// 5 m point list, 12 a surface point text binned into 2 m cells, 13 a point
// CSV with an attribute on the map sheet of its file name, 14 a ".hgt" tile
// (its name on the first line; the samples, whose count the length gives,
// are only sized), 15 a web elevation tile as an image (bytes 1 and 2 its
// width and height, 3 its depth and pixel flags, 4 to 6 zoom and tile row,
// then its pixels; a PNG file when they begin with its signature), 16 the
// binary form of an elevation buffer. Whatever is read must be a consistent
// grid that writes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "elev/KvtGsiMesh.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshPoints.h"
#include "elev/KvtHMeshWebTile.h"
#include "elev/KvtHMeshBuffer.h"
#include "elev/KvtHWMesh.h"
#include "image/KvtImage.h"
#include "util/HxMemFile.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlWriter.h"

namespace {

void CheckMesh(KvtHMesh& mesh) {
  if (!mesh.GetData()) return;
  const uint64_t n = static_cast<uint64_t>(mesh.GetWidth()) * static_cast<uint64_t>(mesh.GetHeight());
  if (mesh.GetWidth() <= 0 || mesh.GetHeight() <= 0 || n > kHMeshMaxCells) std::abort();
  volatile int32_t sink = mesh.GetData()[n - 1];
  (void)sink;
  if (n > 100000) return;
  mesh.UpdateMinMax();
  HxMemFile out;
  if (!mesh.WriteBinary(&out, 0)) std::abort();
  double h = 0;
  const _FRECT& e = mesh.Extent();
  mesh.GetHeightAt(_FPOINT((e.x1 + e.x2) / 2, (e.y1 + e.y2) / 2), &h, 2);
}

void ReadBlockFile(const kvtfuzz::Input& in) {
  KvtHWMesh file;
  if (!file.OpenRemote(kvtfuzz::TempFile("b.bin", in.data, in.size))) return;
  _FRECT ext;
  file.GetBounds(ext);
  for (int pixels : {0, 1, 64}) {
    int pa = pixels, pd = pixels;
    std::unique_ptr<_HWMesh> view(file.GetBlocks(ext, &pa, &pd, 0x100));
    if (view) CheckMesh(*view);
  }
  double h = 0;
  file.GetHeightAt(_FPOINT((ext.x1 + ext.x2) / 2, (ext.y1 + ext.y2) / 2), &h, 1);
  KvtHMeshBuffer buffer;
  if (buffer.Init(8, 8, ext, 1.0, nullptr)) file.FillBuffer(_LRECT(0, 0, 7, 7), &buffer, 0, 0, nullptr);
}

// An elevation buffer read must hold the cells its head names and write and
// copy again.
void ReadBuffer(CFile* file) {
  KvtHMeshBuffer buffer;
  if (!buffer.Read(file)) return;
  const uint64_t n = uint64_t(buffer.m_nWidth) * uint64_t(buffer.m_nHeight);
  if (buffer.m_nWidth < 0 || buffer.m_nHeight < 0 || n > kHMeshMaxCells || (n && !buffer.m_pCells)) std::abort();
  if (n == 0) return;
  volatile int32_t sink = buffer.m_pCells[n - 1];
  (void)sink;
  double low = 0, high = 0;
  buffer.GetRange(&low, &high);
  std::unique_ptr<KvtHMeshBuffer> copy = buffer.Dup();
  if (!copy || copy->m_nWidth != buffer.m_nWidth || copy->m_nHeight != buffer.m_nHeight) std::abort();
  if (std::memcmp(copy->m_pCells.get(), buffer.m_pCells.get(), n * 4) != 0) std::abort();
}

void ReadDem(const kvtfuzz::Input& in) {
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(in.data, 0, in.size));
  const size_t headerBytes = nul ? static_cast<size_t>(nul - in.data) : in.size;
  kvtfuzz::TempFile("g.HDR", in.data, headerBytes);
  const size_t rest = nul ? in.size - headerBytes - 1 : 0;
  const std::u16string path = kvtfuzz::TempFile("g.dem", nul ? nul + 1 : in.data, rest);
  KvtHMesh mesh;
  mesh.Load(path);
  CheckMesh(mesh);
}

void ReadGsiRecords(const kvtfuzz::Input& in) {
  if (in.size == 0) return;
  const std::u16string path = kvtfuzz::TempFile("g.mem", in.data + 1, in.size - 1);
  std::unique_ptr<KvtGsiMesh> mesh;
  switch (in.data[0] % 3) {
    case 0: mesh = std::make_unique<KvtGsiMesh50>(); break;
    case 1: mesh = std::make_unique<KvtGsiMesh250>(); break;
    default: mesh = std::make_unique<KvtGsiMesh1000>(); break;
  }
  mesh->Load(path);
  CheckMesh(*mesh);
}

void ReadGsiWithHeader(const kvtfuzz::Input& in, bool tenMetres) {
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(in.data, 0, in.size));
  const size_t headerBytes = nul ? static_cast<size_t>(nul - in.data) : in.size;
  kvtfuzz::TempFile("s.csv", in.data, headerBytes);
  const std::u16string path = kvtfuzz::TempFile("s.txt", nul ? nul + 1 : in.data, nul ? in.size - headerBytes - 1 : 0);
  std::unique_ptr<KvtGsiMesh> mesh;
  if (tenMetres)
    mesh = std::make_unique<KvtGsiMesh10>();
  else
    mesh = std::make_unique<KvtGsiMesh5>();
  mesh->Load(path);
  CheckMesh(*mesh);
}

// A web elevation tile's picture: a PNG file loaded as the server loads a
// downloaded tile, or a small picture of the given depth filled with the
// bytes, read into cells of the tile's zoom and row.
void ReadImageTile(const kvtfuzz::Input& in) {
  if (in.size < 6) return;
  const uint8_t* p = in.data;
  const int flags = p[2] >> 4 & 3, zoom = p[3] % 24, tileY = (p[4] | p[5] << 8) & ((1 << zoom) - 1);
  KvtImage image;
  static const uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
  if (in.size > 10 && std::memcmp(p + 6, kPng, sizeof kPng) == 0) {
    int error = 0;
    if (!image.LoadByExtension(kvtfuzz::TempFile("tile.png", p + 6, in.size - 6), &error, 0, nullptr)) return;
  } else {
    static const int kBits[] = {1, 4, 8, 24, 32};
    const int w = p[0] % 64 + 1, h = p[1] % 64 + 1, bits = kBits[(p[2] & 15) % 5];
    if (KvtImage::Create(&image, w, h, bits, bits <= 8 ? 1 << bits : 0, nullptr, 0) != 1) return;
    BYTE* px = KvtImage::GetBits(&image);
    const size_t n = static_cast<size_t>(KvtImage::GetRowBytes(&image)) * h;
    for (size_t i = 0; i < n && 6 + i < in.size; ++i) px[i] = p[6 + i];
  }
  image.SetCoordType(2);
  image.SetBounds(_FRECT(139.74609375, 35.67514743608467, 139.7680664062, 35.69299463209881));
  KvtHMesh mesh;
  if (ReadWebImageTile(&mesh, &image, 0.01, flags | (p[2] & 0x40 ? 0x1000 : 0), zoom, tileY)) CheckMesh(mesh);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 17);
  if (in.mode < 0) return 0;
  std::vector<uint8_t> bytes(in.data, in.data + in.size);
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  KvtHMesh mesh;
  switch (in.mode) {
    case 0: mesh.ReadBinary(&file, 1); break;
    case 1: mesh.ReadAsciiGrid(&file); break;
    case 2: mesh.ReadCsv(&file, 1); break;
    case 3: mesh.ReadHgf(&file, 1); break;
    case 4: ReadDem(in); return 0;
    case 5: ReadBlockFile(in); return 0;
    case 7: ReadGsiRecords(in); return 0;
    case 8: ReadGsiWithHeader(in, true); return 0;
    case 9: ReadGsiWithHeader(in, false); return 0;
    case 13: {
      KvtHMesh points;
      ReadPointCsvMesh(&points, kvtfuzz::TempFile("09ld162.csv", in.data, in.size));
      CheckMesh(points);
      return 0;
    }
    case 12: {
      KvtGsiMeshDSM dsm(2.0);
      dsm.ReadFile(&file, nullptr);
      CheckMesh(dsm);
      return 0;
    }
    case 11: {
      KvtGsiMesh5A points;
      points.ReadFile(&file);
      CheckMesh(points);
      return 0;
    }
    case 14: {
      // ".hgt" height tiles: the tile's corner from its file name (the
      // input's first line), then the samples, whose count the length gives.
      const std::u16string text(bytes.begin(), bytes.end());
      _FRECT extent;
      KvtHMesh::ReadHgt(text.substr(0, text.find(u'\n')), &extent);
      mesh.ReadHgtSamples(&file, in.size % 2, 0);
      return 0;
    }
    case 15: ReadImageTile(in); return 0;
    case 16: ReadBuffer(&file); return 0;
    case 10: {
      const _FRECT tile(139.74609375, 35.67514743608467, 139.7680664062, 35.69299463209881);
      KvtGsiMesh10Web web;
      ReadWebTextTile(&web, &file, &tile, 0, 14, 6451);
      CheckMesh(web);
      return 0;
    }
    default: {
      HxXmlParser parser;
      std::u16string text(bytes.begin(), bytes.end());
      if (parser.ParseText(text.c_str()) == 1)
        if (COXParserElement* e = parser.GetRoot()->FindElement(u"KvtHMesh")) mesh.ReadXml(e);
      break;
    }
  }
  CheckMesh(mesh);
  return 0;
}
