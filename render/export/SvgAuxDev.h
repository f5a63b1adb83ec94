// SvgAuxDev: the export device that writes an SVG 1.1 drawing in UTF-8
// through the program's XML writer. Page millimetres (y up on the device,
// flipped into SVG's y down), one <g> per layer and one per element with
// its layer, kind, ID and group text as data attributes, pens as strokes in
// millimetres, hatched brushes as patterns, CMYK kept beside every colour
// as data-cmyk, images embedded as PNG.
#pragma once

#include <map>
#include <vector>
#include <memory>
#include <string>

#include "render/export/KvtAuxDev.h"

class HxXmlWriter;

class SvgAuxDev : public KvtAuxDev {
public:
  // Not one of the kinds the painter treats apart (202, 32000, 32001).
  static constexpr int kKind = 3100;

  SvgAuxDev();
  ~SvgAuxDev() override;

  int GetDeviceKind() override { return kKind; }
  void SetPageSize(int kind, double width, double height) override;
  void BeginDocument(const _FRECT* page, const _FRECT* frame, KvtMgr* project) override;
  void EndDocument() override;
  void FillBackground() override;
  void OutPolygonEdge(const _FPOINT* pts, int n, const BYTE* types, const _AUXPEN& pen) override;
  void OutPolyline(const _FPOINT* pts, int n, const _AUXPEN& pen) override;
  void OutPolygonFill(const _FPOINT* pts, int n, const BYTE* types, const _AUXBRUSH& brush) override;
  void OutFill(const _FPOINT* pts, int n, const _AUXBRUSH& brush) override;
  void OutCircleEdge(const _FPOINT& centre, double radius, const _AUXPEN& pen) override;
  void OutCircleFill(const _FPOINT& centre, double radius, const _AUXBRUSH& brush) override;
  void OutText(const _FPOINT& anchor, const std::u16string& text, int length, const char16_t* face, double height,
               double width, double pitch, int align, double escapement, COLORREF color, int cmyk) override;
  void OutPointMark(const _FPOINT& p) override;
  int CanOutImage() override { return 1; }
  int OutImage(const BITMAPINFOHEADER* dib, const _FPOINT corners[4], const std::u16string& title,
               const std::u16string& source) override;
  // A clip path in the page's definitions and a group drawn through it;
  // a group of a clip still open when its element or layer ends closes
  // with it.
  void BeginClipPath(const _FPOINT* pts, int n, const BYTE* types) override;
  void EndClipPath() override;
  void SetCurrentItem(const _ITEMID* item) override;
  void SetCurrentLayer(const FeatureSource* layer) override;
  void SetItemText(const char16_t* text) override;
  // Images go out as PNG files in the folder (ending in "/") beside the
  // drawing, named from their titles or "<base>_img", instead of inline
  // data; empty: inline. Each file is created anew, never overwritten.
  void SetImageFolder(const std::u16string& folder, const std::u16string& base) {
    m_imageFolder = folder, m_imageBase = base;
  }
  // The file name of image i written beside the drawing.
  const std::vector<std::u16string>& ImageFiles() const { return m_imageFiles; }

private:
  // The PNG written as a new file beside the drawing; its name, or empty when none could be made.
  std::u16string WriteImageFile(const BYTE* bytes, size_t size, const std::u16string& title);
  void Line(std::u16string& line);
  void CloseItem();
  void CloseLayer();
  void OpenPendingItem();
  // Groups are opened with the first output inside them: no empty groups.
  void OpenPendingLayer();
  // Appends x,y of device point p in SVG page coordinates.
  void AppendPoint(std::u16string& s, const _FPOINT& p) const;
  void AppendRings(std::u16string& s, const _FPOINT* pts, int n, const BYTE* types) const;
  void AppendStroke(std::u16string& s, const _AUXPEN& pen);
  // The fill attribute of a brush; empty when the brush fills nothing.
  std::u16string FillOf(const _AUXBRUSH& brush);
  std::u16string HatchPattern(int kind, COLORREF color);
  // The opacity attribute while the device's opacity is below 1.
  void AppendOpacity(std::u16string& s) const;
  // The clip groups opened inside the group of kind ('I' the element, 'L'
  // the layer, 'D' the document) closed, innermost first.
  void CloseClips(char level);
  double HairWidth() const;

  std::unique_ptr<HxXmlWriter> m_writer;
  double m_fPageW = 0.0, m_fPageH = 0.0;
  int m_bLayerOpen = 0, m_bLayerPending = 0, m_bItemOpen = 0, m_bItemPending = 0;
  std::u16string m_layerTitle;
  _ITEMID m_pending;
  std::u16string m_pendingGroup;
  std::map<std::pair<int, COLORREF>, std::u16string> m_patterns;
  int m_nImages = 0;
  // The open clip groups, innermost last, each with the kind of group it
  // was opened in; clips closed with their group before their end, and
  // the clip paths written.
  std::vector<char> m_clips;
  int m_nClipsClosedEarly = 0;
  int m_nClipPaths = 0;
  std::u16string m_imageFolder, m_imageBase;
  std::vector<std::u16string> m_imageFiles;
};

// The text of a number as the SVG writer puts it: at most three decimals, no trailing zeros.
void SvgAppendNumber(std::u16string& s, double v);
