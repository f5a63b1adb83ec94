// Native functions of a page do their C++ work inside PageGuard: the work's
// own failures become one script error, thrown after every C++ object of the
// work is gone. An error the engine raises inside the work (a refused push)
// is a C++ exception that unwinds the work's frames with their destructors
// (see server/host/duktape/PageDuktapeConfig.h).
#pragma once

#include "server/host/duktape/PageDuktape.h"

#include <string>

// Pushes the result and answers 1 (or 0 for none); on error fills `error`
// (UTF-8) and answers -1.
using PageWork = int (*)(duk_context* ctx, std::string* error);

duk_ret_t PageGuard(duk_context* ctx, PageWork work);
