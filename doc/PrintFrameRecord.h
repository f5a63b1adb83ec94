// The map-frame settings record (PrintFrameInfo) that print image records
// embed. Its class belongs to the print layouts, whose maker start-up puts on
// the service record (EngineServices::PrintFrames); a program without them
// keeps a frame as the bytes of its image (RawPrintFrame, made by
// NewRawPrintFrame), so that reading and writing a record carries it unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "doc/KvtBlockData.h"
#include "doc/KvtRawBlock.h"

class COXParserElement;
class HxXmlWriter;
class KvtBaseParser;

// What the print records need of a frame besides its binary image: its XML
// element ("PrintFrameInfo").
class PrintFrameRecord : public KvtBlockData {
public:
  // Writes the frame's element at the given depth.
  virtual void WriteXml(HxXmlWriter* writer, int depth) const = 0;
  // Reads the frame from its element; 0 when it is not one the frame reads.
  virtual int ReadXml(KvtBaseParser* parser, const COXParserElement* element) = 0;
};

// A frame kept as the bytes of its image. It has no XML form: it writes no
// element and reads none.
class RawPrintFrame : public PrintFrameRecord {
public:
  int Read(CFile* file, int length) override { return m_raw.Read(file, length); }
  void Write(CFile* file) override { m_raw.Write(file); }
  void WriteXml(HxXmlWriter*, int) const override {}
  int ReadXml(KvtBaseParser*, const COXParserElement*) override { return 0; }

  const std::vector<uint8_t>& Bytes() const { return m_raw.Bytes(); }
  void SetBytes(std::vector<uint8_t> bytes) { m_raw.SetBytes(std::move(bytes)); }

private:
  KvtRawBlock m_raw;
};

// The raw form's maker, for the record of a program without print layouts.
std::unique_ptr<PrintFrameRecord> NewRawPrintFrame();
// A new frame record with its defaults, made by the record's maker; with none
// set, the missing service is reported and the frame is raw.
std::unique_ptr<PrintFrameRecord> NewPrintFrameRecord();
