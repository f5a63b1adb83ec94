// The member table of IKvtSvAutoEx: each member with its id, name, kind,
// types and the handler that calls the object's operation.
#include <atomic>
#include <new>
#include <vector>

#include "image/KvtImage.h"
#include "project/KvtMgr.h"
#include "project/NetRoute.h"
#include "server/AttrAnswers.h"
#include "server/AutoExCall.h"
#include "server/CKvtSvAutoEx.h"

namespace {

using C = AutoExCall;
constexpr DispKind M = DispKind::Method, P = DispKind::Property, R = DispKind::ReadOnlyProperty;

// Handlers of members whose library comes later are null: they answer their
// failure value and log once.
constexpr AutoExEntry kAutoExEntries[] = {
    {{1, u"LoadKvtMgr", M, VT_I4, {VT_BSTR, VT_I4}}, [](C& c) { c.I4(c.o.LoadKvtMgrEx(c.S(0), u"")); }},
    {{2, u"width", P, VT_I4, {}}, [](C& c) { c.put ? c.o.SetWidth(c.Value().lVal) : c.I4(c.o.GetWidth()); }},
    {{3, u"height", P, VT_I4, {}}, [](C& c) { c.put ? c.o.SetHeight(c.Value().lVal) : c.I4(c.o.GetHeight()); }},
    {{4, u"viewCx", P, VT_R8, {}}, [](C& c) { c.Double(c.o.m_View.cx); }},
    {{5, u"viewCy", P, VT_R8, {}}, [](C& c) { c.Double(c.o.m_View.cy); }},
    {{6, u"viewDx", P, VT_R8, {}}, [](C& c) { c.Double(c.o.m_View.width); }},
    {{7, u"viewDy", P, VT_R8, {}}, [](C& c) { c.Double(c.o.m_View.height); }},
    {{8, u"viewRot", P, VT_R8, {}}, [](C& c) { c.Double(c.o.m_fRot); }},
    {{9, u"viewScaleDenomi", P, VT_R8, {}},
     [](C& c) { c.put ? c.o.PutViewScaleDenomi(c.Value().dblVal) : c.R8(c.o.GetViewScaleDenomi()); }},
    {{10, u"ViewFix", M, VT_BOOL, {}}, [](C& c) { c.Bool(c.o.ViewFix()); }},
    {{11, u"ViewFit", M, VT_BOOL, {}}, [](C& c) { c.Bool(c.o.ViewFit()); }},
    {{12, u"WriteImage", M, VT_I4, {VT_I8}}, [](C& c) { c.I4(static_cast<int>(c.o.WriteImage(c.H(0)))); }},
    {{13, u"coordType", R, VT_I4, {}}, [](C& c) { c.I4(c.o.CoordType()); }},
    {{14, u"coordStd", R, VT_I4, {}}, [](C& c) { c.I4(c.o.CoordStd()); }},
    {{15, u"addQShape", M, VT_I4, {VT_BSTR, VT_I4}},
     [](C& c) { c.I4(c.WithShapes([&] { return QShapeAdd(c.o.m_QShape, c.S(0), c.L(1)); })); }},
    {{16, u"LoadKvtMgrEx", M, VT_I4, {VT_BSTR, VT_BSTR, VT_I4}},
     [](C& c) { c.I4(c.o.LoadKvtMgrEx(c.S(0), c.S(1))); }},
    {{17, u"printPDF", M, VT_I4, {VT_BSTR, VT_R8, VT_I4, VT_R8, VT_R8, VT_I4, VT_I4, VT_BSTR}},
     [](C& c) { c.I4(AutoExPrintPdf(c)); }},
    {{18, u"inqQShape", M, VT_BSTR, {VT_R8, VT_R8, VT_I4}},
     [](C& c) { c.Text(c.WithShapeView([&] { return QShapeInquire(c.o.m_QShape, c.D(0), c.D(1)); })); }},
    {{19, u"removeQShape", M, VT_I4, {VT_I8}},
     [](C& c) { c.I4(c.WithShapes([&] { return QShapeRemove(c.o.m_QShape, c.H(0)); })); }},
    {{20, u"TempFolder", P, VT_BSTR, {}}, [](C& c) { c.TextField(c.o.m_strTempFolder); }},
    {{21, u"getAttrTip", M, VT_BSTR, {VT_R8, VT_R8, VT_R8, VT_I4}}, AutoExAttrTip},
    {{22, u"getAttrInqStr", M, VT_BSTR, {VT_I4, VT_R8, VT_R8, VT_I4, VT_I4}}, AutoExAttrInq},
    {{23, u"getRelFile", M, VT_BSTR, {VT_I4, VT_I4, VT_I4, VT_I4, VT_I4}}, AutoExRelFile},
    {{24, u"MakeButtonImage", M, VT_I4, {VT_I8, VT_BSTR, VT_I4, VT_I4, VT_BSTR, VT_I4, VT_I4}},
     [](C& c) { c.I4(static_cast<int>(c.o.MakeButtonImage(c.H(0), c.S(1), c.L(2), c.L(3), c.S(4), c.L(5), c.L(6)))); }},
    {{25, u"MakeQShapePatButtonImage", M, VT_I4, {VT_I8, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4}},
     [](C& c) { c.I4(static_cast<int>(c.o.MakeQShapePatButtonImage(c.H(0), c.L(1), c.L(2), c.L(3), c.L(4)))); }},
    {{26, u"getNumOfQShapePat", M, VT_I4, {VT_I4}},
     [](C& c) { c.I4(c.WithShapes([&] { return QShapeNumPat(c.o.m_QShape); })); }},
    {{27, u"getDispModeList", M, VT_BSTR, {VT_I4}}, [](C& c) { c.Text(c.o.GetDispModeList()); }},
    {{28, u"setDispModeByName", M, VT_I4, {VT_BSTR, VT_I4}}, [](C& c) { c.I4(c.o.SetDispModeByName(c.S(0))); }},
    {{29, u"dispModeLong", P, VT_I4, {VT_I4}},
     [](C& c) { c.put ? c.o.SetDispModeLong(c.L(0), c.Value().lVal) : c.I4(c.o.GetDispModeLong(c.L(0))); }},
    {{30, u"dispModeDouble", P, VT_R8, {VT_I4}},
     [](C& c) { c.put ? c.o.SetDispModeDouble(c.L(0), c.Value().dblVal) : c.R8(c.o.GetDispModeDouble(c.L(0))); }},
    {{31, u"layerDispModeLong", P, VT_I4, {VT_BSTR, VT_I4, VT_BOOL, VT_I4}},
     [](C& c) {
       if (c.put) c.o.SetLayerDispModeLong(c.S(0), c.L(1), c.B(2), c.L(3), c.Value().lVal);
       else c.I4(c.o.GetLayerDispModeLong(c.S(0), c.L(1), c.B(2), c.L(3)));
     }},
    {{32, u"layerDispModeStr", P, VT_BSTR, {VT_BSTR, VT_I4, VT_BOOL, VT_I4}},
     [](C& c) {
       if (c.put) c.o.SetLayerDispModeStr(c.S(0), c.L(1), c.B(2), c.L(3), c.Value().bstrVal);
       else c.Text(c.o.GetLayerDispModeStr(c.S(0), c.L(1), c.B(2), c.L(3)));
     }},
    {{33, u"layerDispRenderName", P, VT_BSTR, {VT_BSTR, VT_I4}},
     [](C& c) {
       if (c.put) c.o.SetLayerDispRenderName(c.S(0), c.L(1), c.Value().bstrVal);
       else c.Text(c.o.GetLayerDispRenderName(c.S(0), c.L(1)));
     }},
    {{34, u"layerFieldFlag", P, VT_I4, {VT_BSTR, VT_I4, VT_BSTR, VT_I4}},
     [](C& c) {
       if (c.put) c.o.SetLayerFieldFlag(c.S(0), c.L(1), c.S(2), c.L(3), c.Value().lVal);
       else c.I4(c.o.GetLayerFieldFlag(c.S(0), c.L(1), c.S(2), c.L(3)));
     }},
    {{35, u"layerDispFlag", P, VT_I4, {VT_BSTR}},
     [](C& c) { c.put ? c.o.SetLayerDispFlag(c.S(0), c.Value().lVal) : c.I4(c.o.GetLayerDispFlag(c.S(0))); }},
    {{36, u"wvecSlotDispFlag", P, VT_I4, {VT_I4}},
     [](C& c) { c.put ? c.o.SetWvecSlotDispFlag(c.L(0), c.Value().lVal) : c.I4(c.o.GetWvecSlotDispFlag(c.L(0))); }},
    {{37, u"waiLevelDispFlag", P, VT_I4, {VT_I4}},
     [](C& c) { c.put ? c.o.SetWaiLevelDispFlag(c.L(0), c.Value().lVal) : c.I4(c.o.GetWaiLevelDispFlag(c.L(0))); }},
    {{38, u"searchLayerItem", M, VT_I4, {VT_BSTR, VT_I4, VT_BSTR, VT_I4, VT_I4, VT_BSTR}},
     [](C& c) {
       const std::u16string title = c.S(0), value = c.S(5);
       c.I4(c.o.SearchLayerItem(c.IsNull(0) ? nullptr : &title, c.L(1), c.S(2), c.L(3), c.L(4),
                                c.IsNull(5) ? nullptr : &value));
     }},
    {{39, u"getNumOfResultLayerItem", M, VT_I4, {}},
     [](C& c) { c.I4(static_cast<int>(c.o.m_SearchResults.size())); }},
    {{40, u"resultLayerItem", R, VT_BSTR, {VT_I4, VT_I4}},
     [](C& c) { c.Text(c.o.FormatItemText(c.o.m_SearchResults, c.L(0), c.L(1))); }},
    {{41, u"getWaiLevelList", M, VT_BSTR, {VT_I4}}, [](C& c) { c.Text(c.o.GetWaiLevelList()); }},
    {{42, u"getWecSlotList", M, VT_BSTR, {VT_I4}}, [](C& c) { c.Text(c.o.GetWecSlotList()); }},
    {{43, u"GetresultLayerItemFieldName", M, VT_BSTR, {VT_I4, VT_I4, VT_I4}},
     [](C& c) { c.Text(c.o.FormatItemFieldNames(c.o.m_SearchResults, c.L(0), c.L(1))); }},
    {{44, u"GetresultLayerItemData", M, VT_BSTR, {VT_I4, VT_I4, VT_I4}},
     [](C& c) { c.Text(c.o.FormatItemData(c.o.m_SearchResults, c.L(0), c.L(1), c.L(2))); }},
    {{45, u"getQShapeRenderHash", M, VT_BSTR, {VT_I4}}, [](C& c) { c.Text(QShapeRenderHash(c.o.m_QShape)); }},
    {{46, u"getQShapeData", M, VT_I4, {VT_I8, VT_I4}},
     [](C& c) { c.I4(static_cast<int>(c.WithShapes([&] { return QShapeGetData(c.o.m_QShape, c.H(0)); }))); }},
    {{47, u"addQShapeFile", M, VT_I4, {VT_BSTR, VT_I4}},
     [](C& c) { c.I4(c.WithShapes([&] { return QShapeAddFile(c.o.m_QShape, c.S(0), c.L(1)); })); }},
    {{48, u"getScalebarImage", M, VT_I4, {VT_I8, VT_R8, VT_I4, VT_I4, VT_I4}},
     [](C& c) { c.I4(static_cast<int>(c.o.GetScalebarImage(c.H(0), c.D(1), c.L(2), c.L(3)))); }},
    {{49, u"getIndexmapImage", M, VT_I4, {VT_I8, VT_I4, VT_I4, VT_I4}},
     [](C& c) { c.I4(static_cast<int>(c.o.GetIndexmapImage(c.H(0), c.L(1), c.L(2)))); }},
    {{50, u"getScalebarImage2", M, VT_I4, {VT_BSTR, VT_R8, VT_I4, VT_I4, VT_I4}},
     [](C& c) { c.I4(c.o.GetScalebarImage2(c.S(0), c.D(1), c.L(2), c.L(3))); }},
    {{51, u"arrayPosReset", M, VT_VOID, {}}, [](C& c) { c.o.m_ArrayPos.clear(); }},
    {{52, u"arrayPosAdd", M, VT_VOID, {VT_R8, VT_R8}}, [](C& c) { c.o.m_ArrayPos.push_back(_FPOINT(c.D(0), c.D(1))); }},
    {{53, u"findLayerItemByArea", M, VT_I4, {VT_BSTR, VT_I4, VT_I4}},
     [](C& c) {
       const std::u16string title = c.S(0);
       c.I4(c.o.FindLayerItemByArea(c.IsNull(0) ? nullptr : &title, c.L(1), c.L(2)));
     }},
    {{54, u"GetfindLayerItem", M, VT_BSTR, {VT_I4, VT_I4}},
     [](C& c) { c.Text(c.o.FormatItemText(c.o.m_FindResults, c.L(0), c.L(1))); }},
    {{55, u"GetfindLayerItemFieldName", M, VT_BSTR, {VT_I4, VT_I4, VT_I4}},
     [](C& c) { c.Text(c.o.FormatItemFieldNames(c.o.m_FindResults, c.L(0), c.L(1))); }},
    {{56, u"GetfindLayerItemData", M, VT_BSTR, {VT_I4, VT_I4, VT_I4}},
     [](C& c) { c.Text(c.o.FormatItemData(c.o.m_FindResults, c.L(0), c.L(1), c.L(2))); }},
    {{57, u"findLayerItemByCircle", M, VT_I4, {VT_BSTR, VT_I4, VT_I4}},
     [](C& c) {
       const std::u16string title = c.S(0);
       c.I4(c.o.FindLayerItemByCircle(c.IsNull(0) ? nullptr : &title, c.L(1), c.L(2)));
     }},
    {{58, u"setAreaScan", M, VT_I4, {VT_I4}}, [](C& c) { c.I4(c.o.SetAreaScan(c.L(0))); }},
    {{59, u"markSearchItem", M, VT_I4, {VT_I4}}, [](C& c) { c.I4(c.o.MarkItems(c.o.m_SearchResults)); }},
    {{60, u"markFindItem", M, VT_I4, {VT_I4}}, [](C& c) { c.I4(c.o.MarkItems(c.o.m_FindResults)); }},
    {{61, u"markClear", M, VT_I4, {}}, [](C& c) { c.o.m_FlagMarks.clear(), c.I4(0); }},
    {{62, u"qshapeCom", M, VT_I4, {VT_I4, VT_I8, VT_I4}},
     [](C& c) { c.I4(c.WithShapes([&] { return QShapeCom(c.o.m_QShape, c.L(0), c.H(1)); })); }},
    {{63, u"getLayerList", M, VT_BSTR, {VT_I4}}, [](C& c) { c.Text(c.o.GetLayerList(c.L(0))); }},
    {{64, u"getLayerFieldList", M, VT_BSTR, {VT_BSTR, VT_I4, VT_I4}},
     [](C& c) { c.Text(c.o.GetLayerFieldList(c.S(0), c.L(1), c.L(2))); }},
    {{65, u"qshapeLock", M, VT_I4, {VT_I8, VT_I4, VT_I4}},
     [](C& c) { c.I4(QShapeLock(c.o.m_QShape, c.H(0), c.L(1))); }},
    {{66, u"getIndexmapRect", M, VT_BSTR, {VT_I4, VT_I4, VT_I4}},
     [](C& c) { c.Text(c.o.GetIndexmapRect(c.L(0), c.L(1))); }},
    {{67, u"inqQShapeXml", M, VT_I4, {VT_I8, VT_R8, VT_R8, VT_I4}},
     [](C& c) {
       c.I4(static_cast<int>(
           c.WithShapeView([&] { return QShapeInquireXml(c.o.m_QShape, c.H(0), c.D(1), c.D(2)); })));
     }},
    {{68, u"ResoMeterX", R, VT_R8, {}}, [](C& c) { c.R8(c.o.ResoMeter(true)); }},
    {{69, u"ResoMeterY", R, VT_R8, {}}, [](C& c) { c.R8(c.o.ResoMeter(false)); }},
    {{70, u"getBkMgrList", M, VT_BSTR, {VT_I4}}, [](C& c) { c.Text(c.o.GetBkMgrList()); }},
    {{71, u"bkMgrDispFlag", P, VT_I4, {VT_BSTR}},
     [](C& c) { c.put ? c.o.SetBkMgrDispFlag(c.S(0), c.Value().lVal) : c.I4(c.o.GetBkMgrDispFlag(c.S(0))); }},
    {{72, u"getNumOfFindLayerItem", M, VT_I4, {}}, [](C& c) { c.I4(static_cast<int>(c.o.m_FindResults.size())); }},
    {{73, u"getBookMarkList", M, VT_BSTR, {VT_I4}}, [](C& c) { c.Text(c.o.GetBookMarkList()); }},
    {{74, u"gotoBookMark", M, VT_BOOL, {VT_I4, VT_I4}}, [](C& c) { c.Bool(c.o.GotoBookMark(c.L(0))); }},
    {{75, u"logPrint", M, VT_VOID, {VT_BSTR}}, [](C& c) { c.o.ObjectLog(0, c.S(0)); }},
    {{76, u"addQShapeLocal", M, VT_I4, {VT_BSTR, VT_I4}}, [](C& c) { c.I4(QShapeAddLocal(c.o.m_QShape, c.S(0))); }},
    {{77, u"removeQShapeLocal", M, VT_VOID, {VT_I4}}, [](C& c) { QShapeRemoveLocal(c.o.m_QShape); }},
    {{78, u"MakeButtonImage2", M, VT_I4,
      {VT_I8, VT_BSTR, VT_I4, VT_I4, VT_BSTR, VT_I4, VT_BOOL, VT_BOOL, VT_BOOL, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4,
       VT_I4}},
     [](C& c) {
       ButtonShaderSettings s;
       s.shadeType = c.L(5), s.granularity = c.B(6), s.highlight = c.B(7), s.coloring = c.B(8), s.effect = c.L(9);
       s.colour1 = c.L(10), s.colour2 = c.L(11), s.key = c.L(12);
       c.I4(static_cast<int>(c.o.MakeButtonImage2(c.H(0), c.S(1), c.L(2), c.L(3), c.S(4), s, c.L(13))));
     }},
    {{79, u"KeyStr", P, VT_BSTR, {VT_BSTR}},
     [](C& c) { c.put ? c.o.PutKeyStr(c.S(0), c.Value().bstrVal) : c.Text(c.o.GetKeyStr(c.S(0))); }},
    {{80, u"setQShapeNew", M, VT_BOOL, {VT_I4}},
     [](C& c) { c.Bool(c.WithShapes([&] { return QShapeSetNew(c.o.m_QShape); }, MgrUse::kChange)); }},
    {{81, u"getAttrInqStrEx", M, VT_BSTR, {VT_I4, VT_R8, VT_R8, VT_I4, VT_I4, VT_I4}}, AutoExAttrInq},
    {{82, u"getLayerIndex", M, VT_I4, {VT_BSTR}},
     [](C& c) {
       AutoExLock lock = c.o.LockMgr();
       c.I4(InqLayerIndex(c.o.GetCurrentMgr(), c.S(0)));
     }},
    {{83, u"CanNetRoute", M, VT_BOOL, {VT_I4}}, [](C& c) { c.Bool(c.o.PrepareNetRoute()); }},
    {{84, u"clearNetRoute", M, VT_VOID, {VT_I4}}, [](C& c) { c.o.ClearNetRoute(); }},
    {{85, u"checkNetRoutePos", M, VT_BOOL, {VT_R8, VT_R8, VT_I4}},
     [](C& c) { c.Bool(c.o.CheckNetRoutePos(c.D(0), c.D(1))); }},
    {{86, u"searchNetRoute", M, VT_I4, {VT_R8, VT_R8, VT_R8, VT_R8, VT_I4}},
     [](C& c) { c.I4(c.o.SearchNetRoute(c.D(0), c.D(1), c.D(2), c.D(3), nullptr)); }},
    {{87, u"searchNetRouteEx", M, VT_I4, {VT_R8, VT_R8, VT_R8, VT_R8, VT_VARIANT, VT_I4}},
     [](C& c) {
       double length = 0;
       c.I4(c.o.SearchNetRoute(c.D(0), c.D(1), c.D(2), c.D(3), &length));
       c.OutR8(4, length);
     }},
    {{88, u"markAdd", M, VT_I4, {VT_I4, VT_R8, VT_R8, VT_I4}},
     [](C& c) { c.I4(c.o.MarkAdd(c.L(0), c.D(1), c.D(2))); }},
    {{89, u"markPos", M, VT_I4, {VT_I4, VT_VARIANT, VT_VARIANT}},
     [](C& c) {
       double x = 0, y = 0;
       const int found = c.o.MarkPos(c.L(0), &x, &y);
       if (found >= 0) c.OutR8(1, x), c.OutR8(2, y);
       c.I4(found);
     }},
    {{90, u"tspNet", M, VT_BSTR, {VT_R8, VT_R8, VT_I4}}, [](C& c) { c.Text(c.o.TspNet(c.D(0), c.D(1))); }},
    {{91, u"getInfo", M, VT_BSTR, {VT_I4, VT_I4}},
     [](C& c) {
       AutoExLock lock = c.o.LockMgr();
       c.Text(InqInfo(c.o.GetCurrentMgr(), c.L(0), c.L(1)));
     }},
    {{92, u"DbLinkRefresh", M, VT_I4, {VT_BSTR, VT_I4}},
     [](C& c) {
       AutoExLock lock = c.o.LockMgr(MgrUse::kChange);
       std::u16string reason;
       const int refreshed = DbLinkRefresh(c.o.GetCurrentMgr(), c.S(0), &reason);
       if (!refreshed && !reason.empty())
         c.o.ObjectLog(1, u"DbLinkRefresh: table " + c.S(0) + u" could not refresh (" + reason + u")");
       c.I4(refreshed);
     }},
    {{93, u"DbLinkRefreshEx", M, VT_I4, {VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR, VT_I4}},
     [](C& c) {
       AutoExLock lock = c.o.LockMgr(MgrUse::kChange);
       c.I4(DbLinkRefreshEx(c.o.GetCurrentMgr(), c.S(0), c.S(1), c.S(2), c.S(3), c.S(4)));
     }},
    {{94, u"ResetMarker", M, VT_VOID, {VT_I4}}, [](C& c) { c.o.m_Markers.clear(); }},
    {{95, u"AddMarker", M, VT_VOID, {VT_R8, VT_R8, VT_I4, VT_I4}},
     [](C& c) { c.o.AddMarker(c.D(0), c.D(1), c.L(2)); }},
    {{96, u"SetMarkerRenderName", M, VT_VOID, {VT_BSTR}}, [](C& c) { c.o.m_strMarkerRenderName = c.S(0); }},
    {{97, u"SetMarkers", M, VT_I4, {VT_BSTR, VT_I4}}, [](C& c) { c.I4(c.o.SetMarkers(c.S(0))); }},
    {{98, u"ColorMode", P, VT_I4, {}}, [](C& c) { c.Int(c.o.m_nColorMode); }},
    {{99, u"getDbData", M, VT_BSTR, {VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR, VT_I4}},
     [](C& c) {
       AutoExLock lock = c.o.LockMgr();
       c.Text(GetDbData(c.o.GetCurrentMgr(), c.S(0), c.S(1), c.S(2), c.S(3), c.L(4)));
     }},
    {{100, u"GetAllArea", M, VT_I4, {VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_I4}},
     [](C& c) {
       double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
       const int epsg = c.o.GetAllArea(&x1, &y1, &x2, &y2, c.L(4));
       if (c.o.GetCurrentMgr()) c.OutR8(0, x1), c.OutR8(1, y1), c.OutR8(2, x2), c.OutR8(3, y2);
       c.I4(epsg);
     }},
    {{101, u"DoKernelDensityInterpo", M, VT_I4, {VT_BSTR, VT_BSTR, VT_I4, VT_I4, VT_R8, VT_I4, VT_I4, VT_I4, VT_I4}},
     [](C& c) { c.I4(c.o.DoKernelDensityInterpo(c.S(0), c.S(1), c.L(2), c.L(3), c.D(4), c.L(5), c.L(6), c.L(7))); }},
    {{102, u"ClearAuxImage", M, VT_VOID, {}}, [](C& c) { c.o.m_pAuxImage.reset(); }},
    {{103, u"SehiCalc", M, VT_I4, {VT_I4}}, [](C& c) { c.I4(c.o.SehiCalc()); }},
    {{104, u"setDbData", M, VT_I4, {VT_BSTR, VT_BSTR, VT_BSTR, VT_I4, VT_I4}},
     [](C& c) {
       AutoExLock lock = c.o.LockMgr(MgrUse::kChange);
       c.I4(SetDbData(c.o.GetCurrentMgr(), c.S(0), c.S(1), c.S(2), c.L(3)));
     }},
    {{105, u"SaveFile", M, VT_I4, {VT_BSTR, VT_I4}}, [](C& c) { c.I4(c.o.SaveFile(c.S(0))); }},
    {{106, u"SehiCalcPost", M, VT_BSTR, {VT_I4}}, [](C& c) { c.Text(c.o.SehiCalcPost()); }},
    {{107, u"GetCoordKei", M, VT_I4, {}}, [](C& c) { c.I4(c.o.GetCoordKei()); }},
    {{108, u"arrayPosGetStr", M, VT_BSTR, {VT_I4}}, [](C& c) { c.Text(c.o.ArrayPosGetStr(c.L(0))); }},
    {{109, u"clearFindLayerItem", M, VT_VOID, {}}, [](C& c) { c.o.m_FindResults.clear(); }},
};
constexpr size_t kAutoExCount = sizeof kAutoExEntries / sizeof kAutoExEntries[0];
static_assert(kAutoExCount == 109);

// Every member has its handler, at the place of its dispatch ID.
constexpr bool EveryMemberHandled() {
  for (size_t i = 0; i < kAutoExCount; ++i)
    if (!kAutoExEntries[i].handler || kAutoExEntries[i].member.id != static_cast<int>(i + 1)) return false;
  return true;
}
static_assert(EveryMemberHandled());

const std::vector<DispMember>& AutoExMembers() {
  static const std::vector<DispMember> members = [] {
    std::vector<DispMember> out;
    for (const AutoExEntry& e : kAutoExEntries) out.push_back(e.member);
    return out;
  }();
  return members;
}

}  // namespace

const DispTable& KvtSvAutoExTable() {
  static const DispTable table{u"IKvtSvAutoEx", AutoExMembers().data(), AutoExMembers().size()};
  return table;
}

HRESULT CKvtSvAutoEx::CallMember(const DispMember& member, bool put, std::vector<VARIANT>& args, VARIANT* result) {
  AutoExCall call{*this, put, args, result};
  const size_t at = static_cast<size_t>(member.id - 1);
  try {
    if (at < kAutoExCount) {
      kAutoExEntries[at].handler(call);
      return S_OK;
    }
  } catch (const std::bad_alloc&) {
    ObjectLog(0, std::u16string(member.name) + u": out of memory");
    VariantClear(result);
  }
  AutoExFailureValue(member, result);
  return S_OK;
}
