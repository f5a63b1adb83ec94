#include "server/host/PageGuard.h"

duk_ret_t PageGuard(duk_context* ctx, PageWork work) {
  int result;
  {
    std::string error;
    result = work(ctx, &error);
    if (result < 0) duk_push_error_object(ctx, DUK_ERR_ERROR, "%s", error.c_str());
  }
  if (result < 0) return duk_throw(ctx);
  return result;
}
