/* Duktape's configuration for the page host: Debian's own options, and the
 * execution time-out check, which asks the host whether the page running on
 * a heap is to end. Every source of the host that includes duktape.h sees
 * this configuration first (through PageDuktape.h). */
#ifndef KVT_PAGE_DUKTAPE_CONFIG_H
#define KVT_PAGE_DUKTAPE_CONFIG_H

/* The engine's own source is compiled with this header included first: its
 * part of Debian's configuration (platform headers, date functions) must be
 * seen now, as the header is read only once. */
#if defined(KVT_PAGE_DUKTAPE_ENGINE)
#define DUK_COMPILING_DUKTAPE
#endif
#include "duk_config.h"

#define DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) PageTimedOut(udata)

/* Script errors are C++ exceptions (the engine is compiled as C++): an error
 * raised in a native function of the host unwinds its C++ frames, so what
 * they own (a member's result, its texts) is released on the way. */
#if !defined(__cplusplus)
#error "the page host's script engine and its users are compiled as C++"
#endif
#include <exception>
#include <stdexcept>
#define DUK_USE_CPP_EXCEPTIONS

#ifdef __cplusplus
extern "C" {
#endif
/* Nonzero once the page whose state is `udata` must end; it stays nonzero
 * until the script has unwound. */
duk_bool_t PageTimedOut(void* udata);
#ifdef __cplusplus
}
#endif

#endif
