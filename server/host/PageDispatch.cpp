// Automation objects in a page: each is a script proxy whose property reads,
// writes and calls go to the object's members by name. A property with
// arguments is read by a call (`obj.layerDispFlag("World")`) and put by
// `obj.let(name, arguments..., value)`, which the page language has no
// assignment form for.
#include "platform/com/OleDispatchKinds.h"
#include "platform/win/WinUtf8.h"
#include "server/host/PageGuard.h"
#include "server/host/PageState.h"

duk_ret_t PageMethodCall(duk_context* ctx);
duk_ret_t PageLetCall(duk_context* ctx);

namespace {

#define KVT_KEY_OBJECT DUK_HIDDEN_SYMBOL("kvtObject")
#define KVT_KEY_DISPID DUK_HIDDEN_SYMBOL("kvtDispid")
#define KVT_KEY_NAME DUK_HIDDEN_SYMBOL("kvtName")
#define KVT_KEY_HANDLER DUK_HIDDEN_SYMBOL("kvtHandler")

// The object of the proxy target (or method function) at `index`.
IDispatch* ObjectOfHolder(duk_context* ctx, duk_idx_t index, size_t* slot) {
  duk_get_prop_string(ctx, index, KVT_KEY_OBJECT);
  const bool isSlot = duk_is_number(ctx, -1);
  const double d = isSlot ? duk_get_number(ctx, -1) : -1;
  duk_pop(ctx);
  PageState* state = PageStateOf(ctx);
  if (d < 0 || d >= static_cast<double>(state->objects.size())) return nullptr;
  *slot = static_cast<size_t>(d);
  return state->objects[*slot].object;
}

std::u16string KeyName(duk_context* ctx, duk_idx_t index) {
  duk_size_t n = 0;
  const char* s = duk_get_lstring(ctx, index, &n);
  return WinU16FromUtf8(std::string_view(s ? s : "", n));
}

bool LookUp(IDispatch* object, const std::u16string& name, DISPID* id, std::string* error) {
  if (!object) return *error = "The object was released", false;
  if (SUCCEEDED(object->GetIDOfName(name, id))) return true;
  *error = "Object doesn't support this property or method: '" + WinUtf8FromU16(name) + "'";
  return false;
}

bool IsCallOnlyMember(HRESULT hr) {
  return hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_BADPARAMCOUNT || hr == DISP_E_PARAMNOTFOUND;
}

// True when the object says the member is a method (never read as a property).
bool IsMethod(IDispatch* object, DISPID id) {
  auto* kinds = dynamic_cast<IDispatchMemberKinds*>(object);
  WORD flags = 0;
  return kinds && SUCCEEDED(kinds->GetMemberKind(id, &flags)) && !(flags & DISPATCH_PROPERTYGET);
}

void PushMethod(duk_context* ctx, size_t slot, DISPID id) {
  duk_push_c_function(ctx, PageMethodCall, DUK_VARARGS);
  duk_push_number(ctx, static_cast<double>(slot));
  duk_put_prop_string(ctx, -2, KVT_KEY_OBJECT);
  duk_push_int(ctx, id);
  duk_put_prop_string(ctx, -2, KVT_KEY_DISPID);
  duk_dup(ctx, 1);
  duk_put_prop_string(ctx, -2, KVT_KEY_NAME);
}

// The put form's name; an object with a member of that name keeps it.
constexpr char16_t kLetName[] = u"let";

bool IsLetForm(IDispatch* object, const std::u16string& name) {
  DISPID id = DISPID_UNKNOWN;
  return object && name == kLetName && FAILED(object->GetIDOfName(name, &id));
}

void PushLet(duk_context* ctx, size_t slot) {
  duk_push_c_function(ctx, PageLetCall, DUK_VARARGS);
  duk_push_number(ctx, static_cast<double>(slot));
  duk_put_prop_string(ctx, -2, KVT_KEY_OBJECT);
}

// The script values from `first` on, as variants in call order; false (with
// the 1-based position of the bad one) when one can't be passed.
bool ArgsFrom(duk_context* ctx, duk_idx_t first, duk_idx_t count, std::vector<VARIANT>* args, duk_idx_t* bad) {
  args->assign(static_cast<size_t>(count - first), VARIANT());
  for (duk_idx_t i = first; i < count; ++i)
    if (!PageToVariant(ctx, i, &(*args)[static_cast<size_t>(i - first)])) return *bad = i + 1, false;
  return true;
}

// get(target, key, receiver): a property's value, or a function for a method.
// Without the object's member kinds, a member that refuses a plain read is
// taken for a method.
int GetTrapWork(duk_context* ctx, std::string* error) {
  if (duk_is_symbol(ctx, 1)) {
    duk_get_prop(ctx, 0);  // the hidden slot number, or undefined
    return 1;
  }
  size_t slot = 0;
  IDispatch* object = ObjectOfHolder(ctx, 0, &slot);
  const std::u16string name = KeyName(ctx, 1);
  if (IsLetForm(object, name)) return PushLet(ctx, slot), 1;
  DISPID id = DISPID_UNKNOWN;
  if (!LookUp(object, name, &id, error)) return -1;
  if (IsMethod(object, id)) return PushMethod(ctx, slot, id), 1;
  PageCall call;
  std::u16string message;
  const HRESULT hr = object->Invoke(id, DISPATCH_PROPERTYGET, call.args, &call.result, &message);
  if (SUCCEEDED(hr)) {
    if (!PagePushResult(ctx, &call.result)) return *error = "The value of '" + WinUtf8FromU16(name) + "' has a type a script can't hold", -1;
    return 1;
  }
  if (!IsCallOnlyMember(hr)) return *error = PageErrorText(WinUtf8FromU16(name), hr, message), -1;
  PushMethod(ctx, slot, id);
  return 1;
}

// set(target, key, value, receiver): a property put.
int SetTrapWork(duk_context* ctx, std::string* error) {
  if (duk_is_symbol(ctx, 1)) return *error = "An automation object takes no symbol properties", -1;
  size_t slot = 0;
  IDispatch* object = ObjectOfHolder(ctx, 0, &slot);
  const std::u16string name = KeyName(ctx, 1);
  DISPID id = DISPID_UNKNOWN;
  if (!LookUp(object, name, &id, error)) return -1;
  PageCall call;
  call.args.resize(1);
  if (!PageToVariant(ctx, 2, &call.args[0]))
    return *error = "The value given to '" + WinUtf8FromU16(name) + "' can't be passed to the object", -1;
  std::u16string message;
  const HRESULT hr = object->Invoke(id, DISPATCH_PROPERTYPUT, call.args, nullptr, &message);
  if (FAILED(hr)) return *error = PageErrorText(WinUtf8FromU16(name), hr, message), -1;
  duk_push_true(ctx);
  return 1;
}

int MethodCallWork(duk_context* ctx, std::string* error) {
  const duk_idx_t count = duk_get_top(ctx);
  duk_push_current_function(ctx);
  const duk_idx_t self = duk_get_top_index(ctx);
  size_t slot = 0;
  IDispatch* object = ObjectOfHolder(ctx, self, &slot);
  duk_get_prop_string(ctx, self, KVT_KEY_DISPID);
  const DISPID id = duk_get_int(ctx, -1);
  duk_get_prop_string(ctx, self, KVT_KEY_NAME);
  const std::string name = duk_safe_to_string(ctx, -1);
  if (!object) return *error = "The object was released", -1;
  // The call's variants are released however it ends: a result that comes
  // back after the page's time, when the engine refuses its value, too.
  PageCall call;
  duk_idx_t bad = 0;
  const bool passed = ArgsFrom(ctx, 0, count, &call.args, &bad);
  std::u16string message;
  const HRESULT hr = passed ? object->Invoke(id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, call.args, &call.result, &message)
                            : DISP_E_TYPEMISMATCH;
  PageClearArgs(call.args);
  // Asked whether the page has ended before the member's own failure is
  // passed on: a member cut short by the page's end (its time, the server
  // stopping, its client gone) fails, and the page ends with it even when the
  // script catches that failure and finishes before the engine looks again.
  const bool ended = PageTimedOut(PageStateOf(ctx));
  if (!passed) return *error = "Argument " + std::to_string(bad) + " of '" + name + "' can't be passed to the object", -1;
  if (FAILED(hr)) return *error = PageErrorText(name, hr, message), -1;
  if (ended) return *error = "The page was ended while '" + name + "' ran", -1;
  if (!PagePushResult(ctx, &call.result)) return *error = "The result of '" + name + "' has a type a script can't hold", -1;
  return 1;
}

// let(name, arguments..., value): the property put of `name` with its
// arguments and the new value last, as a plain put of a property without
// arguments is.
int LetCallWork(duk_context* ctx, std::string* error) {
  const duk_idx_t count = duk_get_top(ctx);
  duk_push_current_function(ctx);
  size_t slot = 0;
  IDispatch* object = ObjectOfHolder(ctx, duk_get_top_index(ctx), &slot);
  duk_pop(ctx);
  if (count < 2 || !duk_is_string(ctx, 0)) return *error = "let takes a property's name, its arguments and the new value", -1;
  const std::u16string name = KeyName(ctx, 0);
  const std::string narrow = WinUtf8FromU16(name);
  DISPID id = DISPID_UNKNOWN;
  if (!LookUp(object, name, &id, error)) return -1;
  PageCall call;
  duk_idx_t bad = 0;
  const bool passed = ArgsFrom(ctx, 1, count, &call.args, &bad);
  std::u16string message;
  const HRESULT hr = passed ? object->Invoke(id, DISPATCH_PROPERTYPUT, call.args, nullptr, &message) : DISP_E_TYPEMISMATCH;
  if (!passed) return *error = "Argument " + std::to_string(bad) + " of let can't be passed to the object", -1;
  // The callee's message names the member already.
  if (FAILED(hr)) return *error = PageErrorText(message.empty() ? narrow : "let", hr, message), -1;
  return 0;
}

duk_ret_t GetTrap(duk_context* ctx) { return PageGuard(ctx, GetTrapWork); }
duk_ret_t SetTrap(duk_context* ctx) { return PageGuard(ctx, SetTrapWork); }

void PushHandler(duk_context* ctx) {
  duk_push_global_stash(ctx);
  if (!duk_get_prop_string(ctx, -1, KVT_KEY_HANDLER)) {
    duk_pop(ctx);
    duk_push_object(ctx);
    duk_push_c_function(ctx, GetTrap, 3);
    duk_put_prop_string(ctx, -2, "get");
    duk_push_c_function(ctx, SetTrap, 4);
    duk_put_prop_string(ctx, -2, "set");
    duk_dup_top(ctx);
    duk_put_prop_string(ctx, -3, KVT_KEY_HANDLER);
  }
  duk_remove(ctx, -2);
}

}  // namespace

duk_ret_t PageMethodCall(duk_context* ctx) { return PageGuard(ctx, MethodCallWork); }
duk_ret_t PageLetCall(duk_context* ctx) { return PageGuard(ctx, LetCallWork); }

size_t PageAdoptObject(duk_context* ctx, IDispatch* object, bool started) {
  PageState* state = PageStateOf(ctx);
  try {
    state->objects.push_back({object, started});
  } catch (...) {
    object->Release();
    throw;
  }
  return state->objects.size() - 1;
}

void PagePushObjectSlot(duk_context* ctx, size_t slot) {
  duk_push_object(ctx);
  duk_push_number(ctx, static_cast<double>(slot));
  duk_put_prop_string(ctx, -2, KVT_KEY_OBJECT);
  PushHandler(ctx);
  duk_push_proxy(ctx, 0);
}

void PagePushObject(duk_context* ctx, IDispatch* object, bool started) {
  PagePushObjectSlot(ctx, PageAdoptObject(ctx, object, started));
}

IDispatch* PageObjectAt(duk_context* ctx, duk_idx_t index) {
  if (!duk_is_object(ctx, index) || duk_is_function(ctx, index)) return nullptr;
  size_t slot = 0;
  return ObjectOfHolder(ctx, duk_normalize_index(ctx, index), &slot);
}

void PageReleaseObjects(PageState* state) {
  for (auto it = state->objects.rbegin(); it != state->objects.rend(); ++it) {
    IDispatch* object = it->object;
    if (!object) continue;
    it->object = nullptr;
    DISPID id = DISPID_UNKNOWN;
    if (it->started && SUCCEEDED(object->GetIDOfName(u"OnEndPage", &id))) {
      std::vector<VARIANT> none;
      object->Invoke(id, DISPATCH_METHOD, none, nullptr, nullptr);
    }
    object->Release();
  }
  state->objects.clear();
}
