// Native functions of a page do their C++ work inside PageGuard: the script
// engine unwinds with longjmp, so an error is thrown only after every C++
// object of the work is gone.
#pragma once

#include "server/host/duktape/PageDuktape.h"

#include <string>

// Pushes the result and answers 1 (or 0 for none); on error fills `error`
// (UTF-8) and answers -1.
using PageWork = int (*)(duk_context* ctx, std::string* error);

duk_ret_t PageGuard(duk_context* ctx, PageWork work);
