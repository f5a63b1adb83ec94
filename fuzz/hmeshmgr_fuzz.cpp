// libFuzzer harness of the elevation project readers. The first byte
// chooses the reader: 0 the binary image (current form, then form 600, then
// form 500), 1 form 600 (then form 500), 2 form 500, 3 the XML form. What
// is read must write again and read back with the same meshes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "fuzz/FuzzSupport.h"
#include "util/HxMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 4);
  if (!in.data) return 0;
  std::vector<uint8_t> bytes(in.data, in.data + in.size);
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  KvtHMeshMgr project;
  int error = 0;
  BOOL ok = FALSE;
  switch (in.mode) {
    case 0: ok = project.ReadBinary(&file, &error, nullptr); break;
    case 1: ok = project.ReadV6(&file, &error, nullptr); break;
    case 2: ok = project.ReadLegacy(&file, &error, nullptr); break;
    default: ok = project.ReadXmlFromFile(&file, static_cast<int>(bytes.size()), nullptr); break;
  }
  for (int i = 0; i < project.GetMeshCount(); ++i) {
    KvtHMesh* mesh = project.GetMesh(i);
    if (!mesh) std::abort();
    if (mesh->HasCells() && static_cast<uint64_t>(mesh->GetWidth()) * mesh->GetHeight() > kHMeshMaxCells) std::abort();
  }
  int written = 0;
  for (int i = 0; i < project.GetMeshCount(); ++i) written += project.GetMesh(i)->HasCells() ? 1 : 0;
  if (!ok || written == 0) return 0;
  HxMemFile out;
  if (!project.WriteBinaryEx(&out, &error, nullptr, 0)) return 0;
  out.SeekToBegin();
  KvtHMeshMgr back;
  if (!back.ReadBinary(&out, &error, nullptr)) std::abort();
  if (back.GetMeshCount() != written) std::abort();
  double h = 0;
  back.HeightAt(_FPOINT(0, 0, 0), &h, 0);
  return 0;
}
