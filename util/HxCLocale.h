// The "C" locale as a locale object, for the *_l functions and uselocale:
// numbers are read and written with a "." whatever the process locale is.
#pragma once

#include <locale.h>

// Made on first use and kept for the life of the process; safe from any thread.
locale_t HxCLocale();
