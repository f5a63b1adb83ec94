// libcurl's functions that platform/inet calls, opened on first use.
// Its type checks of curl_easy_setopt's value are macros over these names.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>

#include "platform/lazy/LazyLibrary.h"

static_assert(sizeof(void*) == 8 && sizeof(long) == 8 && sizeof(curl_off_t) == 8,
              "an option's value (long, curl_off_t, pointer) travels as one 64-bit argument");

KVT_LAZY_FORWARD(LazyCurl(), , void, curl_easy_cleanup, (CURL * a0), (a0))
KVT_LAZY_FORWARD(LazyCurl(), nullptr, CURL*, curl_easy_init, (void), ())
KVT_LAZY_FORWARD(LazyCurl(), CURLE_FAILED_INIT, CURLcode, curl_easy_perform, (CURL * a0), (a0))
KVT_LAZY_FORWARD(LazyCurl(), , void, curl_easy_reset, (CURL * a0), (a0))
KVT_LAZY_FORWARD(LazyCurl(), "libcurl cannot be opened", const char*, curl_easy_strerror, (CURLcode a0), (a0))
KVT_LAZY_FORWARD(LazyCurl(), , void, curl_free, (void* a0), (a0))
KVT_LAZY_FORWARD(LazyCurl(), CURLE_FAILED_INIT, CURLcode, curl_global_init, (long a0), (a0))
KVT_LAZY_FORWARD(LazyCurl(), nullptr, struct curl_slist*, curl_slist_append, (struct curl_slist * a0, const char* a1),
                 (a0, a1))
KVT_LAZY_FORWARD(LazyCurl(), , void, curl_slist_free_all, (struct curl_slist * a0), (a0))
KVT_LAZY_FORWARD(LazyCurl(), nullptr, CURLU*, curl_url, (void), ())
KVT_LAZY_FORWARD(LazyCurl(), , void, curl_url_cleanup, (CURLU * a0), (a0))
KVT_LAZY_FORWARD(LazyCurl(), CURLUE_OUT_OF_MEMORY, CURLUcode, curl_url_get,
                 (CURLU * a0, CURLUPart a1, char** a2, unsigned int a3), (a0, a1, a2, a3))
KVT_LAZY_FORWARD(LazyCurl(), CURLUE_OUT_OF_MEMORY, CURLUcode, curl_url_set,
                 (CURLU * a0, CURLUPart a1, const char* a2, unsigned int a3), (a0, a1, a2, a3))

// The variadic two take one value after the option: a long, a curl_off_t, a
// pointer or a function pointer, each passed in one integer register, so it
// is read as a pointer-sized value and passed on as one. Their last named
// parameter is an enumeration, as libcurl declares them; its type is int-sized
// and not promoted, which the compiler cannot see.
static_assert(sizeof(CURLoption) == sizeof(int) && sizeof(CURLINFO) == sizeof(int), "enumerations of int size");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wvarargs"
extern "C" CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  using Fn = CURLcode (*)(CURL*, CURLoption, ...);
  static const auto real = reinterpret_cast<Fn>(LazyCurl().Symbol("curl_easy_setopt"));
  va_list ap;
  va_start(ap, option);
  void* value = va_arg(ap, void*);
  va_end(ap);
  return real ? real(curl, option, value) : CURLE_FAILED_INIT;
}

extern "C" CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  using Fn = CURLcode (*)(CURL*, CURLINFO, ...);
  static const auto real = reinterpret_cast<Fn>(LazyCurl().Symbol("curl_easy_getinfo"));
  va_list ap;
  va_start(ap, info);
  void* out = va_arg(ap, void*);
  va_end(ap);
  return real ? real(curl, info, out) : CURLE_FAILED_INIT;
}
#pragma GCC diagnostic pop
