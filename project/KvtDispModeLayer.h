// The per-layer records of a display mode: LayerDispMode keeps what a layer
// shows and with which styles (visibility, render-set titles, display
// records, background image, drawing settings, scale control) and, per
// element kind, a LayerDispField list of the display keys of the table's
// fields. Captured from a layer and applied back to it; stored as blocks
// inside the display-mode image.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "doc/KvtBlockData.h"
#include "layer/LayerDisp.h"
#include "style/ScaleDispControl.h"

class CFile;
class KvtLayer;

// Element kind index of the per-kind members: 0 node, 1 arc, 2 polygon,
// 3 point, 4 mesh cell.
constexpr int kDispKindCount = 5;

class LayerDispField : public KvtBlockData {
public:
  static constexpr int32_t kHeadSize = 48;

  // The current block; a head whose first int is not 48 goes to ReadV6.
  int Read(CFile* file, int length) override;
  // The older block: the same head, names through the older string form.
  int ReadV6(CFile* file, int length);
  void Write(CFile* file) override;

  std::u16string Name;
  uint8_t DispKeyF = 0;
  uint8_t DispKeyB = 0;
  uint8_t RenderKey = 0;
  uint8_t RenderSubKey = 0;
  int32_t Type = 0;
  int32_t Order = 0;
};

class LayerDispMode : public KvtBlockData {
public:
  static constexpr int32_t kHeadSize = 672;
  static constexpr int32_t kHeadSizeV6 = 640;
  static constexpr int32_t kVersion = 7;

  // The current block (672-byte head); a head of another size goes to ReadV6.
  int Read(CFile* file, int length) override;
  // The older block: a 640-byte head, four element kinds, older strings.
  int ReadV6(CFile* file, int length);
  void Write(CFile* file) override;

  // From the layer; 0 (record untouched) for a layer whose ID is 0.
  int CaptureLayer(KvtLayer& layer);
  // Into the layer; 0 (layer untouched) for a layer whose ID is 0.
  int ApplyToLayer(KvtLayer& layer) const;

  LayerDisp& Disp(int kindIndex, int bk) { return m_Disp[static_cast<size_t>(kindIndex * 2 + (bk ? 1 : 0))]; }
  const LayerDisp& Disp(int kindIndex, int bk) const {
    return m_Disp[static_cast<size_t>(kindIndex * 2 + (bk ? 1 : 0))];
  }

  int32_t m_nLayerId = 0;
  std::u16string m_strTitle;
  std::array<std::u16string, kDispKindCount> m_strRender;  // by kind index
  std::array<LayerDisp, 2 * kDispKindCount> m_Disp;          // kind index x 2 + BK
  LayerBkImage m_BkImage;
  std::array<std::vector<LayerDispField>, kDispKindCount> m_Fields;
  int32_t m_nStatus = 0;  // 1 show, 2 hide, other values leave visibility alone
  int32_t PolFillLevel = 0;
  int32_t NoTextAlign = 0;
  int32_t TextInScreen = 0;
  int32_t NoAttrInq = 0;
  ScaleDispControl m_ScaleDispControl{};

private:
  int ReadBody(CFile* file, uint64_t start, const uint8_t* head, int kinds, bool v6);
};

// The display records of a record in the XML shape (node, arc, polygon,
// point; the mesh kind has no XML form), and back.
struct LayerDispStyle;
void GetLayerDispStyles(const LayerDispMode& record, LayerDispStyle* out);
void SetLayerDispStyles(LayerDispMode& record, const LayerDispStyle* in);
