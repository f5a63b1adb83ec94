// KvtPdfWriter: raster page images into a PDF file. Each page is one image
// drawn over the whole page (deflate, JPEG or CCITT Group 4); a page whose
// frame is georeferenced also gets geospatial entries: the ISO 32000 viewport
// with a GEO measure and a WKT coordinate system (Geospatial 1, the default),
// or the older /LGIDict (Geospatial 0). The writer produces the whole file
// itself: header, objects, cross-reference table and trailer.
//
// Settings, section "PDFExport": "Geospatial" (default 1), "Version" (PDF
// version times ten, default 16).
//
// Saving goes through a temporary file beside the target that replaces it
// only once complete; a failure leaves the old target and no temporary file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "coord/CoordInfo.h"
#include "image/KvtImage.h"
#include "platform/win/WinTypes.h"

class CFile;
class HxProgress;

struct KvtPdfPage {
  std::u16string strName;
  std::u16string strPath;  // image file read at save time; empty otherwise
  _COORDINFO coord;        // the page's frame; paper (type 3) = no georeference
  const BITMAPINFOHEADER* pDib = nullptr;  // the caller's, kept alive until the save ends
  const BYTE* pBits = nullptr;             // null: right after the header and palette
  double dWidthMm = 0.0, dHeightMm = 0.0;
  uint32_t nTransparent = 0;  // COLORREF in the low 24 bits, in force when a top-four bit is set
  int nJpegQuality = 0;       // above 0: JPEG with this quality; else deflate
  std::vector<_BPOS> aControlPoints;
  std::u16string strWkt;  // empty: made from the frame

  KvtPdfPage();
  static int HasGeoRef(const _COORDINFO& frame) { return frame.CoordType != 0 && frame.CoordType != 3; }
  int HasGeoRef() const { return HasGeoRef(coord); }
};

class KvtPdfWriter {
public:
  KvtPdfWriter();
  ~KvtPdfWriter();
  KvtPdfWriter(const KvtPdfWriter&) = delete;
  KvtPdfWriter& operator=(const KvtPdfWriter&) = delete;

  void SetAuthor(const std::u16string& text) { m_strAuthor = text; }
  void SetCreator(const std::u16string& text) { m_strCreator = text; }
  void SetTitle(const std::u16string& text) { m_strTitle = text; }
  void SetProducer(const std::u16string& text) { m_strProducer = text; }
  void SetGeospatial(int form) { m_bGeospatial = form ? 1 : 0; }
  void SetVersion(int version) { m_nVersion = version; }
  // 1: all images on one page (sized by the first), each in an optional content group named by its page name.
  void SetLayered(int layered) { m_bLayered = layered ? 1 : 0; }
  int GetPageCount() const { return static_cast<int>(m_aPages.size()); }
  const KvtPdfPage& GetPage(int index) const { return m_aPages[static_cast<size_t>(index)]; }

  // One page from an image document: its control points, JPEG quality (a
  // JPEG source), transparent colour, DIB, resolution, frame and title; the
  // WKT from its key "WKT", else "<name>.prj" beside it, else "@PDF_WKT.prj"
  // in its folder. The image must stay alive until the save has ended.
  void AddImage(KvtImage* image);
  // One page from a packed DIB at `dpi`; nothing without bits or with a size
  // of 0 (a resolution of 0 or less adds no page). `coordBlock` null: paper.
  void AddDib(const BITMAPINFOHEADER* dib, const BYTE* bits, double dpi, const _COORDINFO* coordBlock,
              const std::u16string& name, uint32_t transparent, int jpegQuality,
              const std::vector<_BPOS>& controlPoints);
  // One page read from an image file at save time; nothing for a missing file.
  void AddFile(const std::u16string& path, const std::u16string& name);

  // 1 written, 0 not (empty path, no page, a page that fails, a stop asked
  // by the progress object, or a file that cannot be written).
  int Save(const std::u16string& path, HxProgress* progress);
  // The document into an open file; 0 for a null file or no page.
  int WriteTo(CFile* file, HxProgress* progress);

  // The first line of a text file (at most 8192 characters); empty when it cannot be opened.
  static std::u16string ReadFirstLine(const std::u16string& path);
  // The WKT text of a frame as the coordinate system object writes it when the page gives none.
  static std::string MakeWkt(const CoordInfo& frame);

private:
  struct Prepared;
  int NewObject();
  void WriteRaw(const char* text);
  void WriteBytes(const void* data, size_t size);
  void WriteFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void WriteHexText(const std::u16string& text);
  int WriteDocument(HxProgress* progress);
  int WriteLayeredDocument(HxProgress* progress);
  void WriteInfoAndTrailer();
  int WritePage(size_t index, int pagesObject);
  int PreparePageImage(KvtPdfPage& page, Prepared& out);
  int64_t WriteImageXObject(const KvtPdfPage& page, const Prepared& prepared, size_t index);
  int64_t WriteFlateImage(const BITMAPINFOHEADER* dib, const BYTE* bits);
  void WriteGeoDict(const CoordInfo& frame, const KvtPdfPage& page, int width, int height);
  void WriteGeoMeasure(const CoordInfo& frame, const KvtPdfPage& page, int width, int height);
  void WriteLgiDict(const CoordInfo& frame, const KvtPdfPage& page);
  int ObjectsOfPage(const KvtPdfPage& page) const;

  int m_bGeospatial = 1;
  int m_bLayered = 0;
  std::vector<KvtPdfPage> m_aPages;
  std::u16string m_strAuthor, m_strCreator, m_strTitle, m_strProducer;
  int m_nVersion = 16;
  CFile* m_pFile = nullptr;
  std::vector<int64_t> m_aOffsets;
  bool m_bWriteFailed = false;
};

// The page size of a PDF written at `dpi` in points (millimetres x 72 / 25.4).
inline double KvtPdfPoints(double mm) { return mm * 72.0 / 25.4; }
