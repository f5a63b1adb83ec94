// The decimal table of the optional functions and its wrappers.
#include "util/HxOptionalApi.h"

namespace {

// The 29 entries, in the order of the automation library's names below.
struct DecimalTable {
  HRESULT (*FromUI1)(BYTE, DECIMAL*);
  HRESULT (*FromI2)(SHORT, DECIMAL*);
  HRESULT (*FromI4)(LONG, DECIMAL*);
  HRESULT (*FromI8)(LONGLONG, DECIMAL*);
  HRESULT (*FromR4)(float, DECIMAL*);
  HRESULT (*FromR8)(double, DECIMAL*);
  HRESULT (*FromDate)(DATE, DECIMAL*);
  HRESULT (*FromCy)(CY, DECIMAL*);
  HRESULT (*FromStr)(const char16_t*, LCID, ULONG, DECIMAL*);
  HRESULT (*FromDisp)(IDispatch*, LCID, DECIMAL*);
  HRESULT (*FromBool)(VARIANT_BOOL, DECIMAL*);
  HRESULT (*FromI1)(signed char, DECIMAL*);
  HRESULT (*FromUI2)(USHORT, DECIMAL*);
  HRESULT (*FromUI4)(ULONG, DECIMAL*);
  HRESULT (*FromUI8)(ULONGLONG, DECIMAL*);
  HRESULT (*I4FromDec)(const DECIMAL*, LONG*);
  HRESULT (*R8FromDec)(const DECIMAL*, double*);
  HRESULT (*I8FromDec)(const DECIMAL*, LONGLONG*);
  HRESULT (*BstrFromDec)(const DECIMAL*, LCID, ULONG, std::u16string*);
  HRESULT (*Add)(const DECIMAL*, const DECIMAL*, DECIMAL*);
  HRESULT (*Div)(const DECIMAL*, const DECIMAL*, DECIMAL*);
  HRESULT (*Mul)(const DECIMAL*, const DECIMAL*, DECIMAL*);
  HRESULT (*Sub)(const DECIMAL*, const DECIMAL*, DECIMAL*);
  HRESULT (*Abs)(const DECIMAL*, DECIMAL*);
  HRESULT (*Fix)(const DECIMAL*, DECIMAL*);
  HRESULT (*Int)(const DECIMAL*, DECIMAL*);
  HRESULT (*Round)(const DECIMAL*, int, DECIMAL*);
  HRESULT (*Cmp)(const DECIMAL*, const DECIMAL*);
  HRESULT (*CmpR8)(const DECIMAL*, double);
};

// Written only by Load and Unload (start-up and process end); read from any thread.
DecimalTable g_table{};

template <class F>
void Resolve(const void* module, const char* name, F*& entry) {
  entry = HxOptionalApi::Find<F>(module, name);
}

// The entry's result, or 1 (not the success code) when the entry is empty.
template <class F, class... A>
HRESULT CallEntry(F* entry, A... args) {
  return entry ? entry(args...) : HRESULT{1};
}

}  // namespace

void HxOptionalApi::LoadDecimalTable() {
  const void* m = m_hOleAut;
  if (!m) return;
  DecimalTable& t = g_table;
  Resolve(m, "VarDecFromUI1", t.FromUI1);
  Resolve(m, "VarDecFromI2", t.FromI2);
  Resolve(m, "VarDecFromI4", t.FromI4);
  Resolve(m, "VarDecFromI8", t.FromI8);
  Resolve(m, "VarDecFromR4", t.FromR4);
  Resolve(m, "VarDecFromR8", t.FromR8);
  Resolve(m, "VarDecFromDate", t.FromDate);
  Resolve(m, "VarDecFromCy", t.FromCy);
  Resolve(m, "VarDecFromStr", t.FromStr);
  Resolve(m, "VarDecFromDisp", t.FromDisp);
  Resolve(m, "VarDecFromBool", t.FromBool);
  Resolve(m, "VarDecFromI1", t.FromI1);
  Resolve(m, "VarDecFromUI2", t.FromUI2);
  Resolve(m, "VarDecFromUI4", t.FromUI4);
  Resolve(m, "VarDecFromUI8", t.FromUI8);
  Resolve(m, "VarI4FromDec", t.I4FromDec);
  Resolve(m, "VarR8FromDec", t.R8FromDec);
  Resolve(m, "VarI8FromDec", t.I8FromDec);
  Resolve(m, "VarBstrFromDec", t.BstrFromDec);
  Resolve(m, "VarDecAdd", t.Add);
  Resolve(m, "VarDecDiv", t.Div);
  Resolve(m, "VarDecMul", t.Mul);
  Resolve(m, "VarDecSub", t.Sub);
  Resolve(m, "VarDecAbs", t.Abs);
  Resolve(m, "VarDecFix", t.Fix);
  Resolve(m, "VarDecInt", t.Int);
  Resolve(m, "VarDecRound", t.Round);
  Resolve(m, "VarDecCmp", t.Cmp);
  Resolve(m, "VarDecCmpR8", t.CmpR8);
}

void HxOptionalApi::Unload() {
  // Our libraries need no freeing; the handles are cleared, and the table when
  // it was filled from this object's automation library, so that nothing is
  // called through them any more.
  if (m_hOleAut) g_table = DecimalTable{};
  m_hKernel = m_hUser = m_hAdvapi = m_hImm = m_hShell = m_hDwm = m_hOleAut = m_hSecur = nullptr;
}

HRESULT HxVarDecFromUI1(HxOptionalApi&, BYTE in, DECIMAL* out) { return CallEntry(g_table.FromUI1, in, out); }
HRESULT HxVarDecFromI2(HxOptionalApi&, SHORT in, DECIMAL* out) { return CallEntry(g_table.FromI2, in, out); }
HRESULT HxVarDecFromI4(HxOptionalApi&, LONG in, DECIMAL* out) { return CallEntry(g_table.FromI4, in, out); }
HRESULT HxVarDecFromI8(HxOptionalApi&, LONGLONG in, DECIMAL* out) { return CallEntry(g_table.FromI8, in, out); }
HRESULT HxVarDecFromR4(HxOptionalApi&, float in, DECIMAL* out) { return CallEntry(g_table.FromR4, in, out); }
HRESULT HxVarDecFromR8(HxOptionalApi&, double in, DECIMAL* out) { return CallEntry(g_table.FromR8, in, out); }
HRESULT HxVarDecFromDate(HxOptionalApi&, DATE in, DECIMAL* out) { return CallEntry(g_table.FromDate, in, out); }
HRESULT HxVarDecFromCy(HxOptionalApi&, CY in, DECIMAL* out) { return CallEntry(g_table.FromCy, in, out); }
HRESULT HxVarDecFromStr(HxOptionalApi&, const char16_t* in, LCID lcid, ULONG flags, DECIMAL* out) {
  return CallEntry(g_table.FromStr, in, lcid, flags, out);
}
HRESULT HxVarDecFromDisp(HxOptionalApi&, IDispatch* in, LCID lcid, DECIMAL* out) {
  return CallEntry(g_table.FromDisp, in, lcid, out);
}
HRESULT HxVarDecFromBool(HxOptionalApi&, VARIANT_BOOL in, DECIMAL* out) { return CallEntry(g_table.FromBool, in, out); }
HRESULT HxVarDecFromI1(HxOptionalApi&, signed char in, DECIMAL* out) { return CallEntry(g_table.FromI1, in, out); }
HRESULT HxVarDecFromUI2(HxOptionalApi&, USHORT in, DECIMAL* out) { return CallEntry(g_table.FromUI2, in, out); }
HRESULT HxVarDecFromUI4(HxOptionalApi&, ULONG in, DECIMAL* out) { return CallEntry(g_table.FromUI4, in, out); }
HRESULT HxVarDecFromUI8(HxOptionalApi&, ULONGLONG in, DECIMAL* out) { return CallEntry(g_table.FromUI8, in, out); }
HRESULT HxVarI4FromDec(HxOptionalApi&, const DECIMAL* in, LONG* out) { return CallEntry(g_table.I4FromDec, in, out); }
HRESULT HxVarR8FromDec(HxOptionalApi&, const DECIMAL* in, double* out) { return CallEntry(g_table.R8FromDec, in, out); }
HRESULT HxVarI8FromDec(HxOptionalApi&, const DECIMAL* in, LONGLONG* out) { return CallEntry(g_table.I8FromDec, in, out); }
HRESULT HxVarBstrFromDec(HxOptionalApi&, const DECIMAL* in, LCID lcid, ULONG flags, std::u16string* out) {
  return CallEntry(g_table.BstrFromDec, in, lcid, flags, out);
}
HRESULT HxVarDecAdd(HxOptionalApi&, const DECIMAL* l, const DECIMAL* r, DECIMAL* out) {
  return CallEntry(g_table.Add, l, r, out);
}
HRESULT HxVarDecDiv(HxOptionalApi&, const DECIMAL* l, const DECIMAL* r, DECIMAL* out) {
  return CallEntry(g_table.Div, l, r, out);
}
HRESULT HxVarDecMul(HxOptionalApi&, const DECIMAL* l, const DECIMAL* r, DECIMAL* out) {
  return CallEntry(g_table.Mul, l, r, out);
}
HRESULT HxVarDecSub(HxOptionalApi&, const DECIMAL* l, const DECIMAL* r, DECIMAL* out) {
  return CallEntry(g_table.Sub, l, r, out);
}
HRESULT HxVarDecAbs(HxOptionalApi&, const DECIMAL* in, DECIMAL* out) { return CallEntry(g_table.Abs, in, out); }
HRESULT HxVarDecFix(HxOptionalApi&, const DECIMAL* in, DECIMAL* out) { return CallEntry(g_table.Fix, in, out); }
HRESULT HxVarDecInt(HxOptionalApi&, const DECIMAL* in, DECIMAL* out) { return CallEntry(g_table.Int, in, out); }
HRESULT HxVarDecRound(HxOptionalApi&, const DECIMAL* in, int decimals, DECIMAL* out) {
  return CallEntry(g_table.Round, in, decimals, out);
}
HRESULT HxVarDecCmp(HxOptionalApi&, const DECIMAL* l, const DECIMAL* r) { return CallEntry(g_table.Cmp, l, r); }
HRESULT HxVarDecCmpR8(HxOptionalApi&, const DECIMAL* l, double r) { return CallEntry(g_table.CmpR8, l, r); }
