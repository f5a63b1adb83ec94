// The member table of IKvtSvAuto and the dispatch of its members.
#include <atomic>
#include <new>

#include "platform/com/OleCoerce.h"
#include "server/AutoResults.h"
#include "server/CKvtSvAuto.h"
#include "server/ServerShared.h"

namespace {

// Every automation call ends here as a member id taken from this table, which gives each member
// its name, kind, result type and argument types. CallMember offers the call to five groups in
// turn, and the first whose switch knows the id answers it. The groups work on the state of one
// CKvtSvAuto object: the view, the paths and the last encoded picture, which later calls send or
// return. Failures come back as ordinary values such as FALSE, 0, -1 or empty text, so a page has
// to look at the result and at GetMessage.
const DispMember kAutoMembers[] = {
    {1, u"cx", DispKind::Property, VT_R8, {}},
    {2, u"cy", DispKind::Property, VT_R8, {}},
    {3, u"dx", DispKind::Property, VT_R8, {}},
    {4, u"dy", DispKind::Property, VT_R8, {}},
    {5, u"rot", DispKind::Property, VT_R8, {}},
    {6, u"width", DispKind::Property, VT_I4, {}},
    {7, u"height", DispKind::Property, VT_I4, {}},
    {8, u"bits", DispKind::Property, VT_I4, {}},
    {9, u"DataPath", DispKind::Property, VT_BSTR, {}},
    {10, u"DataFileName", DispKind::Property, VT_BSTR, {}},
    {11, u"ScaleDenomi", DispKind::Property, VT_R8, {}},
    {12, u"PngInterlace", DispKind::Property, VT_BOOL, {}},
    {13, u"PngFilterMode", DispKind::Property, VT_I4, {}},
    {14, u"KvtRx0", DispKind::ReadOnlyProperty, VT_R8, {}},
    {15, u"KvtRy0", DispKind::ReadOnlyProperty, VT_R8, {}},
    {16, u"KvtRx1", DispKind::ReadOnlyProperty, VT_R8, {}},
    {17, u"KvtRy1", DispKind::ReadOnlyProperty, VT_R8, {}},
    {18, u"KvtCx", DispKind::ReadOnlyProperty, VT_R8, {}},
    {19, u"KvtCy", DispKind::ReadOnlyProperty, VT_R8, {}},
    {20, u"KvtDx", DispKind::ReadOnlyProperty, VT_R8, {}},
    {21, u"KvtDy", DispKind::ReadOnlyProperty, VT_R8, {}},
    {22, u"NumOfLayer", DispKind::ReadOnlyProperty, VT_I4, {}},
    {23, u"CurrentLayer", DispKind::Property, VT_I4, {}},
    {24, u"FindLayerIndex", DispKind::ReadOnlyProperty, VT_I4, {}},
    {25, u"FindLayerType", DispKind::ReadOnlyProperty, VT_I4, {}},
    {26, u"FindItemID", DispKind::ReadOnlyProperty, VT_I4, {}},
    {27, u"JpegQ", DispKind::Property, VT_I4, {}},
    {28, u"JpegMode", DispKind::Property, VT_I4, {}},
    {29, u"TempFolder", DispKind::Property, VT_BSTR, {}},
    {30, u"SysPrintFlag", DispKind::Property, VT_BOOL, {}},
    {31, u"ID", DispKind::Property, VT_I4, {}},
    {32, u"RemoteAddr", DispKind::Property, VT_BSTR, {}},
    {33, u"RemoteHost", DispKind::Property, VT_BSTR, {}},
    {34, u"KvtResoMeterX", DispKind::ReadOnlyProperty, VT_R8, {}},
    {35, u"KvtResoMeterY", DispKind::ReadOnlyProperty, VT_R8, {}},
    {36, u"KvtCoordType", DispKind::ReadOnlyProperty, VT_I4, {}},
    {37, u"FindPosX", DispKind::ReadOnlyProperty, VT_R8, {}},
    {38, u"FindPosY", DispKind::ReadOnlyProperty, VT_R8, {}},
    {39, u"OnStartPage", DispKind::Method, VT_ERROR, {VT_UNKNOWN}},
    {40, u"OnEndPage", DispKind::Method, VT_ERROR, {}},
    {41, u"SetViewRect", DispKind::Method, VT_BOOL, {VT_R8, VT_R8, VT_R8, VT_R8}},
    {42, u"SetDispMode", DispKind::Method, VT_VOID, {VT_I4, VT_I4}},
    {43, u"GetDispMode", DispKind::Method, VT_I4, {VT_I4}},
    {44, u"SetDispMode2", DispKind::Method, VT_VOID, {VT_I4, VT_R8}},
    {45, u"GetDispMode2", DispKind::Method, VT_R8, {VT_I4}},
    {46, u"PictToRealX", DispKind::Method, VT_R8, {VT_I4}},
    {47, u"PictToRealY", DispKind::Method, VT_R8, {VT_I4}},
    {48, u"SetStatus", DispKind::Method, VT_VOID, {VT_I4, VT_I4}},
    {49, u"MakePicture", DispKind::Method, VT_BOOL, {}},
    {50, u"GetImage", DispKind::Method, VT_VARIANT, {}},
    {51, u"GetMessage", DispKind::Method, VT_VARIANT, {}},
    {52, u"GetStatus", DispKind::Method, VT_I4, {VT_I4}},
    {53, u"GetLayerTitle", DispKind::Method, VT_VARIANT, {VT_I4}},
    {54, u"PutImage", DispKind::Method, VT_BOOL, {VT_I4}},
    {55, u"GetFieldName", DispKind::Method, VT_VARIANT, {VT_I4, VT_I4, VT_I4}},
    {56, u"GetFieldType", DispKind::Method, VT_I4, {VT_I4, VT_I4, VT_I4}},
    {57, u"GetFieldValue", DispKind::Method, VT_VARIANT, {VT_I4, VT_I4, VT_I4, VT_I4}},
    {58, u"GetNumOfField", DispKind::Method, VT_I4, {VT_I4, VT_I4}},
    {59, u"GetFieldDisplayText", DispKind::Method, VT_VARIANT, {VT_I4, VT_I4, VT_I4, VT_I4}},
    {60, u"FindByPos", DispKind::Method, VT_BOOL, {VT_I4, VT_I4, VT_I4, VT_I4}},
    {61, u"PutScaleBar", DispKind::Method, VT_BOOL, {VT_I4, VT_I4, VT_I4}},
    {62, u"CanRelation", DispKind::Method, VT_BOOL, {VT_I4, VT_I4, VT_I4, VT_I4}},
    {63, u"PutRelation", DispKind::Method, VT_BOOL, {VT_I4, VT_I4, VT_I4, VT_I4}},
    {64, u"GetRand", DispKind::Method, VT_I4, {}},
    {65, u"MakePictureJpeg", DispKind::Method, VT_BOOL, {}},
    {66, u"PutImageJpeg", DispKind::Method, VT_BOOL, {VT_I4}},
    {67, u"AddLines", DispKind::Method, VT_BOOL, {VT_I4}},
    {68, u"AddPos", DispKind::Method, VT_BOOL, {VT_R8, VT_R8}},
    {69, u"AddCircle", DispKind::Method, VT_BOOL, {VT_R8, VT_R8, VT_R8}},
    {70, u"AddSym", DispKind::Method, VT_BOOL, {VT_R8, VT_R8, VT_I4, VT_R8}},
    {71, u"AddText", DispKind::Method, VT_BOOL, {VT_R8, VT_R8, VT_BSTR, VT_R8}},
    {72, u"EraseAll", DispKind::Method, VT_VOID, {}},
    {73, u"AddRect", DispKind::Method, VT_BOOL, {VT_R8, VT_R8, VT_R8, VT_R8}},
    {74, u"SavePicturePng", DispKind::Method, VT_BSTR, {}},
    {75, u"SavePictureJpeg", DispKind::Method, VT_BSTR, {}},
    {76, u"SendMailEx", DispKind::Method, VT_BOOL, {VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR}, 1},
    {77, u"GetFieldHideFlag", DispKind::Method, VT_BOOL, {VT_I4, VT_I4, VT_I4, VT_I4}},
    {78, u"ResetDispMode", DispKind::Method, VT_VOID, {}},
    {79, u"GetNumOfDispMode", DispKind::Method, VT_I4, {}},
    {80, u"SetCurDispMode", DispKind::Method, VT_BOOL, {VT_BSTR}},
    {81, u"GetDispModeName", DispKind::Method, VT_BSTR, {VT_I4}},
    {82, u"SysPrint", DispKind::Method, VT_VOID, {VT_BSTR}},
    {83, u"SearchLayer", DispKind::Method, VT_I4, {VT_BSTR}},
    {84, u"SearchItem", DispKind::Method, VT_I4, {VT_I4, VT_I4, VT_I4, VT_BOOL, VT_BSTR, VT_BOOL}},
    {85, u"LayerSetDispMode", DispKind::Method, VT_BOOL, {VT_BSTR, VT_I4, VT_BOOL, VT_I4, VT_I4}},
    {86, u"LayerSetDispRender", DispKind::Method, VT_BOOL, {VT_BSTR, VT_I4, VT_BSTR}},
    {87, u"LayerSetDispField", DispKind::Method, VT_BOOL, {VT_BSTR, VT_I4, VT_BSTR, VT_I4, VT_I4}},
    {88, u"SearchItemEx", DispKind::Method, VT_I4, {VT_I4, VT_I4, VT_I4, VT_BOOL, VT_BSTR, VT_I4}},
    {89, u"SetLayerDispFlag", DispKind::Method, VT_BOOL, {VT_I4, VT_I4}},
    {90, u"SetWvecSlotDispFlag", DispKind::Method, VT_BOOL, {VT_I4, VT_I4}},
    {91, u"FindByPosEx", DispKind::Method, VT_I4, {VT_I4, VT_I4, VT_I4}},
    {92, u"GetLayerDispFlag", DispKind::Method, VT_I4, {VT_I4}},
    {93, u"GetWvecSlotDispFlag", DispKind::Method, VT_I4, {VT_I4}},
    {94, u"SetWaiLevelDispFlag", DispKind::Method, VT_BOOL, {VT_I4, VT_I4}},
    {95, u"GetWaiLevelDispFlag", DispKind::Method, VT_I4, {VT_I4}},
    {96, u"SearchResultName", DispKind::Property, VT_BSTR, {VT_I4}},
    {97, u"SearchResultPos", DispKind::Property, VT_R8, {VT_I4, VT_I4}},
    {98, u"SearchResultType", DispKind::Property, VT_I4, {VT_I4}},
    {99, u"SearchResultID", DispKind::Property, VT_I4, {VT_I4}},
    {100, u"FindLayerIndexEx", DispKind::ReadOnlyProperty, VT_I4, {VT_I4}},
    {101, u"FindItemIDEx", DispKind::ReadOnlyProperty, VT_I4, {VT_I4}},
    {102, u"FindLayerTypeEx", DispKind::ReadOnlyProperty, VT_I4, {VT_I4}},
    {103, u"PutImageEx", DispKind::Method, VT_I4, {VT_DISPATCH, VT_I4}},
    {104, u"SetFieldValue", DispKind::Method, VT_I4, {VT_I4, VT_I4, VT_I4, VT_I4, VT_BSTR}},
};
// A row added or dropped stops the build here. The 104 handed to kAutoTable below is a separate
// literal and has to change together with this one.
static_assert(sizeof kAutoMembers / sizeof kAutoMembers[0] == 104);

const DispTable kAutoTable{u"IKvtSvAuto", kAutoMembers, 104};

// The failure value of a member by its result type.
void FailureValue(const DispMember& m, VARIANT* r) {
  // The declared type in the table row picks the value, so a changed result type in the table also
  // changes what a failure looks like. SendMailEx is declared VT_BOOL and fails as FALSE; GetImage
  // is declared VT_VARIANT and fails as empty text.
  switch (m.result) {
    case VT_R8: ResultR8(r, 0.0); break;
    case VT_BOOL: ResultBool(r, FALSE); break;
    case VT_BSTR: case VT_VARIANT: ResultText(r, u""); break;
    case VT_I4: {
      // Layer indexes answer -1 for none.
      const bool index = m.id == 24 || m.id == 83 || m.id == 100;
      // The three ids are FindLayerIndex, SearchLayer and FindLayerIndexEx. They are written as
      // numbers, so renumbering the table means changing them too. For these members 0 would read
      // as a real layer; FindItemID (26) is not among them and gives 0.
      ResultI4(r, index ? -1 : 0);
      break;
    }
    // VT_VOID and VT_ERROR members land here and leave r as it was.
    default: break;
  }
}

}  // namespace

// The reference is to a constant of static lifetime, so callers may keep it and must not free it.
const DispTable& KvtSvAutoTable() { return kAutoTable; }

namespace {
// One count for the whole process, shared by all objects and never reset. It is atomic so that
// calls running at the same time lose no increment.
std::atomic<int> g_unhandledCalls{0};
}  // namespace

// A value above zero means some table row has an id that no group's switch claims, and its callers
// were given only the failure value.
int KvtSvAutoUnhandledCalls() { return g_unhandledCalls.load(); }

// The arguments must already have the types of the member's row, because the groups read the
// VARIANT fields without looking at vt. Only the view and query groups are told about put.
// MakePicture, for example, falls through the view group's default, which clears handled, and is
// then answered by the picture group. Running out of memory is the one exception caught here;
// others pass on to the caller.
HRESULT CKvtSvAuto::CallMember(const DispMember& member, bool put, std::vector<VARIANT>& args, VARIANT* result) {
  try {
    bool handled = false;
    HRESULT hr = CallViewMember(member, put, args, result, &handled);
    // The HRESULT counts only when the group took the call; otherwise the next group overwrites
    // it.
    if (handled) return hr;
    hr = CallPictureMember(member, args, result, &handled);
    if (handled) return hr;
    hr = CallQueryMember(member, put, args, result, &handled);
    if (handled) return hr;
    hr = CallDispModeMember(member, args, result, &handled);
    if (handled) return hr;
    hr = CallOverlayMember(member, args, result, &handled);
    if (handled) return hr;
    // Every member of the table belongs to one of the groups above.
    ++g_unhandledCalls;
    FailureValue(member, result);
  } catch (const std::bad_alloc&) {
    // A picture too large for the memory left fails like any other picture.
    SysPrint(std::u16string(member.name) + u": out of memory");
    // The member may have filled part of the result before memory ran out. Clearing it first
    // releases what it holds, which FailureValue would otherwise write over.
    VariantClear(result);
    FailureValue(member, result);
  }
  // An unclaimed member and an exhausted memory both report success to COM, so the script goes on
  // and finds the failure in the value.
  return S_OK;
}

// Answers properties of the view, the paths and the request, along with the page start and end
// calls, status and logging. A put writes the object and leaves r alone; a read does the reverse.
// Cases for read-only properties do not look at put and write r in either case.
HRESULT CKvtSvAuto::CallViewMember(const DispMember& m, bool put, std::vector<VARIANT>& args, VARIANT* r,
                                   bool* handled) {
  *handled = true;
  // The new value is the last argument, so a put must bring at least one. On a read the pointer is
  // null and may be used only in the put branches.
  const VARIANT* value = put ? &args.back() : nullptr;
  // For fields that take any value as given: nothing is checked or rounded, and nothing else is
  // updated. Properties that need more than that go through a setter in their own case.
  auto doubleProperty = [&](double& field) {
    if (put) field = value->dblVal;
    else ResultR8(r, field);
  };
  auto intProperty = [&](int& field) {
    if (put) field = value->lVal;
    else ResultI4(r, field);
  };
  // The put copies the text into the field, so it stays valid after the arguments are gone.
  auto textProperty = [&](std::u16string& field) {
    if (put) field = value->bstrVal;
    else ResultText(r, field);
  };
  switch (m.id) {
    // Only a put marks the component as given by the page; reading it leaves the marks alone. The
    // same holds for cy, dx and dy, while rot has no mark.
    case kAutoCx: if (put) NoteViewGiven(kViewGivenCx); doubleProperty(cx); break;
    case kAutoCy: if (put) NoteViewGiven(kViewGivenCy); doubleProperty(cy); break;
    case kAutoDx: if (put) NoteViewGiven(kViewGivenDx); doubleProperty(dx); break;
    case kAutoDy: if (put) NoteViewGiven(kViewGivenDy); doubleProperty(dy); break;
    case kAutoRot: doubleProperty(rot); break;
    // From here on, many puts go through a setter while the read takes the field directly, so a
    // page reads back what the setter stored, which need not be what it passed.
    case kAutoWidth: put ? SetWidth(value->lVal) : ResultI4(r, width); break;
    case kAutoHeight: put ? SetHeight(value->lVal) : ResultI4(r, height); break;
    case kAutoBits: put ? SetBits(value->lVal) : ResultI4(r, bits); break;
    case kAutoDataPath: put ? SetDataPath(value->bstrVal) : ResultText(r, m_strDataPath); break;
    case kAutoDataFileName: put ? SetDataFileName(value->bstrVal) : ResultText(r, m_strDataFileName); break;
    // The scale is worked out on each read instead of being kept as a value of its own.
    // RenderPicture uses the same CalcScaleDenomi and draws nothing unless the result is above
    // zero.
    case kAutoScaleDenomi: put ? ApplyScaleDenomi(value->dblVal) : ResultR8(r, CalcScaleDenomi()); break;
    // Interlacing is the lowest bit of m_nPngOption: an option of 3 reads as TRUE, an option of 2
    // as FALSE. The mask keeps the other bits from turning the answer TRUE.
    case kAutoPngInterlace: put ? SetPngInterlace(value->boolVal) : ResultBool(r, m_nPngOption & 1); break;
    case kAutoPngFilterMode: put ? SetPngFilterMode(value->lVal) : ResultI4(r, GetPngFilterMode()); break;
    case kAutoKvtRx0: case kAutoKvtRy0: case kAutoKvtRx1: case kAutoKvtRy1:
    case kAutoKvtCx: case kAutoKvtCy: case kAutoKvtDx: case kAutoKvtDy:
      // The offset from KvtRx0 selects the extent value, so these eight ids must stay consecutive
      // and in this order. KvtRx0 (14) passes 0, KvtCx (18) passes 4 and KvtDy (21) passes 7.
      ResultR8(r, ProjectExtent(m.id - kAutoKvtRx0));
      break;
    case kAutoNumOfLayer: ResultI4(r, NumOfLayer()); break;
    case kAutoCurrentLayer: put ? SetCurrentLayer(value->lVal) : ResultI4(r, m_nCurrentLayer); break;
    // MakeEncodedPicture reads JpegQ and JpegMode when it draws, so a put affects the next picture
    // and not the one already held in m_image.
    case kAutoJpegQ: intProperty(JpegQ); break;
    case kAutoJpegMode: intProperty(JpegMode); break;
    // SavePicture opens this folder anew at each save. A folder it refuses then shows up as an
    // empty file name, with the reason in GetMessage.
    case kAutoTempFolder: put ? SetTempFolder(value->bstrVal) : ResultText(r, m_strTempFolder); break;
    // The flag is kept by the server and not in a member of this object. An automation TRUE is -1,
    // so it is turned into 1 before it is stored.
    case kAutoSysPrintFlag: put ? ServerSetSysPrintFlag(value->boolVal ? 1 : 0) : ResultBool(r, ServerSysPrintFlag()); break;
    case kAutoID: intProperty(ID); break;
    case kAutoRemoteAddr: textProperty(RemoteAddr); break;
    case kAutoRemoteHost: textProperty(RemoteHost); break;
    // Mind the argument: 1 asks for X and 0 for Y.
    case kAutoKvtResoMeterX: ResultR8(r, ResoMeter(1)); break;
    case kAutoKvtResoMeterY: ResultR8(r, ResoMeter(0)); break;
    case kAutoKvtCoordType: ResultI4(r, CoordType()); break;
    // The member's own HRESULT travels inside the result as a VT_ERROR value, while the call
    // itself still returns S_OK. OnEndPage below does the same.
    case kAutoOnStartPage: r->vt = VT_ERROR, r->scode = OnStartPage(args[0].punkVal); break;
    case kAutoOnEndPage: r->vt = VT_ERROR, r->scode = OnEndPage(); break;
    case kAutoSetViewRect:
      ResultBool(r, SetViewRect(args[0].dblVal, args[1].dblVal, args[2].dblVal, args[3].dblVal));
      break;
    case kAutoPictToRealX: ResultR8(r, PictToRealX(args[0].lVal)); break;
    case kAutoPictToRealY: ResultR8(r, PictToRealY(args[0].lVal)); break;
    case kAutoSetStatus: SetStatus(args[0].lVal, args[1].lVal); break;
    case kAutoGetStatus: ResultI4(r, GetStatus(args[0].lVal)); break;
    // Text here does not prove a failure: after a picture that succeeded, it can hold the note of
    // a web layer that did not draw or of a project that did not reload. Reading does not clear
    // it.
    case kAutoGetMessage: ResultText(r, m_strMessage); break;
    case kAutoGetRand: ResultI4(r, GetRand()); break;
    case kAutoSysPrint: SysPrint(args[0].bstrVal); break;
    // Clearing handled is what lets CallMember try the next group. A new case that forgets its
    // break would fall in here and have the call answered twice.
    default: *handled = false; break;
  }
  return S_OK;
}

// MakePicture and MakePictureJpeg fill m_image, and GetImage and PutImageEx read it, so a make has
// to come first. A failed make leaves the earlier bytes in place, which is why its result must be
// checked before sending. Saving and the scale bar encode pictures of their own and do not touch
// m_image.
HRESULT CKvtSvAuto::CallPictureMember(const DispMember& m, std::vector<VARIANT>& args, VARIANT* r, bool* handled) {
  *handled = true;
  switch (m.id) {
    // PNG is drawn at the object's bits, JPEG at 24. Both store into the same buffer, so the last
    // one that succeeded is what gets sent.
    case kAutoMakePicture: ResultBool(r, MakePicture()); break;
    case kAutoMakePictureJpeg: ResultBool(r, MakePictureJpeg()); break;
    case kAutoGetImage:
      // The member is declared VT_VARIANT, so it may answer with bytes or with text; empty text is
      // also what FailureValue gives for it.
      if (FAILED(VariantFromBytes(m_image.data(), m_image.size(), r))) ResultText(r, u"");
      break;
    case kAutoPutImage: ResultBool(r, PutImage(args[0].lVal)); break;
    case kAutoPutImageJpeg: ResultBool(r, PutImageJpeg(args[0].lVal)); break;
    // Takes the page's response or any object with a BinaryWrite member, called by name. The
    // answer is 1 when the bytes were written and 0 otherwise, which includes a null object.
    case kAutoPutImageEx: ResultI4(r, PutImageEx(args[0].pdispVal, args[1].lVal)); break;
    // The text is the bare file name without its folder, or empty when the save failed.
    case kAutoSavePicturePng: ResultText(r, SavePicturePng()); break;
    case kAutoSavePictureJpeg: ResultText(r, SavePictureJpeg()); break;
    // The arguments are header flag, width and height. Each side must lie within 1 to 16000, and a
    // response must be present, or the answer is FALSE. Without a project the bar is still drawn,
    // with a scale of 0.
    case kAutoPutScaleBar: ResultBool(r, PutScaleBar(args[0].lVal, args[1].lVal, args[2].lVal)); break;
    default: *handled = false; break;
  }
  return S_OK;
}
