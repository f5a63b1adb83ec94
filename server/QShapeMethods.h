// The quick-shape members of "KvtSv1.AutoEx" as functions over what the
// object holds (QShapeHolder): adding sets that pages send as XML text or
// name as files, removing, reordering, reserving and exporting elements, the
// object's local set, the quick-shape render parameters with their digest,
// and the inquiry of the element under a clicked map position. The object
// binds each member to one function.
//
// Page texts are outside input: a text with a DOCTYPE is refused; a text over
// 16 MiB, nesting deeper than 16 or holding more than 100,000 elements is
// refused before it is read into a set; values that are no numbers leave
// their element dead.
//
// Locks: a cached set (one with a cache entry) is read under its entry's
// UseLock held shared (renders, inquiries) and changed under it held
// exclusively (the file save included); the order is the project's entry
// lock, then the set's UseLock, then the item list. A stand-alone set and the
// local set belong to their object and take no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "geom/HxAffine.h"
#include "util/HxRecords.h"

class KvtMgr;
class KvtQShape;
class MgrCacheServ;
class QSCache;
class QShapeElm;
class RenderParams;

// Caps on page texts.
inline constexpr size_t kQShapeMaxTextBytes = 16u << 20;
inline constexpr int kQShapeMaxDepth = 16;
inline constexpr int kQShapeMaxElements = 100000;

struct QShapeHolder {
  // The held set: a cached one (cache, path and serial name its entry) or a
  // stand-alone one the object owns (`own`). Null: no set held.
  KvtQShape* set = nullptr;
  std::unique_ptr<KvtQShape> own;
  MgrCacheServ* cache = nullptr;
  std::u16string cachedPath;
  uint32_t serial = 0;
  // The object's local set, drawn with the process-wide local render parameters.
  std::unique_ptr<KvtQShape> local;
  // The digest text of the quick-shape render parameters (empty before the first).
  std::u16string renderHash;
  // The held project (may be null) and the display-mode switch that a text
  // read sets to 1 (may be null).
  KvtMgr* project = nullptr;
  uint8_t* quickShapeSwitch = nullptr;
  // The current view, for the inquiry: map to device, the output rectangle
  // in device pixels and the scale denominator (0: none).
  HxAffine affine;
  _FRECT rcOut{};
  double scaleDenomi = 0;
  // The page host's handle rule: writes the bytes to a handle the host opened
  // for this page and answers the count written; 0 for any other handle
  // (nothing written). Null: every handle is refused.
  std::function<int64_t(int64_t handle, const void* bytes, size_t count)> writeHandle;
  // The object's log: a line and its level (written when the level is at
  // most the debug level). Null: nothing is logged.
  std::function<void(int level, const std::u16string& text)> log;
};

// The cache entry of the held set for this session, null for a stand-alone set.
QSCache* QShapeEntry(QShapeHolder& h);

// A page text read into a new set (nullptr when refused or empty); `bytes`
// gets the text's byte length (units times 2).
std::unique_ptr<KvtQShape> QShapeReadText(const std::u16string& text, int* bytes = nullptr);

// addQShape: the number of elements added or replaced; merge mode (flags >> 1) & 3;
// bit 0 takes pattern RenderIDs of type 81 as 0-based pattern indexes.
int QShapeAdd(QShapeHolder& h, const std::u16string& text, int flags);
// addQShapeFile: an "http:" or "https:" address, or a local path inside the
// project's folder tree or a mapped data folder; anything else 0.
int QShapeAddFile(QShapeHolder& h, const std::u16string& path, int flags);
// removeQShape: the former position of the removed element, 0 when none; the
// item lock of the uID is dropped in any case.
int QShapeRemove(QShapeHolder& h, int64_t uid);
// qshapeCom: 1 moves the element to the end, 2 to the start; the former position, 0 when none.
int QShapeCom(QShapeHolder& h, int command, int64_t uid);
// qshapeLock: proc 0 query, 1 lock (1, or -1 when held), 2 unlock; 0 for a stand-alone set.
int QShapeLock(QShapeHolder& h, int64_t uid, int proc);
// getQShapeData: the bytes of the set's document written to the handle.
int64_t QShapeGetData(QShapeHolder& h, int64_t handle);
// getNumOfQShapePat: the point patterns of the set's render parameters.
int QShapeNumPat(QShapeHolder& h);
// getQShapeRenderHash.
std::u16string QShapeRenderHash(const QShapeHolder& h);
// The stand-alone set an object makes for itself (title "クイックシェイプ").
void QShapeNewStandAlone(QShapeHolder& h);
// Finds or adds the quick-shape render parameters in the held project and
// renews the digest; nothing without a project or a set.
void QShapeSetupRender(QShapeHolder& h);
// setQShapeNew: gives the held set back, makes a stand-alone one, sets up the render parameters.
int QShapeSetNew(QShapeHolder& h);
// addQShapeLocal (merge mode 3) and removeQShapeLocal.
int QShapeAddLocal(QShapeHolder& h, const std::u16string& text);
void QShapeRemoveLocal(QShapeHolder& h);
// The process-wide render parameters of local sets ("QShapeLocal.kvp" beside
// the module, else the built-in table); loaded once.
RenderParams* QShapeLocalRenderParams();
// The render parameters named "QShape" / "QShapeLocal": the file beside the
// module when it reads, else the built-in table. A new object.
std::unique_ptr<RenderParams> QShapeLoadRenderParams(const char16_t* name);
// 40 upper-case hexadecimal digits of the SHA-1 of the table's binary form.
std::u16string QShapeRenderDigest(RenderParams& params);

// ---- inquiry ---------------------------------------------------------------------------------
// The 1-based position of the element hit within n pixels of p (-1 none, 0
// for a null or empty set); the hit point to `hit` when given.
int QShapeHitTest(const QShapeHolder& h, KvtQShape* set, const _FPOINT& p, double n, _FPOINT* hit);
// The element's rectangle in map units; `rect` stays when the element is not valid.
void QShapeElmRect(const QShapeHolder& h, KvtQShape* set, int k, _FRECT& rect);
// inqQShape: the element line and its "%.8f" rectangle, empty when nothing is hit.
std::u16string QShapeInquire(QShapeHolder& h, double x, double y);
// inqQShapeXml: the bytes of the element's document written to the handle, 0 when nothing is hit.
int64_t QShapeInquireXml(QShapeHolder& h, int64_t handle, double x, double y);
// The tolerance of inqQShape: ten millimetres at 96 pixels per inch.
inline constexpr double kQShapeInquirePixels = 960 / 25.4;
