// Textures and ground heights of the 3D view. Texture names come from the
// polygons' "SideImage" and "TopImage" fields: they are attribute data, so a
// name is taken only as a relative path inside the project's folder tree (no
// absolute path, no "..", no shortcut, no link leading out of the folder),
// read by the image codecs, at most 4096 pixels a side, kept once per view
// as a 24-bit DIB. Ground heights come from the project's TIN, else from
// its elevation project.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "elev/KvtHMeshMgr.h"
#include "elev/KvtTin.h"
#include "image/KvtImage.h"
#include "project/KvtMgr.h"
#include "render/export/KvtView3D.h"
#include "util/HxWideText.h"
#include "util/HxRoad.h"

namespace fs = std::filesystem;

namespace {

std::u16string Folded(std::u16string s) {
  HxMakeLowerAscii(s);
  return s;
}

}  // namespace

std::u16string KvtView3D::ResolveTextureName(const std::u16string& name, const std::u16string& projectPath) {
  if (name.empty() || projectPath.empty() || name.size() > 1040) return std::u16string();
  std::u16string n = name;
  for (char16_t& c : n)
    if (c == u'\\') c = u'/';
  // A drive, a root or a parent step would leave the project's folder; shortcuts are not followed.
  if (n.front() == u'/' || (n.size() >= 2 && n[1] == u':') || HxEndsWithNoCase(n, u".lnk")) return std::u16string();
  const fs::path rel(HxUtf8FromU16(n));
  for (const fs::path& part : rel)
    if (part == "..") return std::u16string();
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(fs::path(HxUtf8FromU16(projectPath)).parent_path(), ec);
  if (ec || folder.empty()) return std::u16string();
  const fs::path full = fs::weakly_canonical(folder / rel, ec);
  if (ec || !fs::is_regular_file(full, ec)) return std::u16string();
  // Links are followed by canonical: what they reach must still lie inside the folder.
  if (!HxRoadInside(full.string(), folder.string())) return std::u16string();
  return HxU16FromUtf8(full.string());
}

int KvtView3D::TextureIndex(const std::u16string& name, TextureCache& cache) {
  const std::u16string path = ResolveTextureName(name, m_pMgr ? m_pMgr->GetPathName() : std::u16string());
  if (path.empty()) return -1;
  const std::u16string key = Folded(path);
  for (size_t i = 0; i < cache.names.size(); ++i)
    if (cache.names[i] == key) return static_cast<int>(i);
  // Read beneath the project's folder, as the very file checked there.
  std::error_code ec;
  const fs::path folder =
      fs::weakly_canonical(fs::path(HxUtf8FromU16(m_pMgr ? m_pMgr->GetPathName() : std::u16string())).parent_path(), ec);
  const HxRoadFile file =
      ec ? HxRoadFile() : HxRoadOpenInside(HxUtf8FromU16(path), folder.string(), HxRoadPurpose::kReadPicture);
  auto image = std::make_unique<KvtImage>();
  if (!file || !image->LoadFile(file.WidePath())) return -1;
  const BITMAPINFOHEADER* dib = KvtImage::GetDib(image.get());
  if (!dib || dib->biWidth <= 0 || dib->biWidth > kMaxTextureSide || dib->biHeight == 0 ||
      std::abs(static_cast<long>(dib->biHeight)) > kMaxTextureSide)
    return -1;
  std::unique_ptr<KvtImage> wide;
  int error = 0;
  switch (dib->biBitCount) {
    case 1: wide.reset(KvtImage::Convert1To24(image.get(), &error, nullptr)); break;
    case 4: wide.reset(KvtImage::Convert4To24(image.get(), &error, nullptr)); break;
    case 8: wide.reset(KvtImage::Convert8To24(image.get(), &error, nullptr)); break;
    case 24: break;
    default: return -1;  // the scan fill maps 24-bit texels only
  }
  const BITMAPINFOHEADER* use = wide ? KvtImage::GetDib(wide.get()) : dib;
  if (!use || use->biBitCount != 24) return -1;
  const size_t stride = (static_cast<size_t>(use->biWidth) * 3 + 3) / 4 * 4;
  const size_t bytes = use->biSize + stride * static_cast<size_t>(std::abs(static_cast<long>(use->biHeight)));
  const auto* raw = reinterpret_cast<const uint8_t*>(use);
  cache.names.push_back(key);
  cache.dibs.emplace_back(raw, raw + bytes);
  return static_cast<int>(cache.names.size() - 1);
}

double KvtView3D::GroundHeightAt(const _FPOINT& point) {
  if (!m_bGroundHeight || !m_pMgr) return 0.0;
  KvtTin* tin = m_pMgr->GetTin();
  KvtHMeshMgr* mesh = m_pMgr->GetHMeshMgr();
  if (!tin && !mesh) {
    m_bGroundHeight = 0;
    return 0.0;
  }
  double z = 0;
  if (tin && tin->HeightAt(point, &z)) return z;
  if (mesh && mesh->HeightAt(point, &z, 1)) return z;
  return 0.0;
}

const BITMAPINFOHEADER* KvtView3D::TextureOf(const _TILE3D& face) const {
  auto dib = [](const TextureCache& c, int i) -> const BITMAPINFOHEADER* {
    return i >= 0 && static_cast<size_t>(i) < c.dibs.size() ? reinterpret_cast<const BITMAPINFOHEADER*>(c.dibs[i].data())
                                                            : nullptr;
  };
  if (face.sideImage >= 0) return dib(m_sides, face.sideImage);
  return dib(m_tops, face.topImage);
}
