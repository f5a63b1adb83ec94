#include "server/ServerLineSymbols.h"

#include <memory>
#include <mutex>

#include "render/sym/SymPaintServices.h"
#include "util/HxFormat.h"
#include "util/HxPath.h"

// The painter's services hold the library (read-only once loaded); without a
// file the elements keep their plain styles.
void ServerEnsureLineSymbols(const std::function<void(const std::u16string&)>& log) {
  static std::once_flag once;
  std::call_once(once, [&log] {
    const std::u16string path = HxModulePath(u"kvt", u".sym", 0);
    auto library = std::make_shared<CLineSymbol>();
    if (!library->Load(path) && library->ListCount() == 0) {
      if (log) log(u"LineSymbol: no file loaded (" + path + u")");
      return;
    }
    if (log) log(HxFormat(u"LineSymbol: %d lists loaded (%s)", library->ListCount(), path.c_str()));
    SymGetPaintServices().SetLibrary(std::move(library));
  });
}
