#pragma once
// A file the road checked and opened for reading, whose name was then
// replaced by a link to a file outside the document's folder: what a reader
// handed the road's name reads must be the checked file, never the outside one.
#include <filesystem>
#include <string>

#include "util/HxRoad.h"
#include "util/HxTestDir.h"
#include "util/HxWideText.h"

class RoadPlanted {
public:
  // `name` is written with `inside` into dir/doc/, `outside` beside the folder.
  RoadPlanted(const HxTestDir& dir, const std::string& name, const std::string& inside, const std::string& outside) {
    std::filesystem::create_directories(dir.Path("doc"));
    dir.Write("doc/" + name, inside);
    dir.Write("outside-" + name, outside);
    m_file = HxRoadOpen(HxU16FromUtf8(name), HxRoadPurpose::kReadMember, {dir.WPath("doc/doc.kvp"), {}});
    std::filesystem::remove(dir.Path("doc/" + name));
    std::filesystem::create_symlink(dir.Path("outside-" + name), dir.Path("doc/" + name));
  }
  bool Opened() const { return m_file.IsOpen(); }
  // The road's name of the checked file, now a link at its last name.
  std::u16string Name() const { return m_file.WidePath(); }
  const HxRoadFile& File() const { return m_file; }

private:
  HxRoadFile m_file;
};
