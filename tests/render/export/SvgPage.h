// A one-page SVG drawn by a test through the SVG device, its check by
// xmllint, and its judgement against the reviewed one.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <vector>
#include <string>

#include "render/export/SvgAuxDev.h"
#include "render/export/SvgToolKit.h"
#include "render/export/SvgViews.h"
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

// The layer and element groups an SVG names: each element group as its
// layer's title and its own data-kind, data-id and data-group attributes, a
// layer's group as its title; a set, so that the order of drawing is free.
inline std::set<std::string> SvgGroups(const std::string& svg) {
  static const std::regex tag(R"(<g\b([^>]*)>|</g>)");
  static const std::regex layer(R"re(data-layer="([^"]*)")re");
  static const std::regex element(R"re(data-kind="[^"]*" data-id="[^"]*"( data-group="[^"]*")?)re");
  std::set<std::string> groups;
  std::vector<std::string> layers{""};
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), tag); it != std::sregex_iterator(); ++it) {
    const std::string t = (*it)[0];
    if (t == "</g>") {
      if (layers.size() > 1) layers.pop_back();
      continue;
    }
    const std::string attrs = (*it)[1];
    std::smatch m;
    if (std::regex_search(attrs, m, layer)) {
      layers.push_back(m[1]);
      groups.insert("layer " + layers.back());
    } else {
      if (std::regex_search(attrs, m, element)) groups.insert(layers.back() + ": " + m[0].str());
      layers.push_back(layers.back());
    }
  }
  return groups;
}

// The reviewed SVG render/export/name of the test data, judged as a
// picture: rsvg-convert's w x h pictures of it and of svg match as the SVG
// canvas's picture test asks (a pixel more than 60 per channel off white
// is drawn, a drawn pixel matches when the other picture draws within a
// pixel of it, 97 % of them must), and both name the same layer and element
// groups (SvgGroups).
inline constexpr int kReviewedDrawn = 60;
inline constexpr double kReviewedMatched = 0.97;
struct ReviewedJudgement {
  bool read = false;  // the reviewed SVG was there
  double matched = 0, iou = 0, meanDiff = 0;
  std::vector<std::string> lost, added;  // groups
  std::string text;
  bool Passed() const { return read && matched >= kReviewedMatched && lost.empty() && added.empty(); }
};
inline ReviewedJudgement JudgeAgainstReviewed(const std::string& name, const std::string& svg, int w, int h) {
  ReviewedJudgement j;
  std::ifstream in(GoldenPath("render/export", name.c_str()), std::ios::binary);
  if (!in) return j;
  j.read = true;
  const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const svgtest::Picture got = svgtest::RenderedAligned(svg, w, h), want = svgtest::RenderedAligned(kept, w, h);
  if (got.w == w && want.w == w) {
    j.matched = svgtest::MatchedShare(got, want, 0xFFFFFF, kReviewedDrawn, 1);
    const svgtest::Compare c = svgtest::ComparePictures(got, want, 0xFFFFFF, kReviewedDrawn);
    j.iou = c.iou, j.meanDiff = c.meanDiff;
  }
  const std::set<std::string> groups = SvgGroups(svg), keptGroups = SvgGroups(kept);
  std::set_difference(keptGroups.begin(), keptGroups.end(), groups.begin(), groups.end(), std::back_inserter(j.lost));
  std::set_difference(groups.begin(), groups.end(), keptGroups.begin(), keptGroups.end(), std::back_inserter(j.added));
  std::ostringstream t;
  t << name << " against the reviewed one, both rasterised by rsvg-convert at " << w << " x " << h
    << ": drawn pixels within a pixel " << j.matched << " (at least " << kReviewedMatched << "), IoU " << j.iou
    << ", mean channel difference " << j.meanDiff << "; groups " << groups.size() << ", of the reviewed one's "
    << keptGroups.size() << " lost " << j.lost.size();
  for (const std::string& g : j.lost) t << "\n  lost: " << g;
  for (const std::string& g : j.added) t << "\n  added: " << g;
  j.text = t.str();
  return j;
}

// The SVG must pass JudgeAgainstReviewed. KVT_UPDATE_GOLDEN=1 writes svg as
// the reviewed one instead, and beside it (name + ".review.txt") the
// judgement against the one it replaces and `more` (the caller's judgement
// against the map painter's picture of the view).
inline void ExpectReviewedSvg(const std::string& name, const std::string& svg, int w, int h,
                              const std::string& more = {}) {
  const ReviewedJudgement j = JudgeAgainstReviewed(name, svg, w, h);
  std::printf("%s\n", j.text.c_str());
  if (std::getenv("KVT_UPDATE_GOLDEN")) {
    const std::string golden = GoldenPath("render/export", name.c_str());
    std::ofstream(golden, std::ios::binary) << svg;
    std::ofstream(golden + ".review.txt", std::ios::binary) << j.text << "\n" << more;
    return;
  }
  ASSERT_TRUE(j.read) << GoldenPath("render/export", name.c_str());
  EXPECT_GE(j.matched, kReviewedMatched) << j.text;
  EXPECT_TRUE(j.lost.empty() && j.added.empty()) << j.text;
}
