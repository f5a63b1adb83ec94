#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "server/host/PageState.h"

namespace {

// Each block is preceded by its size, so that frees and reallocations keep the count.
constexpr size_t kHead = 16;

// Allocations from this size on look at the clock while a script runs.
constexpr size_t kTimedSize = 1024;

bool RefusedAtEnd(PageState* s, size_t size) { return size >= kTimedSize && s->running && PageTimedOut(s); }

size_t BlockSize(void* p) {
  size_t size;
  memcpy(&size, static_cast<char*>(p) - kHead, sizeof size);
  return size;
}

void* HeapAlloc(void* udata, duk_size_t size) {
  auto* s = static_cast<PageState*>(udata);
  if (size > s->heapLimit - s->heapUsed || RefusedAtEnd(s, size)) return nullptr;
  char* block = static_cast<char*>(malloc(size + kHead));
  if (!block) return nullptr;
  memcpy(block, &size, sizeof size);
  s->heapUsed += size;
  return block + kHead;
}

void HeapFree(void* udata, void* p) {
  if (!p) return;
  static_cast<PageState*>(udata)->heapUsed -= BlockSize(p);
  free(static_cast<char*>(p) - kHead);
}

void* HeapRealloc(void* udata, void* p, duk_size_t size) {
  if (!p) return HeapAlloc(udata, size);
  auto* s = static_cast<PageState*>(udata);
  const size_t old = BlockSize(p);
  if (size > old && (size - old > s->heapLimit - s->heapUsed || RefusedAtEnd(s, size))) return nullptr;
  char* block = static_cast<char*>(realloc(static_cast<char*>(p) - kHead, size + kHead));
  if (!block) return nullptr;
  memcpy(block, &size, sizeof size);
  s->heapUsed = s->heapUsed - old + size;
  return block + kHead;
}

// Reached only by an error outside every protected call, which the host never makes.
void HeapFatal(void*, const char* message) {
  fprintf(stderr, "kvtsv: script engine failure: %s\n", message ? message : "");
  abort();
}

}  // namespace

extern "C" duk_bool_t PageTimedOut(void* udata) {
  auto* s = static_cast<PageState*>(udata);
  if (!s->timedOut && ((s->ending && *s->ending) || (s->abandoned && *s->abandoned) ||
                       std::chrono::steady_clock::now() >= s->deadline))
    s->timedOut = true;
  return s->timedOut;
}

duk_context* PageHeapCreate(PageState* state) {
  return duk_create_heap(HeapAlloc, HeapRealloc, HeapFree, state, HeapFatal);
}

PageState* PageStateOf(duk_context* ctx) {
  duk_memory_functions funcs;
  duk_get_memory_functions(ctx, &funcs);
  return static_cast<PageState*>(funcs.udata);
}
