// The renderer cases (RenderCase.h): every expected pixel of every case holds
// with GDI and with GDI+ lines and fills.
#include <gtest/gtest.h>

#include "RenderCase.h"
#include "draw/StyleDrawFixtures.h"
#include "util/HxConf.h"

using rendercase::CaseFiles;
using rendercase::RenderCase;
namespace fs = std::filesystem;

TEST(RenderCases, EveryCaseShowsItsPixels) {
  HxConfSetTarget(u"@None");
  const std::vector<fs::path> files = CaseFiles();
  ASSERT_FALSE(files.empty()) << "no cases under render/cases";
  for (const fs::path& file : files) {
    for (int gdip = 0; gdip < 2; ++gdip) {
      SCOPED_TRACE(file.string());
      GdipSwitches switches(gdip, gdip);
      ElementScene s;
      RenderCase c(file);
      if (!c.Build(s)) break;
      c.Paint(s, gdip != 0);
      c.Check(s, gdip ? "(GDI+)" : "(GDI)");
    }
  }
}
