// A KML link layer of the background map: the address of KML content on
// the web fetched and drawn over the map at paint time, either a service
// answering a KML document for the view's "BBOX" (its ground overlays are
// drawn) or a KML or KMZ file whose nested links, features and ground
// overlays are drawn. Each link owns the screen overlays the import gave it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "draw/KvtScreenOverlay.h"
#include "util/HxRecords.h"

class CFile;

struct CJKmlLink {
  CJKmlLink() = default;
  CJKmlLink(const CJKmlLink& other);
  CJKmlLink& operator=(const CJKmlLink& other);
  CJKmlLink(CJKmlLink&&) = default;
  CJKmlLink& operator=(CJKmlLink&&) = default;

  int32_t nVisible = 0;
  int32_t nType = 0;  // 2: a file link; any other value: a BBOX query link
  int32_t nAlpha = 0;
  std::u16string strName;
  std::u16string strUrl;
  int32_t nMinLodPixels = 0;
  int32_t nMaxLodPixels = -1;
  _FRECT rcRegion;
  std::vector<std::unique_ptr<KvtScreenOverlay>> Overlays;

  // The record (version 2) at the file's position; the file is left at its end.
  void Write(CFile* file) const;
  // A record at the file's position into a new link: 0 when its version is
  // below 1 or it runs past the file. A name or address of 4095 characters
  // or more is skipped whole (left empty); with 100 or more overlays none
  // is read, and the file is left after their records.
  int Read(CFile* file);

  // Names and addresses are stored with at most this many characters.
  static constexpr int kMaxChars = 4094;
  static constexpr int kMaxOverlays = 99;
};

// The stored list of links: `count` records one after another; the number of
// records read. A record without an address is read and not appended.
int CJKmlLinksRead(const std::vector<uint8_t>& bytes, int count, std::vector<CJKmlLink>& out);
std::vector<uint8_t> CJKmlLinksWrite(const std::vector<CJKmlLink>& links);
