// A screen overlay: an image fixed to the output picture rather than to the
// map (a legend, a logo, a title picture), placed by an anchor on the output
// rectangle and a point of the image, drawn at a size, turned, with a
// transparent colour and an alpha, within a scale range. The KML import
// makes them; the project and the background map's KML links own them and
// store each as one overlay block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doc/KvtBlockData.h"
#include "draw/PaintScreenOverlay.h"
#include "style/ScaleDispControl.h"

class CFile;

// Unit codes of the anchor and of the image point.
enum : int { kOverlayFraction = 0, kOverlayPixels = 1, kOverlayInsetPixels = 2 };

constexpr int kScreenOverlayBlockSize = 636;

class KvtScreenOverlay : public KvtBlockData, public PaintScreenOverlay {
public:
  KvtScreenOverlay() = default;
  KvtScreenOverlay(const KvtScreenOverlay&) = default;
  KvtScreenOverlay& operator=(const KvtScreenOverlay&) = default;
  ~KvtScreenOverlay() override = default;

  void SetReady(int ready) { Ready = ready; }
  void SetOverlayXY(double x, double y) { OverlayX = x, OverlayY = y; }
  void SetOverlayUnits(int x, int y) { xounit = x, younit = y; }
  void SetScreenXY(double x, double y) { ScreenX = x, ScreenY = y; }
  void SetScreenUnits(int x, int y) { xsunit = x, ysunit = y; }
  // A size of 0 or less on an axis is the natural size there (factor 1, unit 0).
  void SetSize(double x, double y, int unitX, int unitY);
  // Takes a copy of the packed DIB (`bytes` long, 0: as its header says);
  // an image that fails the checks of IsUsableDib is not taken. 1 when held.
  int SetImage(const BITMAPINFOHEADER* dib, int transColor, int alpha, size_t bytes = 0);
  void SetTitle(const std::u16string& title) { Title = title; }
  void SetUrl(const std::u16string& url) { Url = url; }
  void SetRotation(double degrees) { Rot = degrees; }

  std::u16string GetTitle() const { return Title; }
  std::u16string GetUrl() const { return Url; }
  // The image when it is valid, else null.
  const BITMAPINFOHEADER* GetImage() const;
  size_t GetImageBytes() const { return m_Image.size(); }
  void ReleaseImage() { m_Image.clear(), m_Image.shrink_to_fit(); }
  ScaleDispControl* GetScaleDispControl() { return &m_Scale; }
  ScaleDispControl* GetScaleCtrl() { return &m_Scale; }
  void SetScaleDispControl(const ScaleDispControl& scale) { m_Scale = scale; }

  int IsReady() const override;
  int IsVisibleAtScale(double scaleDenomi) const override { return m_Scale.IsVisible(scaleDenomi); }
  // The device rectangle of the image drawn width x height pixels on the
  // output rectangle; false when not ready.
  bool GetDrawRect(const _FRECT& output, int width, int height, _FRECT& result) const;
  void Draw(PaintCanvas& canvas, const _FRECT& rect, double factor) override;

  // The overlay block at the file's position, `length` bytes long.
  int Read(CFile* file, int length) override;
  void WriteBlock(CFile* file) const;

  // The settings-file form: keys of one section; the image as a PNG file
  // beside the settings file. ReadIni: true when an image is held afterwards.
  int WriteIni(const std::u16string& iniPath, const std::u16string& section) const;
  bool ReadIni(const std::u16string& iniPath, const std::u16string& section);

  // The packed DIB size from its header: 40 + 4 x biClrUsed + stride x height.
  static uint64_t DibSize(const BITMAPINFOHEADER* dib);
  // A header of 40 bytes, at most 16000 x 16000 pixels, 1, 4, 8, 16, 24 or
  // 32 bits, at most 256 colours, and rows within `bytes`.
  static bool IsUsableDib(const BITMAPINFOHEADER* dib, size_t bytes);

  int Ready = 0;
  double OverlayX = 0, OverlayY = 0;
  int xounit = 0, younit = 0;
  double ScreenX = 0, ScreenY = 0;
  int xsunit = 0, ysunit = 0;
  double SizeFactorX = 1.0, SizeFactorY = 1.0;
  int xsizeunit = 0, ysizeunit = 0;
  double Rot = 0;
  int TransColor = 0;
  int Alpha = 0;
  std::u16string Url;
  std::u16string Title;

private:
  std::vector<uint8_t> m_Image;
  ScaleDispControl m_Scale{};
};
