#include "server/host/PageGuard.h"

#include <new>

#include "server/host/PageState.h"

duk_ret_t PageGuard(duk_context* ctx, PageWork work) {
  int result;
  {
    std::string error;
    // No C++ exception may cross the script engine's frames: running out of
    // memory in the work ends the page (a script cannot catch that).
    try {
      // A page that is to end starts no member call: it unwinds at once.
      if (PageTimedOut(PageStateOf(ctx))) {
        error = "The page was ended";
        result = -1;
      } else {
        result = work(ctx, &error);
      }
    } catch (const std::bad_alloc&) {
      PageStateOf(ctx)->failure = "Out of memory";
      error = "Out of memory";
      result = -1;
    } catch (const std::exception& e) {
      error = e.what();
      result = -1;
    }
    if (result < 0) duk_push_error_object(ctx, DUK_ERR_ERROR, "%s", error.c_str());
  }
  if (result < 0) return duk_throw(ctx);
  return result;
}
