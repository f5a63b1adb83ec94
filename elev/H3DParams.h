// H3DParams: the stored bird's-eye view parameters of one slot of an
// elevation project. A 348-byte record followed by its two strings; the
// system keeps, copies and saves these values and computes nothing with them.
#pragma once

#include <memory>
#include <string>

#include "doc/KvtBlockData.h"
#include "util/HxRecords.h"

class CFile;

constexpr int kH3DParamsRecordSize = 348;

class H3DParams : public KvtBlockData {
public:
  H3DParams();
  ~H3DParams() override = default;

  void SetDefault();
  // The record at the file's position (length not used); 0 for a short
  // record or a size field other than 348, the parameters then unchanged.
  int Read(CFile* file, int length) override;
  void Write(CFile* file) override;
  // A new copy (through a memory image), or null.
  std::unique_ptr<H3DParams> Dup() const;
  // Defaults first, then the other's record.
  void CopyFrom(const H3DParams& other);

  int Option1 = 0;
  int Option2 = 0;
  int Option3 = 1;
  int Option4 = 1;
  double Direction = 180.0;
  double Elevation = 30.0;
  int Size1 = 600;
  int Size2 = 800;
  double Value1 = 2.0;
  double Value2 = 100.0;
  double Value3 = 20.0;
  double Value4 = 20.0;
  double EarthRadius = 6370.0;
  _FPOINT Target{0.5, 0.5, 100.0};
  int Option5 = 0;
  int Option6 = 0;
  int Option7 = 0;
  double Value5 = 50.0;
  std::u16string Text1;
  std::u16string Text2;
};
