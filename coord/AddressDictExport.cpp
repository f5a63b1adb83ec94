// The address dictionary as an XML dump and as a CSV list.
#include "coord/AddressDict.h"

#include "util/HxFileBase.h"
#include "util/HxNumber.h"
#include "util/HxOpenFile.h"
#include "util/HxTextFile.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

// Writes the tree held in memory as nested XML or as flat CSV rows. Both exports walk the levels
// from prefecture to block in stored order, and neither loads anything from a held file, so
// prefectures not yet loaded appear without their cities. A CFileException while writing closes
// the file and gives 0; otherwise the result of closing decides.
const char16_t* D(const std::u16string& s) { return s.c_str(); }

// Closing can fail as well, so its outcome becomes the result of the export instead of escaping as
// an exception.
int CloseFile(CFile& f) {
  try {
    f.Close();
  } catch (const CFileException&) {
    return 0;
  }
  return 1;
}

}  // namespace

int AddressDictionary::SaveXml(const char16_t* path) {
  std::unique_ptr<CFile> f(HxOpenWriteFile(path));
  if (!f) return 0;
  try {
    HxXmlWriter w;
    w.SetFile(f.get());
    w.SetEncoding(2);
    w.WriteHeader();
    w.WriteLine(0, u"<GC>");
    for (const GcPrefecture& p : m_prefectures) {
      // The escaped string is a temporary that lives until the end of this statement, which keeps
      // the pointer from D valid for the call but no longer.
      w.WriteLine(1, u"<GC1 Name=\"%s\" Code=\"%d\">", D(HxXmlEscape(p.name)), p.code);
      for (const GcCity& c : p.cities) {
        w.WriteLine(2, u"<GC2 Name1=\"%s\" Name2=\"%s\" Code=\"%d\">", D(HxXmlEscape(c.name1)),
                    D(HxXmlEscape(c.name2)), c.code);
        for (const GcTown& t : c.towns) {
          w.WriteLine(3, u"<GC3 Name=\"%s\">", D(HxXmlEscape(t.name)));
          for (const GcChome& h : t.chomes) {
            w.WriteLine(4, u"<GC4 Name=\"%d\">", static_cast<int>(h.number));
            for (const GcBlock& k : h.blocks) {
              // Held in named strings because the pointers are used in one of the two later
              // statements.
              const std::u16string x = HxFormatNumber(k.x, 15), y = HxFormatNumber(k.y, 15);
              // A go of 0 means none, so the attribute is left out instead of being written as 0.
              if (k.n2 != 0)
                w.WriteLine(4, u"<GC5 n1=\"%d\" n2=\"%d\" x=\"%s\" y=\"%s\"/>", static_cast<int>(k.n1),
                            static_cast<int>(k.n2), D(x), D(y));
              else
                w.WriteLine(4, u"<GC5 n1=\"%d\" x=\"%s\" y=\"%s\"/>", static_cast<int>(k.n1), D(x), D(y));
            }
            w.WriteLine(4, u"</GC4>");
          }
          w.WriteLine(3, u"</GC3>");
        }
        w.WriteLine(2, u"</GC2>");
      }
      w.WriteLine(1, u"</GC1>");
    }
    w.WriteLine(0, u"</GC>");
    w.WriteGeneratedOn();
  } catch (const CFileException&) {
    CloseFile(*f);
    return 0;
  }
  return CloseFile(*f);
}

int AddressDictionary::ExportCsv(const char16_t* path) {
  std::unique_ptr<CFile> f(HxOpenWriteFile(path));
  if (!f) return 0;
  try {
    HxTextReader out(f.get());
    for (const GcPrefecture& p : m_prefectures) {
      for (const GcCity& c : p.cities) {
        for (const GcTown& t : c.towns) {
          // A town without chomes still gets a row, as does a chome without blocks below. A city
          // without towns gets none here, unlike in the XML.
          if (t.chomes.empty())
            out.WriteFormat(u"%s,%s,%s,%s,,,\r\n", D(p.name), D(c.name1), D(c.name2), D(t.name));
          for (const GcChome& h : t.chomes) {
            if (h.blocks.empty())
              out.WriteFormat(u"%s,%s,%s,%s,%d,,,\r\n", D(p.name), D(c.name1), D(c.name2), D(t.name),
                              static_cast<int>(h.number));
            for (const GcBlock& k : h.blocks)
              out.WriteFormat(u"%s,%s,%s,%s,%d,%d,%d,%s,%s\r\n", D(p.name), D(c.name1), D(c.name2), D(t.name),
                              static_cast<int>(h.number), static_cast<int>(k.n1), static_cast<int>(k.n2),
                              D(HxFormatNumber(k.x, 10)), D(HxFormatNumber(k.y, 10)));
          }
        }
      }
    }
    // Flushing belongs inside the try block and before CloseFile, so that a CFileException raised
    // by it still turns the result into 0.
    out.FlushOutput();
    out.Detach();
  } catch (const CFileException&) {
    CloseFile(*f);
    return 0;
  }
  return CloseFile(*f);
}
