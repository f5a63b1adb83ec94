// libFuzzer harness of the connection-string and value texts of the
// outside-database links (stored in table files): mode 0 reads the input
// (UTF-8) as a connection string, masks and drops its passwords and looks up
// keys; mode 1 quotes it as a value and reads it back; mode 2 reads it as a
// date or time text for each temporal column type.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "platform/odbc/OdbcConnect.h"
#include "platform/odbc/OdbcText.h"
#include "platform/win/WinUtf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 3);
  if (in.mode < 0) return 0;
  const std::u16string text = WinU16FromUtf8(std::string_view(reinterpret_cast<const char*>(in.data), in.size));
  if (in.mode == 0) {
    const std::u16string masked = OdbcMaskPassword(text);
    const std::u16string dropped = OdbcDropPassword(text);
    if (OdbcConnectHasKey(dropped, u"PWD") && !OdbcConnectHasKey(text, u"PWD")) std::abort();
    OdbcConnectValue(text, u"Driver");
    OdbcDropKey(masked, u"Provider");
  } else if (in.mode == 1) {
    // A value quoted for a connection string reads back as itself.
    if (OdbcConnectValue(u"K=" + OdbcQuoteValue(text), u"K") != text && text.find(u'\0') == std::u16string::npos)
      std::abort();
  } else {
    for (int type : {SQL_TYPE_DATE, SQL_TYPE_TIME, SQL_TYPE_TIMESTAMP, SQL_VARCHAR}) OdbcTemporalText(text, type);
  }
  return 0;
}
