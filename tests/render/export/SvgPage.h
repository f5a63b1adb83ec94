// A one-page SVG drawn by a test through the SVG device, and its check by xmllint.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "render/export/SvgAuxDev.h"
#include "render/export/SvgToolKit.h"
#include "tests/util/HxTestDir.h"
#include "util/HxMemFile.h"

// The SVG text of a w x h mm page on which draw drew.
inline std::string DrawSvgPage(double w, double h, const std::function<void(SvgAuxDev&, const _FRECT&)>& draw) {
  CMemFile file;
  SvgAuxDev dev;
  dev.SetFile(&file);
  const _FRECT page(0, 0, w, h);
  dev.SetPageSize(1, w, h);
  dev.BeginDocument(&page, &page, nullptr);
  draw(dev, page);
  dev.SetClipRect(nullptr, 0);
  dev.EndDocument();
  return std::string(reinterpret_cast<const char*>(file.GetBufferPtr()), static_cast<size_t>(file.GetLength()));
}

// xmllint's verdict on the SVG, written as name into dir.
inline void ExpectWellFormedSvg(HxTestDir& dir, const std::string& name, const std::string& svg) {
  dir.Write(name, svg);
  ASSERT_TRUE(svgtest::Have("/usr/bin/xmllint"));
  EXPECT_EQ(svgtest::XmlLint(dir.Path(name), dir.Path("lint.log")), 0) << dir.Read("lint.log");
}
