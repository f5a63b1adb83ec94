// KvtDb: a table as an HTML table file: a caption, a row of field names and
// one row per record, in the OEM code page.
#include <memory>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/exchange/KvtDbHtmlTableFile.h"
#include "db/link/KvtDbRefresh.h"
#include "db/exchange/KvtDbExportList.h"
#include "db/exchange/KvtDbTextTypes.h"
#include "util/HxFileOps.h"
#include "util/HxOpenFile.h"
#include "util/HxTextFile.h"
#include "util/HxXmlValues.h"

namespace {

constexpr unsigned kHtmlFollowLinks = 0x100;
constexpr int kHtmlCellCapacity = 4097;

// Texts are escaped, so that a value holding markup reads back as the same value.
std::u16string HtmlText(const std::u16string& text) { return HxXmlEscape(text, 1); }

}  // namespace

int WriteHtmlTable(KvtDb& dbTable, const std::u16string& path, const char16_t* caption,
                                       unsigned flags, const std::vector<int>* fields) {
  const std::vector<int> list = KvtDbExportFields(dbTable, fields, flags);
  Refresh(dbTable, 0xFFFF);
  const int link = (flags & kHtmlFollowLinks) ? 1 : 0;
  return KvtDbWriteReplacing(path, nullptr, [&](CFile& file, int*) {
    HxTextReader out(&file);
    const KvtDbReaderGuard guard(out);
    out.WriteLine(u"<table border=\"1\">\r\n");
    out.WriteLine((u"<caption>" + HtmlText(caption ? caption : u"") + u"</caption>\r\n").c_str());
    out.WriteLine(u"<tr>\r\n");
    for (int i : list) out.WriteLine((u"<td>" + HtmlText(dbTable.GetField(i)->Name) + u"</td>\r\n").c_str());
    out.WriteLine(u"</tr>\r\n");
    for (int record : KvtDbExportRecords(dbTable, flags)) {
      out.WriteLine(u"<tr>\r\n");
      for (int i : list)
        out.WriteLine(
            (u"<td>" + HtmlText(KvtDbCellText(dbTable, i, record, flags, link, kHtmlCellCapacity)) + u"</td>\r\n")
                .c_str());
      out.WriteLine(u"</tr>\r\n");
    }
    out.WriteLine(u"</table>\r\n");
    out.FlushOutput();
    return 1;
  });
}
