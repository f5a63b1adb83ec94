// What one page run keeps beside its script heap: the page objects, the
// automation objects the page holds, and the heap's byte count. The heap's
// allocator carries it, so every native function of the page finds it.
#pragma once

#include "server/host/duktape/PageDuktape.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/asp/AspContext.h"

struct PageObject {
  IDispatch* object = nullptr;  // the page's reference; null once released
  bool started = false;         // OnStartPage was called: OnEndPage is due
};

struct PageState {
  AspRequest* request = nullptr;
  AspResponse* response = nullptr;
  AspScriptingContext* context = nullptr;
  std::vector<PageObject> objects;
  // Write handles opened for the page (Response.OpenHandle), closed when it ends.
  std::vector<int64_t> handles;
  size_t heapLimit = 0;
  size_t heapUsed = 0;
  // Set when the page must end whatever the script catches (out of memory,
  // the answer past its limit): the page fails with it.
  std::string failure;
  // The page ends at its deadline or once the host sets `ending`; the
  // engine's time-out check then keeps throwing until the script unwinds.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  const std::atomic<bool>* ending = nullptr;
  // Set by the host once the page's client has gone: the page stops as at
  // its deadline, and nothing is answered.
  const std::atomic<bool>* abandoned = nullptr;
  bool timedOut = false;
  // The script is running: once the page is to end, the heap refuses the
  // larger allocations, so that a page copying long strings ends at once
  // instead of at the engine's next check.
  bool running = false;
};

PageState* PageStateOf(duk_context* ctx);

// A script heap whose allocations count against state->heapLimit.
duk_context* PageHeapCreate(PageState* state);

// Calls OnEndPage where it is due and releases every object, newest first.
void PageReleaseObjects(PageState* state);

// Takes `object` (one reference) into the page and pushes its script value.
void PagePushObject(duk_context* ctx, IDispatch* object, bool started);
// The two steps of it: the page takes the reference (its slot), then the
// script value of the slot is pushed.
size_t PageAdoptObject(duk_context* ctx, IDispatch* object, bool started);
void PagePushObjectSlot(duk_context* ctx, size_t slot);
// The object a script value stands for, or null.
IDispatch* PageObjectAt(duk_context* ctx, duk_idx_t index);

// Pushes the script value of a callee's result and clears the variant; the
// page takes over a VT_DISPATCH reference. False for a type a script can't hold.
// A push the engine refuses (the page is ending, its heap is full) raises a
// script error, which unwinds as a C++ exception: the variant's owner
// releases what is left in it.
bool PagePushResult(duk_context* ctx, VARIANT* v);

// The variants of one member call: the arguments (objects in them are lent
// by the page) and the result (owned). Whatever way the call ends (a failed
// callee, a refused push, the page ended meanwhile), they are released when
// the call's frame goes.
struct PageCall {
  std::vector<VARIANT> args;
  VARIANT result;
  PageCall() = default;
  PageCall(const PageCall&) = delete;
  PageCall& operator=(const PageCall&) = delete;
  ~PageCall();
};
// The variant of the script value at `index`; false for a value no variant
// holds. An object goes as VT_DISPATCH without a reference of its own (a
// callee that keeps it adds one): free such arguments with PageClearArgs.
bool PageToVariant(duk_context* ctx, duk_idx_t index, VARIANT* out);
void PageClearArgs(std::vector<VARIANT>& args);

// Installs Server, Request and Response in the global object.
void PageInstallGlobals(duk_context* ctx);

// Text of an error for a script (UTF-8), from a callee's message or its code.
std::string PageErrorText(const std::string& what, HRESULT hr, const std::u16string& message);
