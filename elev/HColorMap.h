// HColorMap: the colour of a height. An ordered list of colour stops, a
// colouring mode, the named colours and the light and view settings the
// relief and bird's-eye renderers read. Each stop caches its colour as hue,
// saturation and value; a two-stop map also keeps a 1000-sample table.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win/WinTypes.h"

class CFile;
class COXParserElement;
class HxXmlWriter;

// One colour stop (40 bytes, stored as it is).
struct __HCOLORMAP {
  uint32_t Color;  // red low byte, then green, then blue
  uint8_t Revers;  // the hue runs the other way round to the next stop
  uint8_t Mode;    // ExMode 2: 0 paints the band in this colour, else interpolates
  uint8_t Pad[2];
  double Height;
  double Hue;
  double Saturation;
  double Value;
};
static_assert(sizeof(__HCOLORMAP) == 40, "a colour stop is stored as 40 bytes");

constexpr int kHColorMapRecordSize = 320;
// The most stops a stored record may declare.
constexpr int kHColorMapMaxEntries = 65536;

class HColorMap {
public:
  struct Sample {
    double Height;
    uint8_t Red, Green, Blue;
  };

  HColorMap();
  ~HColorMap();
  HColorMap(const HColorMap&) = delete;
  HColorMap& operator=(const HColorMap&) = delete;

  // ---- stops -----------------------------------------------------------------
  int GetEntryCount() const { return static_cast<int>(m_Entries.size()); }
  const __HCOLORMAP* GetEntry(int index) const;
  const std::vector<__HCOLORMAP>& Entries() const { return m_Entries; }
  // Replaces the stops by a copy (not sorted), caches their HSV, Ready 1, table rebuilt.
  void SetColorMap(const __HCOLORMAP* entries, int count);
  // Inserts before the first stop at the same or a greater height; 1.
  int AddEntry(const __HCOLORMAP& entry);
  int DeleteEntry(int index);
  void ClearEntries() { m_Entries.clear(); }
  void SortEntries();
  void MakeColorTable();
  const std::vector<Sample>& GetColorTable() const { return m_Table; }

  // ---- colours ---------------------------------------------------------------
  void GetColor(double height, BYTE* red, BYTE* green, BYTE* blue) const;
  void CalcColor(double height, BYTE* red, BYTE* green, BYTE* blue) const;

  // ---- stored forms -------------------------------------------------------------
  // A new map equal in everything the binary record stores, or null.
  std::unique_ptr<HColorMap> Dup() const;
  int Write(CFile* file) const;
  // 0 for a short record or a size other than 320 (nothing changed), or for
  // stops the file does not hold (more than kHColorMapMaxEntries, or cut short).
  int Read(CFile* file);
  int WriteXml(HxXmlWriter* writer, int depth) const;
  // One parsed element; <ColorMap> stops are collected into the list.
  int ReadXml(const COXParserElement* element, std::vector<__HCOLORMAP>& list);
  int LoadXml(CFile* file, int length);

  // ---- legends ----------------------------------------------------------------
  // A 24-bit packed DIB the caller frees, or null. A bar of one pixel along
  // its ramp has no ramp to show and is refused.
  BITMAPINFOHEADER* MakeLegendH(int width, int height, const double* minimum, const double* maximum) const;
  BITMAPINFOHEADER* MakeLegendV(int width, int height, const double* minimum, const double* maximum) const;

  // ---- settings -----------------------------------------------------------------
  int GetExMode() const { return m_nExMode; }
  void SetExMode(int mode) { m_nExMode = mode; }
  int GetUserData() const { return m_nUserData; }
  void SetUserData(int value) { m_nUserData = value; }
  int IsReady() const { return m_bReady; }
  COLORREF GetBandColor(int index) const { return index >= 0 && index < 16 ? m_BandColors[index] : 0; }
  void SetBandColor(int index, COLORREF colour) {
    if (index >= 0 && index < 16) m_BandColors[index] = colour;
  }
  // The shading and view settings the renderers read (angles in degrees,
  // the cut height in metres; the height factor is the camera's vertical
  // scale, not a mesh's) and the colours they set.
  double GetHeightFactor() const { return HeightFactor; }
  double GetLightAzimuth() const { return LightAzimuth; }
  double GetLightElevation() const { return LightElevation; }
  double GetViewAzimuth() const { return ViewAzimuth; }
  double GetViewElevation() const { return ViewElevation; }
  double GetScatterLevel() const { return ScatterLevel; }
  double GetShadowLevel() const { return ShadowLevel; }
  double GetShadowCutHeight() const { return ShadowCutHeight; }
  void SetColorNone(COLORREF colour) { ColorNone = colour; }
  void SetColorBottom(COLORREF colour) { ColorBottom = colour; }
  void SetColorLight(COLORREF colour) { ColorLight = colour; }
  void SetColorShadow(COLORREF colour) { ColorShadow = colour; }

  COLORREF ColorSea = 0xFFFF80;
  COLORREF ColorNone = 0x80FFFF80;
  COLORREF ColorTop = 0xFF8080;
  COLORREF ColorBottom = 0x802000;
  COLORREF ColorStep0 = 0xFFC080;
  COLORREF ColorStep1 = 0x405CFF;
  COLORREF ColorLight = 0xF0FBFF;
  COLORREF ColorShadow = 0x808080;
  double ScatterLevel = 0.5;
  double ShadowLevel = 0.7;
  double LightAzimuth = 45.0;
  double LightElevation = 45.0;
  double ViewAzimuth = 180.0;
  double ViewElevation = 45.0;
  double ShadowCutHeight = -9999.0;
  double HeightFactor = 2.0;

private:
  void BandColor(double height, BYTE* red, BYTE* green, BYTE* blue) const;
  // ExMode 2: 1 when the walk decided (colour written), 0 when the segment interpolates.
  int StepColor(double height, BYTE* red, BYTE* green, BYTE* blue) const;
  void Interpolate(double height, BYTE* red, BYTE* green, BYTE* blue) const;
  BITMAPINFOHEADER* MakeLegend(int width, int height, const double* minimum, const double* maximum,
                               bool horizontal) const;

  std::vector<__HCOLORMAP> m_Entries;
  std::vector<Sample> m_Table;
  int m_bReady = 0;
  int m_nExMode = 3;
  COLORREF m_BandColors[16] = {0xC0,     0xC0C0,   0xFF,     0xFF0000, 0xFF00C0, 0xC000,   0xC000C0, 0xC0C0C0,
                               0xC0FF00, 0xC000FF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  int m_nUserData = 0;
};

// A stop of that colour and height, every other byte 0.
__HCOLORMAP HColorMapEntry(COLORREF colour, double height);
// The colour element pair of the XML form: "<Name Attr=\"top byte\">r,g,b</Name>".
void WriteColorElement(HxXmlWriter* writer, int depth, const char16_t* name, COLORREF colour);
COLORREF ReadColorElement(const COXParserElement* element);
