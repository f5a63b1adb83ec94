// Loading and saving a mesh by its file's extension.
#include <algorithm>
#include <memory>

#include "coord/MeshCode.h"
#include "elev/KvtHMesh.h"
#include "elev/PrjText.h"
#include "util/HxFileBase.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"
#include "util/HxXmlFile.h"

namespace {

bool MeshExtIs(const HxPathParts& parts, const char16_t* ext) { return HxEqualsNoCase(parts.Extension(), ext); }

// The leading decimal number of a name (0 without one).
long long MeshNameCode(const char16_t* name) {
  long long v = 0;
  for (const char16_t* p = name; *p >= u'0' && *p <= u'9' && v < 100000000000LL; ++p) v = v * 10 + (*p - u'0');
  return v;
}

}  // namespace

int KvtHMesh::Load(const std::u16string& path) { return LoadFile(path, 1); }

int KvtHMesh::LoadInfo(const std::u16string& path) { return LoadFile(path, 0); }

int KvtHMesh::LoadFile(const std::u16string& path, int withCells) {
  std::unique_ptr<CFile> file(HxOpenReadFile(path.c_str()));
  if (!file) return 0;
  HxPathParts parts(path.c_str());
  const std::u16string name = parts.Name();
  int result = 0;
  if (MeshExtIs(parts, u".csv")) {
    result = ReadCsv(file.get(), withCells);
    m_strTitle = name;
  } else if (MeshExtIs(parts, u".tif") || MeshExtIs(parts, u".tiff")) {
    file.reset();
    result = ReadGeoTiff(path, withCells);
    m_strTitle = name;
  } else if (MeshExtIs(parts, u".hgf")) {
    result = ReadHgf(file.get(), withCells);
    m_strTitle = name;
    const long long code = MeshNameCode(parts.Name());
    double lon = 0, lat = 0;
    if (code > 3000 && code < 7000 && MeshCodeToLonLat(code, &lon, &lat))
      SetExtent(_FRECT(lon, lat, lon + 1, lat + 0.6666666666666666), 2);
    else if (code > 300000 && code < 700000 && MeshCodeToLonLat(code, &lon, &lat))
      SetExtent(_FRECT(lon, lat, lon + 0.125, lat + 0.08333333333333333), 2);
  } else if (MeshExtIs(parts, u".hgt")) {
    m_strTitle = name;
    result = ReadHgt(name, &m_Extent) ? ReadHgtSamples(file.get(), 1, withCells) : 0;
  } else if (MeshExtIs(parts, u".dem")) {
    m_strTitle = name;
    result = ReadDem(path, &m_Extent);
    if (result && withCells) result = ReadDemSamples(file.get());
  } else if (MeshExtIs(parts, u".asc")) {
    // The ASCII grid has no header-only form: it is read whole.
    m_strTitle = name;
    result = ReadAsciiGrid(file.get());
    // The frame from the ".prj" beside it, as GDAL takes it.
    std::string prj;
    if (result && ReadPrjFile(parts.WithExtension(u".prj"), prj)) {
      _COORDINFO block{};
      block.CoordType = static_cast<uint8_t>(m_nCoordType);
      block.JGD = static_cast<uint8_t>(m_nJgd);
      ApplyPrjText(std::move(prj), block);
      m_nCoordType = block.CoordType;
      m_nJgd = block.JGD;
      SetKeiUtmZone(static_cast<int>(block.RectKei), static_cast<int>(block.UtmZone));
    }
  } else {
    result = ReadBinary(file.get(), 1);
  }
  return result;
}

int KvtHMesh::Save(const std::u16string& path) {
  HxPathParts parts(path.c_str());
  // Float metres, so that loading the file gives the same heights back.
  if (MeshExtIs(parts, u".tif") || MeshExtIs(parts, u".tiff")) return WriteGeoTiff(path, 1, 2);
  if (!HasCells()) return 0;
  // Written under a temporary name and renamed into place on success.
  std::unique_ptr<HxXmlSaveFile> file = HxXmlSaveFile::Create(path);
  if (!file) return 0;
  int result = 0;
  if (MeshExtIs(parts, u".csv") || MeshExtIs(parts, u".txt")) {
    // Metres, so that loading the file gives the same heights back.
    result = WriteCsv(file.get(), 1);
    if (result) m_strTitle = parts.Name();
  } else if (MeshExtIs(parts, u".mem") || MeshExtIs(parts, u".sem") || MeshExtIs(parts, u".tem")) {
    result = WriteGsiText(file.get(), static_cast<int>(std::min<long long>(MeshNameCode(parts.Name()), 0x7FFFFFFF)));
    if (result) m_strTitle = parts.Name();
  } else {
    result = WriteBinary(file.get(), 0);
  }
  return result && file->Commit() ? 1 : 0;
}
