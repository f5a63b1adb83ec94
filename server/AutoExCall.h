// One call of a CKvtSvAutoEx member as its table handler sees it: the
// arguments converted to the member's declared types (a put has the new
// value last) and the result to fill.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/OleDispatch.h"
#include "server/AutoResults.h"
#include "server/CKvtSvAutoEx.h"

struct AutoExCall {
  CKvtSvAutoEx& o;
  bool put;
  std::vector<VARIANT>& a;
  VARIANT* r;

  int L(size_t i) const { return a[i].lVal; }
  double D(size_t i) const { return a[i].dblVal; }
  BOOL B(size_t i) const { return a[i].boolVal ? TRUE : FALSE; }
  int64_t H(size_t i) const { return a[i].llVal; }
  std::u16string S(size_t i) const { return a[i].bstrVal; }
  // A page's null arrives as an empty text: no argument is null here.
  bool IsNull(size_t) const { return false; }
  VARIANT& Value() { return a.back(); }

  void I4(int v) { ResultI4(r, v); }
  void R8(double v) { ResultR8(r, v); }
  void Bool(BOOL v) { ResultBool(r, v); }
  void Text(const std::u16string& v) { ResultText(r, v); }
  // Plain properties: get reads the field, put stores the new value.
  void Double(double& field) { put ? void(field = Value().dblVal) : R8(field); }
  void Int(int& field) { put ? void(field = Value().lVal) : I4(field); }
  void TextField(std::u16string& field) { put ? void(field = Value().bstrVal) : Text(field); }
  // Stores through an argument passed by reference (VT_BYREF | VT_R8); a
  // page that passed a plain value gets nothing back there.
  void OutR8(size_t i, double v) {
    if (a[i].vt == (VT_BYREF | VT_R8) && a[i].byref) *static_cast<double*>(a[i].byref) = v;
  }

  // A quick-shape function under the held project's lock, shared unless the
  // function merges into the project (the set's own lock comes after it).
  template <typename F>
  auto WithShapes(F f, MgrUse use = MgrUse::kRead) {
    AutoExLock lock = o.LockMgr(use);
    return f();
  }
  // The same with the holder's view set to the object's current view.
  template <typename F>
  auto WithShapeView(F f) {
    o.UpdateScaleDenomi();
    o.UpdateTransform();
    o.m_QShape.affine = *o.m_pAffine;
    o.m_QShape.rcOut = o.m_rcOut;
    o.m_QShape.scaleDenomi = o.m_fScaleDenomi;
    return WithShapes(f);
  }
};

using AutoExHandler = void (*)(AutoExCall&);

struct AutoExEntry {
  DispMember member;
  AutoExHandler handler;
};

// The failure value of a member by its result type.
void AutoExFailureValue(const DispMember& member, VARIANT* result);

// Handlers written with their concept (AutoExAttr.cpp).
void AutoExAttrTip(AutoExCall& c);
void AutoExAttrInq(AutoExCall& c);
void AutoExRelFile(AutoExCall& c);
// printPDF: argument checks; the print job joins it (AutoExPrint.cpp).
int AutoExPrintPdf(AutoExCall& c);
