// Objects called by member name, as automation clients (pages, scripts) call
// the server's classes: a reference-counted interface, member lookup without
// regard to case, invocation with the arguments in call order, and the class
// factories found by ProgID.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/OleVariant.h"
#include "platform/win/WinTypes.h"

using DISPID = LONG;

enum : WORD {
  DISPATCH_METHOD = 0x1,
  DISPATCH_PROPERTYGET = 0x2,
  DISPATCH_PROPERTYPUT = 0x4,
  DISPATCH_PROPERTYPUTREF = 0x8,
};

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;

struct IUnknown {
  virtual ULONG AddRef() = 0;
  // Deletes the object when the count reaches 0; answers the new count.
  virtual ULONG Release() = 0;

protected:
  virtual ~IUnknown() = default;
};

struct IDispatch : IUnknown {
  // The id of one member, names compared without regard to case
  // (DISP_E_UNKNOWNNAME when there is none).
  virtual HRESULT GetIDOfName(const std::u16string& name, DISPID* id) = 0;
  // Calls member `id` as `flags` says with `args` in call order (the first
  // argument first; a property put has the new value last). `result` may be
  // null; on failure `error`, when given, receives a message for the caller.
  virtual HRESULT Invoke(DISPID id, WORD flags, std::vector<VARIANT>& args, VARIANT* result,
                         std::u16string* error) = 0;
};

// The error of a put on a read-only property ("Set not supported").
constexpr HRESULT CTL_E_SETNOTSUPPORTED = static_cast<HRESULT>(0x800A017Fu);

// ---- member tables ---------------------------------------------------------------
// A class's members written once as its type library declares them: the
// dispatcher finds members, checks the call's kind and argument count and
// converts the arguments before the class sees them.
enum class DispKind : uint8_t {
  Method,
  Property,          // get and put
  ReadOnlyProperty,  // a put gives CTL_E_SETNOTSUPPORTED
};

struct DispMember {
  DISPID id;
  const char16_t* name;
  DispKind kind;
  // The result type (VT_VOID for none); of a property, its value type.
  VARTYPE result;
  // Parameter types in call order, ended by 0 (VT_EMPTY). A property's
  // parameters are its index; a put adds the new value after them.
  VARTYPE params[16];
  // How many of the last parameters a call may leave out or pass as null
  // (a script's `null`); such a parameter reaches the class as the empty
  // value of its type (an empty text, 0), as an [optional] one of a type
  // library does.
  uint8_t optional = 0;
};

struct DispTable {
  const char16_t* interfaceName;
  const DispMember* members;
  size_t count;
};

const DispMember* DispFindById(const DispTable& table, DISPID id);
// Names compared without regard to case.
const DispMember* DispFindByName(const DispTable& table, const std::u16string& name);
int DispParamCount(const DispMember& member);
// The table as IDL-like text, one member a line in table order:
//   [id(14), readonly] property double KvtRx0;
//   [id(41)] BOOL SetViewRect(double, double, double, double);
std::string DispDumpTable(const DispTable& table);

// The receiver of table-driven calls: a member with its arguments
// converted to the declared types (a put has the new value last). `result`
// is never null; the member fills it with its answer.
struct DispCallee {
  virtual HRESULT CallMember(const DispMember& member, bool put, std::vector<VARIANT>& args, VARIANT* result) = 0;

protected:
  ~DispCallee() = default;
};

// Invoke through a member table: finds the member, checks the call's kind
// (a put of a read-only property gives CTL_E_SETNOTSUPPORTED) and argument
// count (DISP_E_BADPARAMCOUNT; a call may leave out the member's optional
// parameters), converts the arguments in the C locale (see
// OleCoerce.h; one that can't be converted gives DISP_E_TYPEMISMATCH) and
// calls the callee. On failure `error`, when given, names the member.
HRESULT DispInvoke(const DispTable& table, DispCallee& callee, DISPID id, WORD flags, std::vector<VARIANT>& args,
                   VARIANT* result, std::u16string* error);
// GetIDOfName through a member table.
HRESULT DispGetIDOfName(const DispTable& table, const std::u16string& name, DISPID* id);
// Invoke by member name (DISP_E_UNKNOWNNAME when the object has none).
HRESULT InvokeByName(IDispatch* object, const std::u16string& name, WORD flags, std::vector<VARIANT>& args,
                     VARIANT* result, std::u16string* error);

// A reference-counted object whose Invoke runs through a member table.
// What kind of member a dispatch id names, for callers that must tell a
// property read from a method before they invoke anything (a script host
// reading `obj.Name` cannot know whether a call follows); found with
// dynamic_cast beside IDispatch.
struct IDispatchMemberKinds {
  // The DISPATCH_* flags the member answers to (a method: DISPATCH_METHOD;
  // a property: DISPATCH_PROPERTYGET, with DISPATCH_PROPERTYPUT unless it is
  // read-only); DISP_E_MEMBERNOTFOUND for an unknown id.
  virtual HRESULT GetMemberKind(DISPID id, WORD* flags) = 0;

protected:
  virtual ~IDispatchMemberKinds() = default;
};

// An object callable through a member table; it also says its members' kinds.
class DispatchObject : public IDispatch, public IDispatchMemberKinds, protected DispCallee {
public:
  explicit DispatchObject(const DispTable& table) : m_table(table) {}
  DispatchObject(const DispatchObject&) = delete;
  DispatchObject& operator=(const DispatchObject&) = delete;

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetIDOfName(const std::u16string& name, DISPID* id) override;
  HRESULT Invoke(DISPID id, WORD flags, std::vector<VARIANT>& args, VARIANT* result,
                 std::u16string* error) override;
  HRESULT GetMemberKind(DISPID id, WORD* flags) override;
  const DispTable& Table() const { return m_table; }

protected:
  ~DispatchObject() override = default;
  // Runs when the last reference goes; deletes the object.
  virtual void OnFinalRelease() { delete this; }

private:
  const DispTable& m_table;
  std::atomic<ULONG> m_refs{1};
};

// A factory makes one new object with a reference count of 1.
using DispatchFactory = IDispatch* (*)();

// Registers `factory` under `progId` (compared without regard to case);
// a second registration of one ProgID replaces the first.
void RegisterDispatchClass(const std::u16string& progId, DispatchFactory factory);
void UnregisterDispatchClass(const std::u16string& progId);
// A new object of the class registered under `progId`, or null
// (REGDB_E_CLASSNOTREG) in *hr when given.
IDispatch* CreateDispatchObject(const std::u16string& progId, HRESULT* hr = nullptr);
