// This program's golden pictures, drawn again with more fonts installed.
#include "support/ExtraFonts.h"

TEST(ExtraFonts, GoldensMatchWithMoreFontsInstalled) { extrafonts::ExpectGoldensMatchWithExtraFonts("*Golden*"); }
