// The page objects a script sees: Server, Request and Response.
#include "platform/asp/AspHandles.h"
#include "platform/win/WinUtf8.h"
#include "server/host/PageGuard.h"
#include "server/host/PageState.h"

namespace {

// Any script value is accepted and turned into text in place on the stack, so a missing argument
// of a function with a fixed argument count reads as "undefined".
std::u16string ArgText(duk_context* ctx, duk_idx_t index) {
  duk_size_t n = 0;
  const char* s = duk_safe_to_lstring(ctx, index, &n);
  return WinU16FromUtf8(std::string_view(s, n));
}

// The length is passed along, so a zero character inside the text doesn't cut it short.
void PushText(duk_context* ctx, const std::u16string& text) {
  const std::string bytes = WinUtf8FromU16(text);
  duk_push_lstring(ctx, bytes.data(), bytes.size());
}

// Server.CreateObject(progId): the object, after its OnStartPage.
int CreateObjectWork(duk_context* ctx, std::string* error) {
  const std::u16string progId = ArgText(ctx, 0);
  HRESULT hr = S_OK;
  IDispatch* object = CreateDispatchObject(progId, &hr);
  if (!object) return *error = PageErrorText("Server.CreateObject(\"" + WinUtf8FromU16(progId) + "\")", hr,
                                             u"no class is registered under this ProgID"), -1;
  PageState* state = PageStateOf(ctx);
  // From here the page state owns the object, so it is released at the page's end even when
  // OnStartPage fails below.
  PagePushObject(ctx, object, false);
  DISPID id = DISPID_UNKNOWN;
  // An object without OnStartPage is still a good result; the 1 returns the proxy already on the
  // stack.
  if (FAILED(object->GetIDOfName(u"OnStartPage", &id))) return 1;
  std::vector<VARIANT> args(1);
  args[0].vt = VT_DISPATCH;
  args[0].pdispVal = state->context;
  std::u16string message;
  hr = object->Invoke(id, DISPATCH_METHOD, args, nullptr, &message);
  if (FAILED(hr)) return *error = PageErrorText("OnStartPage", hr, message), -1;
  // Set only after OnStartPage has succeeded, because PageReleaseObjects calls OnEndPage just for
  // started objects.
  state->objects.back().started = true;
  return 1;
}

using RequestLookup = bool (AspRequest::*)(std::u16string_view, std::u16string*) const;

// Request.X(name): the value, or undefined when there is none; without a
// name, the query string as it came.
int LookupWork(duk_context* ctx, RequestLookup lookup, bool rawWithoutName) {
  PageState* state = PageStateOf(ctx);
  // The callers are registered with DUK_VARARGS, so the stack top tells whether a name was given;
  // an explicit undefined counts as none.
  if (duk_get_top(ctx) == 0 || duk_is_undefined(ctx, 0)) {
    if (rawWithoutName) {
      const std::string& raw = state->request->RawQueryString();
      duk_push_lstring(ctx, raw.data(), raw.size());
      return 1;
    }
    return 0;
  }
  std::u16string value;
  // The member pointer picks the collection to search. A name not found pushes nothing, which the
  // script sees as undefined, while an empty value comes back as an empty string.
  if (!(state->request->*lookup)(ArgText(ctx, 0), &value)) return 0;
  PushText(ctx, value);
  return 1;
}

// The lambda fixes the collection and the flag, leaving the two-parameter form that PageGuard
// runs.
duk_ret_t RequestItem(duk_context* ctx) {
  return PageGuard(ctx, [](duk_context* c, std::string*) { return LookupWork(c, &AspRequest::Item, false); });
}
duk_ret_t RequestQuery(duk_context* ctx) {
  return PageGuard(ctx, [](duk_context* c, std::string*) { return LookupWork(c, &AspRequest::QueryString, true); });
}
duk_ret_t RequestForm(duk_context* ctx) {
  return PageGuard(ctx, [](duk_context* c, std::string*) { return LookupWork(c, &AspRequest::Form, false); });
}

// The error of a write the answer's limit refused; the page ends with it.
int AnswerTooLarge(duk_context* ctx, std::string* error) {
  PageState* state = PageStateOf(ctx);
  *error = "The answer would pass its limit of " + std::to_string(state->response->Limit()) + " bytes";
  // The page state keeps its own copy, which stays even if the script catches the error.
  state->failure = *error;
  return -1;
}

int WriteWork(duk_context* ctx, std::string* error) {
  if (!PageStateOf(ctx)->response->Write(ArgText(ctx, 0))) return AnswerTooLarge(ctx, error);
  return 0;
}

// Bytes of a buffer, or a string whose characters are bytes.
int BinaryWriteWork(duk_context* ctx, std::string* error) {
  AspResponse* response = PageStateOf(ctx)->response;
  // Buffer contents go out as they are; other values take the variant road below, where anything
  // that doesn't become a string is a type mismatch.
  if (duk_is_buffer_data(ctx, 0)) {
    duk_size_t n = 0;
    const void* data = duk_get_buffer_data(ctx, 0, &n);
    if (!response->WriteBytes(std::string_view(static_cast<const char*>(data), n))) return AnswerTooLarge(ctx, error);
    return 0;
  }
  VARIANT v;
  const HRESULT hr = PageToVariant(ctx, 0, &v) && v.vt == VT_BSTR ? response->BinaryWrite(v) : DISP_E_TYPEMISMATCH;
  // This code is taken as the answer's limit being reached, so it ends the page like a refused
  // Write instead of blaming the argument.
  if (hr == E_OUTOFMEMORY) return AnswerTooLarge(ctx, error);
  if (FAILED(hr)) return *error = "Response.BinaryWrite takes bytes or a string of characters 0 to 255", -1;
  return 0;
}

int FlushWork(duk_context* ctx, std::string*) {
  PageStateOf(ctx)->response->Flush();
  return 0;
}

int ContentTypeGetWork(duk_context* ctx, std::string*) {
  PushText(ctx, PageStateOf(ctx)->response->ContentType());
  return 1;
}

int ContentTypeSetWork(duk_context* ctx, std::string*) {
  PageStateOf(ctx)->response->SetContentType(ArgText(ctx, 0));
  return 0;
}

// Response.OpenHandle(): a handle number that members writing "to a file
// handle" take; what they write through it joins the answer.
int OpenHandleWork(duk_context* ctx, std::string*) {
  PageState* state = PageStateOf(ctx);
  AspResponse* response = state->response;
  // The callback holds the bare response pointer, so the response must outlive each write through
  // the handle. A refused write reports 0 bytes taken, otherwise the full count.
  const int64_t handle = AspHandleOpen([response](const void* bytes, size_t count) -> int64_t {
    return response->WriteBytes(std::string_view(static_cast<const char*>(bytes), count))
               ? static_cast<int64_t>(count) : 0;
  });
  // The number is noted in the page state, so the page knows which handles it opened.
  state->handles.push_back(handle);
  duk_push_number(ctx, static_cast<double>(handle));
  return 1;
}

// Each work function returns the number of values it pushed, or -1 with *error filled in; these
// wrappers give it the signature Duktape calls.
duk_ret_t CreateObject(duk_context* ctx) { return PageGuard(ctx, CreateObjectWork); }
duk_ret_t ResponseWrite(duk_context* ctx) { return PageGuard(ctx, WriteWork); }
duk_ret_t ResponseBinaryWrite(duk_context* ctx) { return PageGuard(ctx, BinaryWriteWork); }
duk_ret_t ResponseFlush(duk_context* ctx) { return PageGuard(ctx, FlushWork); }
duk_ret_t ContentTypeGet(duk_context* ctx) { return PageGuard(ctx, ContentTypeGetWork); }
duk_ret_t ContentTypeSet(duk_context* ctx) { return PageGuard(ctx, ContentTypeSetWork); }
duk_ret_t ResponseOpenHandle(duk_context* ctx) { return PageGuard(ctx, OpenHandleWork); }

// Expects the owning object on top of the stack and leaves it there.
void PutFunction(duk_context* ctx, const char* name, duk_c_function f, duk_idx_t nargs) {
  duk_push_c_function(ctx, f, nargs);
  duk_put_prop_string(ctx, -2, name);
}

}  // namespace

// The global object stays at the bottom while each page object is built above it and then stored
// into it by name, which takes it off the stack again.
void PageInstallGlobals(duk_context* ctx) {
  duk_push_global_object(ctx);

  duk_push_object(ctx);
  PutFunction(ctx, "CreateObject", CreateObject, 1);
  duk_put_prop_string(ctx, -2, "Server");

  // Request("name") looks in the query string, then in the form.
  duk_push_c_function(ctx, RequestItem, DUK_VARARGS);
  // Request is itself a function so that it can be called directly; functions are objects too, so
  // the two collections hang on it as properties.
  PutFunction(ctx, "QueryString", RequestQuery, DUK_VARARGS);
  PutFunction(ctx, "Form", RequestForm, DUK_VARARGS);
  duk_put_prop_string(ctx, -2, "Request");

  duk_push_object(ctx);
  // An argument count of 1 makes Duktape fill in undefined for a missing argument and drop extra
  // ones, so the work function can always read index 0.
  PutFunction(ctx, "Write", ResponseWrite, 1);
  PutFunction(ctx, "BinaryWrite", ResponseBinaryWrite, 1);
  PutFunction(ctx, "Flush", ResponseFlush, 0);
  PutFunction(ctx, "OpenHandle", ResponseOpenHandle, 0);
  duk_push_string(ctx, "ContentType");
  duk_push_c_function(ctx, ContentTypeGet, 0);
  duk_push_c_function(ctx, ContentTypeSet, 1);
  // The key, the getter and the setter lie on top, which puts the Response object at -4. Reads and
  // assignments of ContentType thus run the two functions instead of storing a value.
  duk_def_prop(ctx, -4, DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_SET_ENUMERABLE);
  duk_put_prop_string(ctx, -2, "Response");

  // Takes off the global object, leaving the stack as it was on entry.
  duk_pop(ctx);
}
