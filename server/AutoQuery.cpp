// CKvtSvAuto looking into its project without drawing: layer titles, the
// fields and values of layer tables, the elements under a point of a picture
// of the object's view, and the image files that field values name.
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "platform/asp/AspObjects.h"
#include "platform/com/OleCoerce.h"
#include "project/KvtMgr.h"
#include "server/AttrAnswers.h"
#include "server/AutoEncode.h"
#include "server/AutoResults.h"
#include "server/CKvtSvAuto.h"
#include "server/ServerProjects.h"
#include "util/HxFileSearch.h"
#include "util/HxFileOps.h"
#include "util/HxPath.h"
#include "util/HxTokenizer.h"
#include "util/HxWideText.h"

namespace {

// Counted in UTF-16 units with the closing zero, so GetFieldValue gives at most 8191 units of a
// longer text.
constexpr int kFieldTextSize = 8192;
constexpr int kRelationTextSize = 10000;
constexpr int kLinkDepth = 10;

// The extensions of the image files a field value may name.
const char16_t* const kImageExtensions[] = {u".nai", u".bmp", u".pcx", u".gif", u".tif", u".jpg", u".jpeg",
                                            u".tga", u".crf", u".bit", u".img", u".srf", u".pln", u".png"};

// The extension is compared with its leading dot and without regard to case: ".JPG" matches, while
// "jpg" and an empty extension do not.
bool IsImageExtension(const std::u16string& extension) {
  for (const char16_t* known : kImageExtensions)
    if (HxEqualsNoCase(extension, known)) return true;
  return false;
}

// The field's text of a record, cut to `capacity` - 1 units; empty on failure.
std::u16string ReadText(KvtDb& table, int field, int record, int capacity, bool display) {
  // Both table calls get the full capacity. A failed call and an empty field both come back as an
  // empty text, so callers cannot tell them apart.
  std::vector<char16_t> buffer(static_cast<size_t>(capacity), u'\0');
  const int ok = display ? table.GetDispText(field, record, buffer.data(), capacity, 1)
                         : table.GetText(field, record, buffer.data(), capacity, 1);
  if (!ok) return {};
  // The string is built up to the first zero unit, so the last unit is forced to zero to keep that
  // scan inside the buffer.
  buffer.back() = u'\0';
  return std::u16string(buffer.data());
}

}  // namespace

// An index outside 0 to count - 1 means the current layer, not an error: with three layers, both
// -1 and 3 give m_nCurrentLayer. This differs from the point search, where GetLayerAt(-1) is the
// base layer. Callers test the result for null.
KvtLayer* CKvtSvAuto::GetLayerByIndex(KvtMgr* project, int index) const {
  if (!project) return nullptr;
  if (index < 0 || index >= project->GetLayerCount()) index = m_nCurrentLayer;
  return project->GetLayer(index, 1);
}

// Called with the project already held by the caller's ServerProjectUse; the table belongs to the
// layer and is used within that hold.
KvtDb* CKvtSvAuto::GetLayerDb(KvtMgr* project, int index, int kind) const {
  KvtLayer* layer = GetLayerByIndex(project, index);
  return layer ? layer->GetDb(kind) : nullptr;
}

// Linear about the view centre, with y turned over because pixels count downward. With cx 1000, dx
// 2000 and width 800, px 0 gives 0, px 400 gives 1000 and px 800 gives 2000; py 0 gives the upper
// edge, cy + dy / 2.
_FPOINT CKvtSvAuto::PixelToMap(double px, double py) const {
  return _FPOINT(cx + (px / width - 0.5) * dx, cy - (py / height - 0.5) * dy);
}

std::u16string CKvtSvAuto::GetLayerTitle(int index) {
  KvtMgr* project = GetCurrentMgr();
  if (!project) return {};
  // The hold needs the project, so it follows GetCurrentMgr, which loads it on first use. It lasts
  // until the title has been copied into the result.
  ServerProjectUse use(project);
  KvtLayer* layer = GetLayerByIndex(project, index);
  return layer ? layer->GetTitle() : std::u16string();
}

int CKvtSvAuto::GetNumOfField(int index, int kind) {
  KvtMgr* project = GetCurrentMgr();
  if (!project) return 0;
  ServerProjectUse use(project);
  KvtDb* table = GetLayerDb(project, index, kind);
  return table ? table->GetFieldCount() : 0;
}

std::u16string CKvtSvAuto::GetFieldName(int index, int kind, int field) {
  KvtMgr* project = GetCurrentMgr();
  if (!project) return {};
  ServerProjectUse use(project);
  KvtDb* table = GetLayerDb(project, index, kind);
  // The field is looked up before its name is asked for, so an unknown field number ends as an
  // empty text. The name is copied into a string while the project is still held.
  const char16_t* name = table && table->GetField(field) ? table->GetFieldName(field) : nullptr;
  return name ? std::u16string(name) : std::u16string();
}

// -1 stands for a missing project, layer, table or field alike.
int CKvtSvAuto::GetFieldType(int index, int kind, int field) {
  KvtMgr* project = GetCurrentMgr();
  if (!project) return -1;
  ServerProjectUse use(project);
  KvtDb* table = GetLayerDb(project, index, kind);
  if (!table || !table->GetField(field)) return -1;
  return table->GetFieldType(field, 0, kLinkDepth);
}

// `display` chooses between the table's display text and its plain text; members 59 and 57 differ
// in this flag alone. The record number is passed on unchecked, and a read the table refuses gives
// an empty text.
std::u16string CKvtSvAuto::GetFieldValue(int index, int kind, int field, int record, bool display) {
  KvtMgr* project = GetCurrentMgr();
  if (!project) return {};
  ServerProjectUse use(project);
  KvtDb* table = GetLayerDb(project, index, kind);
  return table ? ReadText(*table, field, record, kFieldTextSize, display) : std::u16string();
}

// Whatever cannot be found counts as hidden, so a page that skips hidden fields also skips unknown
// ones.
BOOL CKvtSvAuto::GetFieldHideFlag(int index, int kind, int field, int flag) {
  KvtMgr* project = GetCurrentMgr();
  if (!project) return TRUE;
  ServerProjectUse use(project);
  KvtDb* table = GetLayerDb(project, index, kind);
  const KvtDbField* definition = table ? table->GetField(field) : nullptr;
  // `flag` comes from the page and indexes Hide directly, hence the check against both ends of the
  // array.
  if (!definition || flag < 0 || flag >= static_cast<int>(sizeof definition->Hide)) return TRUE;
  return definition->Hide[flag];
}

// Answers 1 once the text has been handed to the table, and 0 when there is no project or table.
int CKvtSvAuto::SetFieldValue(int index, int kind, int field, int record, const std::u16string& value) {
  KvtMgr* project = GetCurrentMgr();
  if (!project) return 0;
  // The project is shared by every session of the cache entry: the change is
  // made while this session holds it alone.
  ServerProjectUse use(project, MgrUse::kChange);
  KvtDb* table = GetLayerDb(project, index, kind);
  if (!table) return 0;
  table->SetText(field, record, value.c_str(), 0);
  return 1;
}

// The title must match exactly, case included. Of several layers with one title the lowest index
// wins; -1 means none.
int CKvtSvAuto::SearchLayer(const std::u16string& title) {
  return FirstLayerIndex([&title](const KvtLayer& layer) { return layer.GetTitle() == title; });
}

// The test runs while the project is held and should do no more than look at the layer. -1 covers
// both a missing project and no match.
int CKvtSvAuto::FirstLayerIndex(const std::function<bool(const KvtLayer&)>& test) {
  KvtMgr* project = GetCurrentMgr();
  if (!project) return -1;
  ServerProjectUse use(project);
  const int count = project->GetLayerCount();
  for (int i = 0; i < count; ++i) {
    const KvtLayer* layer = project->GetLayer(i, 1);
    // A null layer is passed over but still takes up its index, so the answer stays valid for
    // GetLayer.
    if (layer && test(*layer)) return i;
  }
  return -1;
}

// ---- elements under a point -------------------------------------------------------------------

bool CKvtSvAuto::IsLayerShown(const KvtLayer& layer) const {
  // The object's own switch wins over the layer's: a positive value shows, 0 hides, and a negative
  // or absent one leaves the decision to the layer's visibility.
  auto it = m_layerDispFlags.find(layer.GetId());
  if (it == m_layerDispFlags.end() || it->second < 0) return layer.IsVisible() != 0;
  return it->second > 0;
}

// Fills m_hits for FindByPos, FindByPosEx and FindPos. False means there is no project; a search
// that ran and met nothing still answers true, so callers look at the hits themselves.
bool CKvtSvAuto::SearchAtPixel(int kind, int x, int y, bool all, bool stopAtPolygon) {
  // Cleared before the project is asked for, so that a search that cannot run leaves no hits of an
  // earlier point behind.
  m_hits.RemoveAll();
  // Must come before the PixelToMap calls: a first load may replace cx, cy, dx and dy with the
  // project's extent, and points computed earlier would belong to another view.
  KvtMgr* project = GetCurrentMgr();
  if (!project) return false;
  ServerProjectUse use(project);
  // Turns millimetres into pixels at 96 per inch, then adds one and rounds: an aperture of 2 gives
  // 7.56, and t becomes 9 pixels.
  const double aperture = project->GetApertureSize() * 96.0 / 25.4;
  const double t = static_cast<double>(std::lround(aperture + 1.0));
  const _FPOINT origin = PixelToMap(0, 0);
  const _FPOINT corner = PixelToMap(t, t);
  // The tolerance is a distance, so the view centre cancels out and the sign of y is dropped. At
  // 2000 map units over 800 pixels, 9 pixels make 22.5 units in x.
  m_hits.Tolerance.Set(std::fabs(corner.x - origin.x), std::fabs(corner.y - origin.y));
  const _FPOINT point = PixelToMap(x, y);
  const KvtLayer* base = project->GetLayerAt(-1);
  const int count = project->GetLayerCount();
  // -1 is the base layer, so it is searched first, ahead of the layers by index.
  for (int i = -1; i < count; ++i) {
    // Without `all` the search covers the base layer and index 0, then ends.
    if (!all && i > 0) break;
    KvtLayer* layer = project->GetLayerAt(i);
    if (!layer) continue;
    // The base layer may turn up again among the indexed layers; skipping it there avoids double
    // hits. At -1 it is searched without asking IsLayerShown, whatever its switch says.
    if (i >= 0 && (layer == base || !IsLayerShown(*layer))) continue;
    layer->SearchAtPoint(point, kind, m_hits, 0, 0.0, nullptr);
    // The first layer that yields a polygon ends the search, so polygons of later layers are not
    // collected.
    if (stopAtPolygon && kind == KIND_POL && m_hits.GetCount() > 0) break;
  }
  // Callers take hit 0 as the answer, so sorting waits until the layers have been searched.
  m_hits.Sort();
  return true;
}

// `iBk` of 0 limits the search to the base layer and index 0; another value takes in the other
// shown layers. m_findItem changes only when something is hit.
BOOL CKvtSvAuto::FindByPos(int kind, int x, int y, int iBk) {
  if (!SearchAtPixel(kind, x, y, iBk != 0, true)) return FALSE;
  _ITEMID hit;
  if (!m_hits.GetHit(0, hit, nullptr, nullptr, nullptr)) return FALSE;
  // Reset first, so that members not copied from the hit return to their defaults.
  m_findItem = _ITEMID();
  m_findItem.Type = hit.Type;
  m_findItem.LayerID = hit.LayerID;
  m_findItem.ID = hit.ID;
  return TRUE;
}

// Copies the hits into m_posResults, which the Ex readers index from 0, so a later FindByPos can
// refill m_hits without disturbing them. Polygon searches do not stop at the first layer here.
int CKvtSvAuto::FindByPosEx(int kind, int x, int y) {
  if (!SearchAtPixel(kind, x, y, true, false)) return 0;
  m_posResults.clear();
  for (int i = 0; i < m_hits.GetCount(); ++i) {
    _ITEMID item;
    item.Type = static_cast<uint8_t>(m_hits[i].Kind);
    item.LayerID = m_hits[i].LayerID;
    item.ID = m_hits[i].ID;
    m_posResults.push_back(item);
  }
  return static_cast<int>(m_posResults.size());
}

// ID 0 means no layer and is answered without loading a project.
int CKvtSvAuto::LayerIndexOfId(int layerId) {
  if (layerId == 0) return -1;
  return FirstLayerIndex([layerId](const KvtLayer& layer) { return layer.GetId() == layerId; });
}

double CKvtSvAuto::FindPos(bool y) const {
  if (m_hits.GetCount() == 0) return 0.0;
  return y ? m_hits[0].Pos.y : m_hits[0].Pos.x;
}

// The result stores a layer ID, which is turned into an index at the time of the call; -1 also
// tells that no layer has that ID now.
int CKvtSvAuto::FindLayerIndexEx(int index) {
  if (index < 0 || index >= static_cast<int>(m_posResults.size())) return -1;
  return LayerIndexOfId(m_posResults[static_cast<size_t>(index)].LayerID);
}

int CKvtSvAuto::FindItemIDEx(int index) const {
  if (index < 0 || index >= static_cast<int>(m_posResults.size())) return -1;
  return m_posResults[static_cast<size_t>(index)].ID;
}

int CKvtSvAuto::FindLayerTypeEx(int index) const {
  if (index < 0 || index >= static_cast<int>(m_posResults.size())) return -1;
  return m_posResults[static_cast<size_t>(index)].Type;
}

// ---- image files named by field values --------------------------------------------------------

BOOL CKvtSvAuto::Relation(int index, int kind, int record, int field, bool write) {
  KvtMgr* project = GetCurrentMgr();
  if (!project) return FALSE;
  ServerProjectUse use(project);
  KvtLayer* layer = GetLayerByIndex(project, index);
  KvtDb* table = layer ? layer->GetDb(kind) : nullptr;
  if (!table) return FALSE;
  std::vector<int> fields;
  // A field qualifies by bit 0 of its own Flags or, failing that, of the field it resolves to.
  auto names = [&table](int f) {
    const KvtDbField* definition = table->GetField(f);
    if (!definition) return false;
    if (definition->Flags & 1) return true;
    _DBFIELD_DATA reference;
    return table->ResolveField(f, &reference, kLinkDepth) > 0 && reference.pField && (reference.pField->Flags & 1);
  };
  // A negative field number tries the table's qualifying fields in order; otherwise the one given
  // must qualify itself.
  if (field < 0) {
    for (int f = 0; f < table->GetFieldCount(); ++f)
      if (names(f)) fields.push_back(f);
  } else if (names(field)) {
    fields.push_back(field);
  }
  // The layer's own manager may differ from the current project, and relative names are looked up
  // from the path of the manager that owns the layer.
  KvtMgr* owner = layer->GetMgr();
  const std::u16string base = owner ? owner->GetPathName() : project->GetPathName();
  for (int f : fields) {
    std::u16string text = ReadText(*table, f, record, kRelationTextSize, false);
    if (text.empty()) continue;
    char16_t* cursor = nullptr;
    // Only the first token counts: "photo.jpg, front" gives "photo.jpg", whereas "my photo.jpg"
    // gives "my", which has no image extension and is skipped.
    const char16_t* token = HxTokenize(text.data(), u" \t,;\r\n[]()=", &cursor);
    if (!token || !*token) continue;
    // Each buffer is longer than the whole text, so no part of the split path can outgrow it.
    std::vector<char16_t> drive(text.size() + 4), folder(text.size() + 4), name(text.size() + 4),
        extension(text.size() + 4);
    HxSplitPath(token, drive.data(), folder.data(), name.data(), extension.data());
    if (!IsImageExtension(extension.data())) continue;
    const std::u16string path = HxSearchFile(token, base.c_str());
    SysPrint(u"Relation: Path " + path);
    if (path.empty() || !HxFileExists(path.c_str())) continue;
    // Only files of the project's folders (or the data folders) are served.
    if (!IsRelatedFileAllowed(path, owner)) continue;
    SysPrint(u"Relation: Path OK " + path);
    // TRUE here means found and allowed; the file has not been opened or decoded yet.
    if (!write) return TRUE;
    // Read as the very file the road checked, beneath the folder that allowed it.
    const HxRoadFile file = OpenRelatedFile(path, owner);
    auto image = std::make_unique<KvtImage>();
    // A file that cannot be opened or decoded is no final answer; the next field gets its turn.
    if (!file || !image->LoadFile(file.WidePath())) continue;
    // Four-bit images are widened to 8 bits for the encoder; if the conversion fails, the image
    // goes on as it is.
    if (image->GetBitCount() == 4) {
      std::unique_ptr<KvtImage> wide(KvtImage::Convert4To8(image.get(), nullptr, nullptr));
      if (wide) image = std::move(wide);
    }
    std::vector<BYTE> bytes;
    // From here a failure ends the call instead of trying another field. m_pResponse is null
    // unless a page is bound through OnStartPage.
    if (!m_pResponse || !AutoEncodeDib(KvtImage::GetDib(image.get()), false, 3, 0, 0, bytes)) return FALSE;
    VARIANT body;
    if (FAILED(VariantFromBytes(bytes.data(), bytes.size(), &body))) return FALSE;
    const HRESULT hr = m_pResponse->BinaryWrite(body);
    // The body is this method's to release, whether or not the write succeeded.
    VariantClear(&body);
    return SUCCEEDED(hr) ? TRUE : FALSE;
  }
  return FALSE;
}

// ---- dispatch ----------------------------------------------------------------------------------

HRESULT CKvtSvAuto::CallQueryMember(const DispMember& m, bool put, std::vector<VARIANT>& a, VARIANT* r,
                                    bool* handled) {
  *handled = true;
  // These read the VARIANT's member without looking at its type, so the arguments must already be
  // present and converted to the member's declared types.
  auto i = [&a](size_t n) { return static_cast<int>(a[n].lVal); };
  auto b = [&a](size_t n) { return a[n].boolVal ? TRUE : FALSE; };
  switch (m.id) {
    case 24: ResultI4(r, FindLayerIndex()); break;
    case 25: ResultI4(r, m_findItem.Type); break;
    case 26: ResultI4(r, m_findItem.ID); break;
    case 37: ResultR8(r, FindPos(false)); break;
    case 38: ResultR8(r, FindPos(true)); break;
    case 53: ResultText(r, GetLayerTitle(i(0))); break;
    case 55: ResultText(r, GetFieldName(i(0), i(1), i(2))); break;
    case 56: ResultI4(r, GetFieldType(i(0), i(1), i(2))); break;
    case 57: ResultText(r, GetFieldValue(i(0), i(1), i(2), i(3), false)); break;
    case 58: ResultI4(r, GetNumOfField(i(0), i(1))); break;
    case 59: ResultText(r, GetFieldValue(i(0), i(1), i(2), i(3), true)); break;
    case 60: ResultBool(r, FindByPos(i(0), i(1), i(2), i(3))); break;
    case 62: ResultBool(r, CanRelation(i(0), i(1), i(2), i(3))); break;
    case 63: ResultBool(r, PutRelation(i(0), i(1), i(2), i(3))); break;
    case 77: ResultBool(r, GetFieldHideFlag(i(0), i(1), i(2), i(3))); break;
    case 83: ResultI4(r, SearchLayer(a[0].bstrVal)); break;
    case 84: ResultI4(r, SearchItem(i(0), i(1), i(2), b(3), a[4].bstrVal, b(5))); break;
    case 88: ResultI4(r, SearchItemEx(i(0), i(1), i(2), b(3), a[4].bstrVal, i(5))); break;
    case 91: ResultI4(r, FindByPosEx(i(0), i(1), i(2))); break;
    // The setters of the search result properties take the value and do nothing.
    case 96: if (!put) ResultText(r, SearchResultName(i(0))); break;
    case 97: if (!put) ResultR8(r, SearchResultPos(i(0), i(1))); break;
    case 98: if (!put) ResultI4(r, SearchResultType(i(0))); break;
    case 99: if (!put) ResultI4(r, SearchResultID(i(0))); break;
    case 100: ResultI4(r, FindLayerIndexEx(i(0))); break;
    case 101: ResultI4(r, FindItemIDEx(i(0))); break;
    case 102: ResultI4(r, FindLayerTypeEx(i(0))); break;
    case 104: ResultI4(r, SetFieldValue(i(0), i(1), i(2), i(3), a[4].bstrVal)); break;
    case 76:
      ResultBool(r, SendMailEx(a[0].bstrVal, a[1].bstrVal, a[2].bstrVal, a[3].bstrVal, a[4].bstrVal, a[5].bstrVal));
      break;
    // The result is left untouched. S_OK is returned here too, so the caller has to look at
    // `handled`.
    default: *handled = false; break;
  }
  return S_OK;
}
