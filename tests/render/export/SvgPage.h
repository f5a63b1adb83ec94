// A one-page SVG drawn by a test through the SVG device, its check by
// xmllint, and its comparison with the reviewed one.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "render/export/SvgAuxDev.h"
#include "render/export/SvgToolKit.h"
#include "tests/util/HxTestDir.h"
#include "util/GoldenImage.h"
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

// The SVG must be the reviewed one, render/export/name of the test data
// (KVT_UPDATE_GOLDEN=1 writes it afresh).
inline void ExpectGoldenSvg(const std::string& name, const std::string& svg) {
  const std::string golden = GoldenPath("render/export", name.c_str());
  if (std::getenv("KVT_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << svg;
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << golden;
  const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(svg, kept) << "the SVG differs from the reviewed " << golden;
}
