/*
 * Collects images as pages and writes them as a PDF file, object by object, without going back.
 * NewObject numbers objects in the order they are written and notes their offsets for the
 * cross-reference table, while many references are computed ahead of their targets; adding,
 * dropping or moving an object therefore means changing that arithmetic too. Save writes to a
 * temporary file through WriteTo, which leads to one page per image or, in layered mode, one page
 * for all. PreparePageImage loads and converts the pixels before they are described. Write errors
 * are remembered and fail the save at its end.
 */
#include "pdf/KvtPdfWriter.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>

#include "image/JpegCodec.h"
#include "image/RasterIo.h"
#include "pdf/PdfDib.h"
#include "platform/fs/FsSafeSave.h"
#include "platform/win/WinGlobal.h"
#include "util/HxConf.h"
#include "util/HxFileBase.h"
#include "util/HxG4.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"
#include "util/HxRoad.h"

namespace {

// The output of a save: the temporary file's descriptor behind a buffer,
// counting its position; a failed write is remembered, not thrown.
class PdfFdFile final : public CFile {
public:
  explicit PdfFdFile(int fd) : m_fd(fd) { m_buffer.reserve(kBuffer); }
  uint64_t GetPosition() const override { return m_position; }
  // The position counts bytes as they are accepted, not as they reach the disk, so object offsets
  // are right while data is still buffered. With 65,000 bytes held, another 1,000 would pass
  // 65,536: the buffer is drained first and then takes the new bytes. Blocks of 65,536 or more go
  // straight to the descriptor after the drain, which keeps the order.
  void Write(const void* data, unsigned count) override {
    const BYTE* p = static_cast<const BYTE*>(data);
    m_position += count;
    if (m_buffer.size() + count > kBuffer) Drain();
    if (count >= kBuffer) {
      if (!m_failed && !FsWriteAll(m_fd, p, count)) m_failed = true;
      return;
    }
    m_buffer.insert(m_buffer.end(), p, p + count);
  }
  void Flush() override { Drain(); }
  bool Failed() const { return m_failed; }

private:
  static constexpr size_t kBuffer = 65536;
  // After a failure the buffer is still cleared, so the rest of the document costs no memory.
  // Failed() covers the last bytes only once Flush has run.
  void Drain() {
    if (!m_buffer.empty() && !m_failed && !FsWriteAll(m_fd, m_buffer.data(), m_buffer.size())) m_failed = true;
    m_buffer.clear();
  }
  int m_fd;
  uint64_t m_position = 0;
  bool m_failed = false;
  std::vector<BYTE> m_buffer;
};

void ResetCoord(_COORDINFO& c) {
  c = ZeroCoordInfo();
  c.CoordType = 3;
}

int FirstLineCapacity() { return 8192; }

}  // namespace

KvtPdfPage::KvtPdfPage() { ResetCoord(coord); }

// The image of one page, ready to write. dib and bits may point into `owned`, into `loaded` or
// into the memory of AddDib's caller, so this object must live until the image has been written.
struct KvtPdfWriter::Prepared {
  std::vector<BYTE> owned;          // a DIB made by the preparation
  std::unique_ptr<KvtImage> loaded;  // the image of a page added by file
  const BITMAPINFOHEADER* dib = nullptr;
  const BYTE* bits = nullptr;
  CoordInfo frame;
};

KvtPdfWriter::KvtPdfWriter()
    : m_bGeospatial(HxConfGetInt(u"PDFExport", u"Geospatial", 1)),
      m_strProducer(u"ONDRIVELIA PDF Writer"),
      m_nVersion(HxConfGetInt(u"PDFExport", u"Version", 16)) {}

KvtPdfWriter::~KvtPdfWriter() = default;

// The header and pixels are not copied: the page keeps both pointers, and the caller must leave
// them valid until the document is written. Bad input adds no page and reports nothing, so a
// caller that needs to know compares the page count, as AddImage does. The size follows from the
// resolution: 2,480 pixels at 300 dpi are about 210 mm.
void KvtPdfWriter::AddDib(const BITMAPINFOHEADER* dib, const BYTE* bits, double dpi, const _COORDINFO* coordBlock,
                          const std::u16string& name, uint32_t transparent, int jpegQuality,
                          const std::vector<_BPOS>& controlPoints) {
  // Written as a negated comparison so that a NaN resolution is refused too.
  if (!dib || !(dpi > 0.0)) return;
  if (!bits) bits = PdfDibBits(dib);
  const double w = dib->biWidth / dpi * 25.4, h = std::abs(static_cast<double>(dib->biHeight)) / dpi * 25.4;
  if (!bits || !(w > 0.0) || !(h > 0.0)) return;
  KvtPdfPage page;
  page.strName = name;
  if (coordBlock) page.coord = *coordBlock;
  page.pDib = dib;
  page.pBits = bits;
  page.dWidthMm = w;
  page.dHeightMm = h;
  page.nTransparent = transparent;
  page.nJpegQuality = jpegQuality;
  page.aControlPoints = controlPoints;
  m_aPages.push_back(std::move(page));
}

void KvtPdfWriter::AddImage(KvtImage* image) {
  if (!image) return;
  // Only the records in use: an image keeps empty corner records, and zeros
  // in the point lists would tie the page to the origin of the map.
  std::vector<_BPOS> points;
  for (int i = 0; i < image->GetControlPointCount(); ++i)
    if (image->GetControlPoint(i)->Used) points.push_back(*image->GetControlPoint(i));
  const int quality = image->GetSourceFormat() == 1 ? image->GetJpegQuality() : 0;
  // The bit above the colour marks it as set; without it, black as the transparent colour would be
  // 0 and look like none.
  const uint32_t transparent = image->HasTransparentColor() ? (image->GetTransparentColor() | 0x10000000u) : 0;
  const size_t before = m_aPages.size();
  const _COORDINFO frame = image->GetCoordInfo();
  AddDib(KvtImage::GetDib(image), nullptr, image->GetResolution(), &frame, image->GetTitle(), transparent, quality,
         points);
  std::u16string wkt = image->GetKeyString(u"WKT", u"");
  const std::u16string path = image->GetPathName();
  // The coordinate system text comes from the image itself, else from the .prj file of the same
  // name, else from the one shared by the folder.
  if (wkt.empty() && !path.empty()) {
    const HxPathParts parts(path.c_str());
    wkt = ReadFirstLine(parts.WithExtension(u".prj"));
    if (wkt.empty()) wkt = ReadFirstLine(parts.GetFolder() + u"@PDF_WKT.prj");
  }
  // AddDib may have refused the image; the text would then land on the page before it.
  if (!wkt.empty() && m_aPages.size() > before) m_aPages.back().strWkt = wkt;
}

// Reads just the header, for the page's size and name; PreparePageImage loads the pixels when the
// document is written, so the file must still exist then. A file whose header cannot be read adds
// no page.
void KvtPdfWriter::AddFile(const std::u16string& path, const std::u16string& name) {
  KvtImage image;
  BITMAPINFOHEADER header{};
  int flags = 0;
  if (path.empty() || !image.LoadHeader(path, &header, &flags)) return;
  KvtPdfPage page;
  page.strPath = path;
  if ((flags & 0x1000) || image.IsPaper()) page.coord = image.GetCoordInfo();
  page.strName = name.empty() ? image.GetTitle() : name;
  if (image.HasTransparentColor()) page.nTransparent = image.GetTransparentColor() | 0x10000000u;
  // An image without a resolution is taken as 96 dpi, so 960 pixels make 254 mm. PreparePageImage
  // uses the same fallback.
  const int dpi = image.GetResolution() > 0 ? image.GetResolution() : 96;
  page.dWidthMm = header.biWidth / static_cast<double>(dpi) * 25.4;
  page.dHeightMm = std::abs(static_cast<double>(header.biHeight)) / dpi * 25.4;
  if (image.GetJpegMode() > 0) page.nJpegQuality = image.GetJpegQuality();
  // In layered mode an image without a transparent colour gets white as its key, so the layers
  // beneath show through its white parts. The mode must be set before the file is added.
  if (m_bLayered && !(page.nTransparent & 0xF0000000u)) page.nTransparent = 0x10FFFFFFu;
  m_aPages.push_back(std::move(page));
}

std::u16string KvtPdfWriter::ReadFirstLine(const std::u16string& path) {
  const std::string os = HxOsPath(path);
  if (os.empty()) return {};
  // Opened as the file layer opens a road name: beneath its folder, never
  // through a link planted at its last name.
  const int fd = HxRoadOpenName(os, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {};
  std::string line(static_cast<size_t>(std::max(FirstLineCapacity(), 0)), '\0');
  const ssize_t got = line.empty() ? 0 : ::read(fd, line.data(), line.size());
  ::close(fd);
  line.resize(got > 0 ? static_cast<size_t>(got) : 0);
  // One read of at most 8,192 bytes has to hold the line; a longer one is cut there. "A\r\nB"
  // gives "A", and a text without a line break is taken whole.
  line = line.substr(0, line.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return HxU16FromUtf8(line);
}

// ---- output primitives --------------------------------------------------------

int KvtPdfWriter::NewObject() {
  // The current position is recorded as the object's offset, so the "n 0 obj" line must be the
  // very next output. The first object gets number 1.
  m_aOffsets.push_back(static_cast<int64_t>(m_pFile->GetPosition()));
  return static_cast<int>(m_aOffsets.size());
}

void KvtPdfWriter::WriteBytes(const void* data, size_t size) {
  const BYTE* p = static_cast<const BYTE*>(data);
  while (size > 0) {
    // CFile::Write takes an unsigned count, so larger blocks go out in pieces of 1 GiB. An
    // exception becomes a flag that WriteTo checks, which spares the callers a test after each
    // write.
    const unsigned n = static_cast<unsigned>(std::min<size_t>(size, 1u << 30));
    try {
      m_pFile->Write(p, n);
    } catch (...) {
      m_bWriteFailed = true;
      return;
    }
    p += n;
    size -= n;
  }
}

void KvtPdfWriter::WriteRaw(const char* text) { WriteBytes(text, std::strlen(text)); }

void KvtPdfWriter::WriteFormat(const char* format, ...) {
  char buffer[8192];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the length the text would have needed, so the count is held to the 8,191
  // characters the buffer can contain.
  WriteBytes(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

void KvtPdfWriter::WriteHexText(const std::u16string& text) {
  // An empty text is an empty string, so the dictionary stays well-formed.
  if (text.empty()) {
    WriteRaw("()");
    return;
  }
  // FEFF is the byte order mark that tells a PDF reader the string is UTF-16, high byte first: "A"
  // becomes <FEFF0041>. As hex digits, parentheses and backslashes need no escaping.
  std::string out = "<FEFF";
  char unit[5];
  for (char16_t c : text) {
    std::snprintf(unit, sizeof unit, "%02x%02x", (c >> 8) & 0xFF, c & 0xFF);
    out += unit;
  }
  out += '>';
  WriteBytes(out.data(), out.size());
}

// ---- the document -------------------------------------------------------------

int KvtPdfWriter::ObjectsOfPage(const KvtPdfPage& page) const {
  if (!page.HasGeoRef()) return 5;
  return m_bGeospatial ? 7 : 6;
}

int KvtPdfWriter::WriteTo(CFile* file, HxProgress* progress) {
  // Offsets and the error flag start afresh, so the same writer can write its pages again. m_pFile
  // is set just for the length of the call; the output methods need it.
  m_aOffsets.clear();
  m_bWriteFailed = false;
  if (!file || m_aPages.empty()) return 0;
  m_pFile = file;
  const int rc = WriteDocument(progress);
  m_pFile = nullptr;
  return rc && !m_bWriteFailed ? 1 : 0;
}

int KvtPdfWriter::WriteDocument(HxProgress* progress) {
  // Version 16 is written as 1.6. The second line is a comment with two bytes above 127, by which
  // transfer tools recognise the file as binary.
  WriteFormat("%%PDF-%d.%d\r\n%%%c%c\r\n", m_nVersion / 10, m_nVersion % 10, 0xFE, 0xEF);
  if (m_bLayered) return WriteLayeredDocument(progress);
  WriteFormat("%d 0 obj\r\n", NewObject());
  WriteRaw("<< /Type /Catalog\r\n");
  // The page tree does not exist yet, but it is the next object written and so gets number 2.
  WriteFormat("/Pages %d 0 R\r\n", 2);
  WriteRaw("/ViewerPreferences << /FitWindow true /DisplayDocTitle true >>\r\n");
  if (m_aPages.size() >= 2) WriteRaw("/PageMode /UseThumbs\r\n");
  WriteRaw(">>\r\nendobj\r\n");

  const int pagesObject = NewObject();
  WriteFormat("%d 0 obj\n", pagesObject);
  WriteRaw("<< /Type /Pages\r\n/Kids [\r\n");
  // Pages start at object 3. If the first takes 7 objects, the second is announced as 10.
  int next = 3;
  for (const KvtPdfPage& page : m_aPages) {
    WriteFormat(" %d 0 R\r\n", next);
    next += ObjectsOfPage(page);
  }
  WriteRaw("]\r\n");
  WriteFormat("/Count %d\r\n", static_cast<int>(m_aPages.size()));
  WriteRaw(">>\r\nendobj\r\n");

  for (size_t i = 0; i < m_aPages.size(); ++i) {
    // A non-zero Step cancels: the 0 returned here makes Save drop the temporary file.
    if (progress && progress->Step(static_cast<int>(i), static_cast<int>(m_aPages.size()))) return 0;
    if (!WritePage(i, pagesObject) || m_bWriteFailed) return 0;
  }

  WriteInfoAndTrailer();
  return 1;
}

void KvtPdfWriter::WriteInfoAndTrailer() {
  const int info = NewObject();
  WriteFormat("%d 0 obj\n", info);
  WriteRaw("<<\r\n");
  WriteRaw("/Title ");
  WriteHexText(m_strTitle.empty() ? std::u16string(u"ONDRIVELIA PDF") : m_strTitle);
  WriteRaw("\r\n/Author ");
  WriteHexText(m_strAuthor);
  WriteRaw("\r\n/Creator ");
  WriteHexText(m_strCreator);
  WriteRaw("\r\n/Producer ");
  WriteHexText(m_strProducer);
  WriteRaw("\r\n");
  const time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  // Sign and amount are separated because dividing a negative offset would put a minus sign into
  // both fields: 210 minutes west becomes -03'30'.
  const long east = local.tm_gmtoff / 60;  // minutes east of UTC
  const long offset = east < 0 ? -east : east;
  for (const char* key : {"/CreationDate", "/ModDate"})
    WriteFormat("%s (D:%04d%02d%02d%02d%02d%02d%c%02ld'%02ld')\r\n", key, local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, east >= 0 ? '+' : '-', offset / 60,
                offset % 60);
  WriteRaw(">>\r\nendobj\r\n");

  const int64_t xref = static_cast<int64_t>(m_pFile->GetPosition());
  WriteRaw("xref\r\n");
  // The table also lists object 0, the head of the free list, hence one entry more than there are
  // offsets.
  WriteFormat("0 %d\r\n", static_cast<int>(m_aOffsets.size()) + 1);
  WriteRaw("0000000000 65535 f\r\n");
  // An entry must be exactly 20 bytes, since readers compute its place from the object number; the
  // blank before the line feed is part of that.
  for (int64_t offset : m_aOffsets) WriteFormat("%010lld 00000 n \n", static_cast<long long>(offset));
  WriteRaw("trailer\r\n<<\r\n");
  WriteFormat(" /Size %d\r\n", static_cast<int>(m_aOffsets.size()) + 1);
  // Both document layouts must write the catalog as their first object.
  WriteRaw(" /Root 1 0 R\r\n");
  WriteFormat(" /Info %d 0 R\r\n", info);
  WriteRaw(">>\r\nstartxref\r\n");
  WriteFormat("%lld\r\n", static_cast<long long>(xref));
  // WriteRaw does not format, so both percent signs reach the file; through WriteFormat there
  // would be one.
  WriteRaw("%%EOF\r\n");
}

int KvtPdfWriter::WritePage(size_t index, int pagesObject) {
  KvtPdfPage& page = m_aPages[index];
  Prepared prepared;
  // This comes before the page object because a page added by file may still change its size and
  // frame here, and both go into the dictionary below.
  if (!PreparePageImage(page, prepared)) return 0;
  const bool geo = KvtPdfPage::HasGeoRef(prepared.frame.Info());
  const double w = KvtPdfPoints(page.dWidthMm), h = KvtPdfPoints(page.dHeightMm);
  // The references count on a fixed order: p the page, p + 1 resources, p + 2 the image, p + 3 its
  // length, p + 4 the contents, p + 5 the map data. For p = 3 the contents are object 7.
  const int p = NewObject();
  WriteFormat("%d 0 obj\r\n", p);
  WriteRaw("<< /Type /Page\r\n");
  WriteFormat("/Parent %d 0 R\r\n", pagesObject);
  WriteFormat("/Resources %d 0 R\r\n", p + 1);
  if (geo && !m_bGeospatial) WriteFormat("/LGIDict %d 0 R\r\n", p + 5);
  WriteFormat("/MediaBox [ 0 0 %.2f %.2f ]\r\n", w, h);
  WriteFormat("/Contents %d 0 R\r\n", p + 4);
  if (geo && m_bGeospatial) {
    WriteRaw("/VP [ <<\r\n/Type /Viewport\r\n");
    WriteFormat("/BBox [ 0 %.2f %.2f 0 ]\r\n", h, w);
    WriteFormat("/Measure %d 0 R\r\n", p + 5);
    WriteRaw(">> ]\r\n");
  }
  WriteRaw(">>\r\nendobj\r\n");

  const int bitCount = prepared.dib->biBitCount;
  WriteFormat("%d 0 obj\r\n", NewObject());
  WriteFormat("<< /ProcSet [ /PDF /Image%c ]\r\n", bitCount == 1 ? 'B' : (bitCount <= 8 ? 'I' : 'C'));
  WriteFormat("/XObject << /Im%d %d 0 R >>\n", static_cast<int>(index), p + 2);
  WriteRaw(">>\r\nendobj\r\n");

  if (WriteImageXObject(page, prepared, index) <= 0) return 0;

  char content[1024];
  // A PDF image fills a square of one unit, so the matrix scales it by the page's width and height
  // in points.
  const int length = std::snprintf(content, sizeof content, "q\n%.2f 0 0 %.2f 0 0 cm\n/Im%d Do\nQ\n", w, h,
                                   static_cast<int>(index));
  WriteFormat("%d 0 obj\r\n", NewObject());
  WriteFormat("<< /Length %d >>\r\n", length);
  WriteRaw("stream\r\n");
  WriteBytes(content, static_cast<size_t>(length));
  WriteRaw("\n\r\nendstream\r\nendobj\r\n");

  if (geo) WriteGeoDict(prepared.frame, page, prepared.dib->biWidth, prepared.dib->biHeight);
  return 1;
}

// Fills `out` with pixels that the image writers can take. A page added by file is loaded here,
// and its frame, size and, where still unset, name and transparent colour are written back into
// the page; the code that lays out the page must therefore run afterwards.
int KvtPdfWriter::PreparePageImage(KvtPdfPage& page, Prepared& out) {
  out.frame.SetData(page.coord);
  const BITMAPINFOHEADER* dib = page.pDib;
  const BYTE* bits = page.pBits;
  if (!page.strPath.empty()) {
    auto image = std::make_unique<KvtImage>();
    BITMAPINFOHEADER header{};
    int flags = 0;
    image->LoadHeader(page.strPath, &header, &flags);
    if (!image->LoadFile(page.strPath) || !KvtImage::GetDib(image.get())) return 0;
    if ((flags & 0x1000) || image->IsPaper()) page.coord = image->GetCoordInfo();
    else ResetCoord(page.coord);
    out.frame.SetData(page.coord);
    if (page.strName.empty()) page.strName = image->GetTitle();
    // A key set earlier stays, including the white that AddFile gives to layers.
    if (!(page.nTransparent & 0xF0000000u) && image->HasTransparentColor())
      page.nTransparent = image->GetTransparentColor() | 0x10000000u;
    const int dpi = image->GetResolution() > 0 ? image->GetResolution() : 96;
    page.dWidthMm = image->GetWidth() / static_cast<double>(dpi) * 25.4;
    page.dHeightMm = KvtImage::GetHeight(image.get()) / static_cast<double>(dpi) * 25.4;
    for (int i = 0; i < image->GetControlPointCount(); ++i)
      if (image->GetControlPoint(i)->Used) page.aControlPoints.push_back(*image->GetControlPoint(i));
    dib = KvtImage::GetDib(image.get());
    bits = KvtImage::GetBits(image.get());
    // Moving the pointer does not move the image, so dib and bits remain valid as long as `out`
    // holds it.
    out.loaded = std::move(image);
  }
  if (!dib || !bits) return 0;
  // Every depth but 1 and plain 24 bits becomes a 24-bit bottom-up DIB; a
  // top-down 1-bit DIB is turned bottom-up. A DIB that cannot be converted
  // fails the page rather than being written under a wrong description.
  if (PdfDibNeedsNormalising(dib)) {
    if (!PdfNormaliseDib(dib, bits, out.owned)) return 0;
    dib = reinterpret_cast<const BITMAPINFOHEADER*>(out.owned.data());
    bits = PdfDibBits(dib);
  }
  out.dib = dib;
  out.bits = bits;
  return 1;
}

int64_t KvtPdfWriter::WriteImageXObject(const KvtPdfPage& page, const Prepared& prepared, size_t index) {
  const BITMAPINFOHEADER* dib = prepared.dib;
  const int bitCount = dib->biBitCount;
  const int x = NewObject();
  WriteFormat("%d 0 obj\r\n", x);
  WriteRaw("<< /Type /XObject\r\n/Subtype /Image\r\n");
  WriteFormat("/Name /Im%d\r\n", static_cast<int>(index));
  WriteFormat("/Width %d\r\n", static_cast<int>(dib->biWidth));
  WriteFormat("/Height %d\r\n", static_cast<int>(dib->biHeight));
  WriteFormat("/BitsPerComponent %d\r\n", bitCount <= 8 ? bitCount : 8);
  WriteFormat("/ColorSpace /%s\r\n", bitCount == 1 ? "DeviceGray" : "DeviceRGB");
  const RGBQUAD* palette = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(dib) + dib->biSize);
  if (page.nTransparent & 0xF0000000u) {
    const uint32_t c = page.nTransparent;
    // The colour has red in its lowest byte, so 0x100000FF means pure red and gives the key 255
    // 255 0 0 0 0.
    const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    if (bitCount == 1) {
      // A gray image's key is its sample value: the palette index of the colour.
      for (int i = 0; i < 2 && i < static_cast<int>(PdfDibColours(dib)); ++i)
        if (palette[i].rgbRed == r && palette[i].rgbGreen == g && palette[i].rgbBlue == b) {
          WriteFormat("/Mask[%d %d]\r\n", i, i);
          break;
        }
    } else {
      WriteFormat("/Mask[%d %d %d %d %d %d]\r\n", r, r, g, g, b, b);
    }
  }
  if (bitCount == 1) {
    // Sample 1 is white for the decoder: a palette whose first entry is the
    // lighter one has its samples inverted.
    if (PdfDibColours(dib) >= 2) {
      // The weights add up to 1,000, which keeps the comparison in integers. A palette of white,
      // then black gives 255,000 against 0 and gets the inverting /Decode; black, then white needs
      // none.
      auto lum = [](const RGBQUAD& q) { return q.rgbRed * 299 + q.rgbGreen * 587 + q.rgbBlue * 114; };
      if (lum(palette[0]) > lum(palette[1])) WriteRaw("/Decode [1 0]\r\n");
    }
    WriteRaw("/Filter [ /CCITTFaxDecode ] \r\n");
    // K -1 selects Group 4 coding, which is what the codec below must produce; a reader decodes it
    // with the columns and rows given here.
    WriteFormat("/DecodeParms [ << /K -1 /EndOfLine false  /EncodedByteAlign false /Columns %d /Rows %d "
                "/EndOfBlock true >> ]\r\n",
                static_cast<int>(dib->biWidth), static_cast<int>(dib->biHeight));
  } else {
    WriteFormat("/Filter [ /%s ]\r\n", page.nJpegQuality > 0 ? "DCTDecode" : "FlateDecode");
  }
  // The compressed size is known only after the stream has been written, so the dictionary refers
  // to a number in the next object. No other object may come between.
  WriteFormat("/Length %d 0 R\r\n", x + 1);
  WriteRaw(">>\r\nstream\r\n");
  int64_t length = 0;
  if (bitCount == 1) {
    HxFaxCodec codec;
    codec.SetFile(m_pFile);
    const uint64_t before = m_pFile->GetPosition();
    // The rows go from the top of the page down, the last DIB row first.
    const int r = codec.EncodeRows(prepared.bits, dib->biWidth, dib->biHeight, 1, nullptr);
    // The codec writes to the file itself, so the length is the distance the position has moved.
    length = r == 1 ? static_cast<int64_t>(m_pFile->GetPosition() - before) : 0;
  } else if (page.nJpegQuality > 0) {
    void* block = nullptr;
    if (SaveJpegToMemory(&block, dib, page.nJpegQuality, 0, nullptr) == RASTER_OK && block) {
      const size_t size = RasterGlobalSize(block);
      if (const void* data = GlobalLock(block)) {
        WriteBytes(data, size);
        GlobalUnlock(block);
        length = static_cast<int64_t>(size);
      }
    }
    // Freed outside the tests above, so the block is released even when saving or locking it
    // fails.
    if (block) RasterGlobalFree(block);
  } else {
    length = WriteFlateImage(dib, prepared.bits);
  }
  // A stream that stayed empty fails the page, and the upper limit keeps the length within the int
  // it is printed as.
  if (length <= 0 || length > INT32_MAX) return 0;
  WriteRaw("\n\r\nendstream\r\nendobj\r\n");
  WriteFormat("%d 0 obj\r\n", NewObject());
  WriteFormat("%d\r\n", static_cast<int>(length));
  WriteRaw("endobj\r\n");
  return length;
}

int64_t KvtPdfWriter::WriteFlateImage(const BITMAPINFOHEADER* dib, const BYTE* bits) {
  const int width = dib->biWidth, height = dib->biHeight, bitCount = dib->biBitCount;
  if (bitCount != 24 && bitCount != 32) return -1;
  const size_t stride = PdfDibStride(width, bitCount);
  const int step = bitCount / 8;
  std::vector<BYTE> row(static_cast<size_t>(width) * 3);
  BYTE out[4096];
  z_stream z{};
  if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) return -1;
  int64_t written = 0;
  // Row 0 of a bottom-up DIB is the lowest, while a PDF image starts at the top, so the rows are
  // read from the last to the first.
  int y = height - 1;
  int flush = Z_NO_FLUSH;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    // A new row is loaded only when zlib has used up the old one, because next_in points into
    // `row`. After the last row Z_FINISH stays set, and the loop goes on emptying the compressor
    // until Z_STREAM_END. With two rows, y runs 1, 0 and then -1, which sets the flag.
    if (z.avail_in == 0 && flush == Z_NO_FLUSH) {
      const BYTE* src = bits + stride * static_cast<size_t>(y);
      for (int x = 0; x < width; ++x) {
        // DIB pixels are stored blue, green, red and PDF expects red first. The fourth byte of
        // 32-bit pixels and the padding at the row's end are left out.
        row[3 * x] = src[step * x + 2];
        row[3 * x + 1] = src[step * x + 1];
        row[3 * x + 2] = src[step * x];
      }
      z.next_in = row.data();
      z.avail_in = static_cast<uInt>(row.size());
      if (--y < 0) flush = Z_FINISH;
    }
    z.next_out = out;
    z.avail_out = sizeof out;
    rc = deflate(&z, flush);
    // Z_BUF_ERROR is no failure: it says that this call could make no progress, and the next one
    // brings fresh input or output space.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      deflateEnd(&z);
      return -1;
    }
    const size_t n = sizeof out - z.avail_out;
    if (n) WriteBytes(out, n);
    written += static_cast<int64_t>(n);
  }
  deflateEnd(&z);
  return written;
}

int KvtPdfWriter::Save(const std::u16string& path, HxProgress* progress) {
  if (path.empty() || m_aPages.empty()) return 0;
  const std::string target = HxOsPath(path);
  if (target.empty()) return 0;
  FsSafeSave save;
  if (!save.Begin(target)) return 0;
  PdfFdFile file(save.Fd());
  const int rc = WriteTo(&file, progress);
  // The flush must come before Failed(), or an error in the last buffered bytes would go
  // unnoticed. PdfFdFile does not throw, so WriteTo's result alone does not reveal a failed disk
  // write.
  file.Flush();
  if (!rc || file.Failed()) {
    save.Abort();
    return 0;
  }
  return save.Commit() ? 1 : 0;
}

// All images on one page sized by the first, each in an optional content group.
int KvtPdfWriter::WriteLayeredDocument(HxProgress* progress) {
  const int n = static_cast<int>(m_aPages.size());
  std::vector<Prepared> prepared(m_aPages.size());
  // The page needs the first image's size and frame before any image is written, so all are
  // prepared up front and stay in memory together until the end.
  for (size_t i = 0; i < m_aPages.size(); ++i)
    if (!PreparePageImage(m_aPages[i], prepared[i])) return 0;
  std::string groups;
  // The groups follow the catalog and the page tree, so layer i is object i + 3. One list serves
  // as the set of layers, their order and those switched on at opening.
  for (int i = 0; i < n; ++i) groups += std::to_string(i + 3) + " 0 R ";
  WriteFormat("%d 0 obj\r\n", NewObject());
  WriteRaw("<< /Type /Catalog\r\n/Pages 2 0 R\r\n");
  WriteRaw("/ViewerPreferences << /FitWindow true /DisplayDocTitle true >>\r\n");
  WriteRaw("/PageMode /UseNone\r\n/PageLayout /SinglePage\r\n/OCProperties <<\r\n");
  WriteFormat("/OCGs [%s]\r\n/D <<\r\n/Order [%s]\r\n/ON [%s]\r\n/OFF []\r\n>>\r\n>>\r\n", groups.c_str(),
              groups.c_str(), groups.c_str());
  WriteRaw(">>\r\nendobj\r\n");
  // For two layers the groups are 3 and 4, the page is 5, images 6 and 8 with their lengths in 7
  // and 9, the contents 10 and the map data 11. The sums with p below follow this order.
  const int p = n + 3;
  WriteFormat("%d 0 obj\n", NewObject());
  WriteRaw("<< /Type /Pages\r\n/Kids [\r\n");
  WriteFormat(" %d 0 R\r\n", p);
  WriteRaw("]\r\n/Count 1\r\n>>\r\nendobj\r\n");
  for (int i = 0; i < n; ++i) {
    WriteFormat("%d 0 obj\n", NewObject());
    WriteRaw("<< /Intent /View\r\n/Type /OCG\r\n/Name ");
    WriteHexText(m_aPages[static_cast<size_t>(i)].strName);
    WriteRaw("\r\n>>\r\nendobj\r\n");
  }
  const KvtPdfPage& first = m_aPages.front();
  const bool geo = KvtPdfPage::HasGeoRef(prepared.front().frame.Info());
  const double w = KvtPdfPoints(first.dWidthMm), h = KvtPdfPoints(first.dHeightMm);
  WriteFormat("%d 0 obj\r\n", NewObject());
  WriteRaw("<< /Type /Page\r\n/Parent 2 0 R\r\n");
  WriteFormat("/MediaBox [ 0 0 %.2f %.2f ]\r\n", w, h);
  if (geo && !m_bGeospatial) WriteFormat("/LGIDict %d 0 R\r\n", p + 2 * n + 2);
  WriteRaw("/Resources <<\r\n/Font <<\r\n>>\r\n/Pattern <<\r\n>>\r\n/XObject <<\r\n");
  for (int i = 0; i < n; ++i) WriteFormat("/Im%d %d 0 R\r\n", i, p + 2 * i + 1);
  WriteRaw(">>\r\n/Properties <<\r\n");
  // The property names count from 1 and the images from 0; the content stream below uses the same
  // pairing.
  for (int i = 0; i < n; ++i) WriteFormat("/oc%d %d 0 R\r\n", i + 1, i + 3);
  const int bits = prepared.front().dib->biBitCount;
  WriteFormat(">>\r\n/ProcSet [ /PDF /Image%c ]\r\n>>\r\n", bits == 1 ? 'B' : (bits <= 8 ? 'I' : 'C'));
  WriteFormat("/Contents %d 0 R\r\n", p + 2 * n + 1);
  if (geo && m_bGeospatial) {
    WriteRaw("/VP [ <<\r\n/Type /Viewport\r\n");
    WriteFormat("/BBox [ 0 %.2f %.2f 0 ]\r\n", h, w);
    WriteFormat("/Measure %d 0 R\r\n", p + 2 * n + 2);
    WriteRaw(">> ]\r\n");
  }
  WriteRaw(">>\r\nendobj\r\n");
  for (int i = 0; i < n; ++i) {
    if (progress && progress->Step(i, n)) return 0;
    if (WriteImageXObject(m_aPages[static_cast<size_t>(i)], prepared[static_cast<size_t>(i)],
                          static_cast<size_t>(i)) <= 0 || m_bWriteFailed)
      return 0;
  }
  std::string content;
  char part[512];
  // Later layers are drawn over earlier ones, each in its own size from the lower left corner. BDC
  // and EMC enclose what a viewer hides with the layer, and q and Q keep one layer's scaling from
  // affecting the next.
  for (int i = 0; i < n; ++i) {
    const KvtPdfPage& page = m_aPages[static_cast<size_t>(i)];
    std::snprintf(part, sizeof part, "/OC /oc%d BDC\r\nq\r\n%.2f 0 0 %.2f 0 0 cm\r\n/Im%d Do\r\nQ\r\nEMC\r\n", i + 1,
                  KvtPdfPoints(page.dWidthMm), KvtPdfPoints(page.dHeightMm), i);
    content += part;
  }
  WriteFormat("%d 0 obj\r\n", NewObject());
  WriteFormat("<< /Length %d >>\r\n", static_cast<int>(content.size()));
  WriteRaw("stream\r\n");
  WriteBytes(content.data(), content.size());
  WriteRaw("\n\r\nendstream\r\nendobj\r\n");
  // The map data describes the first image alone, the one that also set the page's size.
  if (geo) WriteGeoDict(prepared.front().frame, first, prepared.front().dib->biWidth, prepared.front().dib->biHeight);
  WriteInfoAndTrailer();
  return 1;
}
