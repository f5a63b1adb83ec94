// A print layout's block of further settings: numbers, two 40-byte blocks,
// four texts and a map frame, whose meaning is the print layouts' business.
// Stored as a 772-byte head with the texts and the frame after it. Its XML
// file form carries no settings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "doc/KvtBlockData.h"
#include "doc/PrintFrameRecord.h"
#include "util/HxRecords.h"

class AuxPrintInfo : public KvtBlockData {
public:
  static constexpr int kHeadSize = 772;

  AuxPrintInfo();
  AuxPrintInfo(const AuxPrintInfo& other);
  AuxPrintInfo& operator=(const AuxPrintInfo& other);
  ~AuxPrintInfo() override;

  // 0 for a short head or one that does not begin with 772 (the record is
  // then left as it was).
  int Read(CFile* file, int length) override;
  void Write(CFile* file) override;
  // Copies every field and the frame through its own copy.
  void Assign(const AuxPrintInfo& source);

  // The XML file: the declaration and the generated-on comment, no element.
  // 0 without a file; the file's exception passes on.
  int WriteXmlFile(CFile* file);
  // Reads and parses the rest of the file and takes nothing from it: 1 for
  // any file, 0 without one.
  int ReadXmlFile(CFile* file);

  PrintFrameRecord& Frame() { return *m_frame; }
  const PrintFrameRecord& Frame() const { return *m_frame; }

  // Values d1 to d7; d6 and d7 are the page size pair.
  double D[7] = {2500.0, 800.0, 600.0, 800.0, 600.0, 800.0, 600.0};
  int32_t A = 1;
  std::u16string Text[4];  // texts 1 to 4
  int32_t B[5] = {0, 0, 400, 0, 0};  // values b1 to b5; b5 is the ready flag
  HxRotRect PrintView;  // the view rectangle
  int32_t C[2] = {0, 0};  // the menu's CenterMode and NextMenu
  uint8_t Block2[40] = {};
  int32_t E = 1;
  int32_t F = 0;
  int32_t G = 0;
  int32_t H = 0;

private:
  std::unique_ptr<PrintFrameRecord> m_frame;
};
