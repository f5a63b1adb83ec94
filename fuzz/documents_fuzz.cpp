// libFuzzer harness of the document readers (first byte: entry point): 0 the
// object file header, 1 the legacy file header, 2 a protected container
// (password "s3cret", the seeds' own), 3 the metafile's stored form, 4 its
// older block, 5 its XML form, 6 the style elements of the document XML
// reader (pens, brushes, point patterns, vector symbols, fonts).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "doc/KvtBaseParser.h"
#include "doc/KvtMetafile.h"
#include "doc/KvtProtect.h"
#include "doc/KvtSignList.h"
#include "doc/LegacyFileHeader.h"
#include "doc/ObjectFileHeader.h"
#include "style/StyleRecords.h"
#include "style/StyleXml.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"

namespace {

// A document whose image is the bytes after the container.
class ByteDocument : public KvtProtectDocument {
public:
  BOOL WriteImage(CFile*, int*, HxProgress*) override { return FALSE; }
  BOOL ReadImage(CFile* file, int*, HxProgress*) override {
    const uint64_t rest = file->GetLength() - file->GetPosition();
    if (rest > (1u << 20)) return FALSE;
    std::string bytes(static_cast<size_t>(rest), '\0');
    file->Read(bytes.data(), static_cast<unsigned>(bytes.size()));
    return TRUE;
  }
  KvtSignList* StampSignList() override {
    if (!m_signs) m_signs = std::make_unique<KvtSignList>();
    return m_signs.get();
  }
  void SetSignList(const KvtSignList& list) override {
    m_signs = std::make_unique<KvtSignList>();
    m_signs->Copy(list);
  }

private:
  std::unique_ptr<KvtSignList> m_signs;
};

// Every style element met is read by its reader.
class StyleDocument : public KvtBase {
public:
  int OnXmlElement(COXParserElement* e, KvtBaseParser* parser) override {
    const std::u16string& name = e->GetName();
    if (name == u"ArcPen") {
      _ARCPEN pen;
      ReadArcPenXml(parser, e, pen);
    } else if (name == u"PolBrush") {
      _POLBRUSH brush;
      ReadPolBrushXml(parser, e, brush);
    } else if (name == u"PntPat") {
      _PNTPAT pattern;
      ReadPntPatXml(parser, e, pattern);
    } else if (name == u"VSymbol") {
      int size = 0;
      ReadVSymbolXml(parser, e, size);
    } else if (name == u"Font") {
      LOGFONTW font;
      COLORREF colour;
      FontExInfo extension;
      ReadFontExXml(e, font, colour, extension);
    }
    return 1;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 7);
  if (in.mode < 0 || in.size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(in.data, in.data + in.size);
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  int error = 0;
  switch (in.mode) {
    case 0: {
      ObjectFileHeader header;
      header.Read(&file, &error);
      break;
    }
    case 1: {
      LegacyFileHeader header;
      if (bytes.size() < sizeof header) break;
      std::memcpy(&header, bytes.data(), sizeof header);
      CheckFileHeader(&header, &error, "s3cret");
      break;
    }
    case 2: {
      ByteDocument document;
      KvtReadProtected(document, &file, u"s3cret", &error, nullptr);
      break;
    }
    case 3: {
      KvtMetafile metafile;
      metafile.ReadBinary(&file, &error, nullptr);
      break;
    }
    case 4: {
      KvtMetafile metafile;
      metafile.ReadBlock(&file, &error, nullptr);
      break;
    }
    default: {
      const std::u16string text = HxU16FromUtf8(std::string(bytes.begin(), bytes.end()));
      KvtMetafile metafile;
      StyleDocument styles;
      KvtBaseParser parser(1);
      parser.PushTarget(in.mode == 5 ? static_cast<KvtBase*>(&metafile) : &styles);
      parser.ParseText(text.c_str());
      break;
    }
  }
  return 0;
}
