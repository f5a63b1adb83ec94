/*
 * Reads a KML or KMZ document, and the documents it links to, into flat lists of containers,
 * overlays, styles, schemas and links. Open gets the bytes, ReadFromBytes unpacks an archive if
 * there is one, and ReadDocument starts the XML pass. From OnElement on, nested Read methods each
 * consume one element up to its end tag through Pull or Walk, and a stop flag or read error
 * travels up as -1. LoadLink reads a linked document with a child reader that shares the limits,
 * visited names and allowed folders, and Merge then moves the child's results into the parent.
 */
#include "shape/kml/KmlReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>

#include "image/KvtImage.h"
#include "shape/kml/KmlHttpGet.h"
#include "util/HxConf.h"
#include "util/HxFormat.h"
#include "util/HxFileBase.h"
#include "util/HxMemFile.h"
#include "util/HxNumber.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"
#include "util/HxZipExtract.h"
#include "util/net/HxFetchData.h"
#include "platform/fs/FsSafeSave.h"
#include "util/HxRoad.h"

namespace {

std::atomic<int> g_containerIds{0};

constexpr size_t kMaxPlacemarks = 1000000;
// Counted in UTF-16 units, not bytes: 67,108,864 units take 128 MiB. Longer descriptions are cut
// to this length where the cap is applied.
constexpr size_t kMaxDescriptionUnits = size_t{64} << 20;
constexpr uint64_t kMaxDocumentBytes = uint64_t{512} << 20;

bool Is(const std::u16string& a, const char16_t* b) { return HxEqualsNoCase(a, b); }

// "gx:x" gives "x". ReadGroundOverlay uses it so that children match with or without a namespace
// prefix.
std::u16string LocalName(const std::u16string& q) {
  const size_t colon = q.find(u':');
  return colon == std::u16string::npos ? q : q.substr(colon + 1);
}

// Keeps the trailing separator, so a relative name can be appended directly: "a/b.kml" gives "a/".
// A name without a separator gives an empty string.
std::u16string FolderOf(const std::u16string& path) {
  size_t slash = std::u16string::npos;
  for (size_t i = 0; i < path.size(); ++i)
    if (path[i] == u'/' || path[i] == u'\\') slash = i;
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

bool FileExists(const std::u16string& path) {
  const std::string os = HxOsPath(path);
  struct stat st {};
  return !os.empty() && ::stat(os.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A decimal number at the start of the text (blanks before it skipped), as
// strtod reads it in the C locale: "35\t36" gives 35; no number gives 0
// (and *read false when read is given).
double Number(std::u16string_view text, bool* read = nullptr) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n')) ++i;
  char buf[64] = {};
  size_t n = 0;
  // from_chars does not accept a leading plus sign, so one is skipped here.
  if (i < text.size() && text[i] == u'+') ++i;
  while (i < text.size() && n < sizeof buf - 1) {
    const char16_t c = text[i];
    // Only characters that can occur in a decimal number are copied. This also keeps words such as
    // "inf" and "nan", which from_chars would accept, out of the coordinates.
    if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'e' || c == u'E' || c == u'+')) break;
    buf[n++] = static_cast<char>(c);
    ++i;
  }
  double v = 0;
  const auto r = std::from_chars(buf, buf + n, v);
  if (read) *read = n > 0 && r.ec == std::errc();
  return r.ec == std::errc() ? v : 0.0;
}

int IntOf(std::u16string_view text) {
  const double v = Number(text);
  // Written so that NaN fails as well. Converting a double outside the int range is undefined, so
  // such values give 0; others are cut toward zero, 12.9 to 12.
  if (!(v >= INT_MIN && v <= INT_MAX)) return 0;
  return static_cast<int>(v);
}

// Returns views into the text, which must outlive them. Empty pieces are dropped, so a run of
// separators counts as one. The loop runs one step past the end to store the last piece.
std::vector<std::u16string_view> Split(std::u16string_view text, std::u16string_view separators) {
  std::vector<std::u16string_view> out;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || separators.find(text[i]) != std::u16string_view::npos) {
      if (i > start) out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// False for a box without width or height and for one with NaN in it, so a default or half-read
// region does not count as a region.
bool Positive(const _FRECT& r) { return r.x2 - r.x1 > 0 && r.y2 - r.y1 > 0; }

std::string RealPath(const std::string& os) {
  // realpath allocates the result, which has to be freed here. It fails for a path that does not
  // exist, and the empty string then makes the folder checks refuse the name.
  char* real = ::realpath(os.c_str(), nullptr);
  if (!real) return {};
  std::string out = real;
  std::free(real);
  return out;
}

}  // namespace

// What a top-level read and its child readers share: the caps, the
// documents already read, the folders local references may name and the
// archives unpacked for them.
struct KmlReader::Shared {
  int nMaxDepth = 5;
  int nMaxFetches = 64;
  // Counts over the whole tree of linked documents, not per reader.
  int nFetches = 0;
  size_t nPlacemarks = 0;
  // Holds URLs for web documents and real paths for local ones, so two spellings of one local file
  // count as the same document.
  std::set<std::u16string> visited;
  std::vector<std::string> allowed;  // real paths of folders
  // Kept here so that the unpackers live as long as the readers sharing this state, not just as
  // long as the child that opened them.
  std::vector<std::unique_ptr<HxZipExtract>> archives;
  std::string authOrigin;  // the only origin the user name and password go to
};

// The counter is shared by all readers, so a child's containers keep their ids when merged into
// the parent. Ids start at 1, which leaves 0 free to mean "no parent" in Merge.
int KmlReader::NextId() { return g_containerIds.fetch_add(1) + 1; }

KmlReader::KmlReader() : m_shared(std::make_shared<Shared>()) {
  m_defaultFields[u"address"] = u"";
  m_defaultFields[u"phoneNumber"] = u"";
  const int64_t depth = HxConfGetInt64(u"KMLImport", u"MaxLinkDepth", 5);
  const int64_t fetches = HxConfGetInt64(u"KMLImport", u"MaxFetches", 64);
  // Clamped while still 64 bits wide, so a huge setting cannot wrap when narrowed. A depth of 0
  // follows no links at all, because LoadLink compares the depth of the child it would create.
  m_shared->nMaxDepth = static_cast<int>(std::clamp<int64_t>(depth, 0, 32));
  m_shared->nMaxFetches = static_cast<int>(std::clamp<int64_t>(fetches, 0, 10000));
}

KmlReader::~KmlReader() = default;

void KmlReader::SetCredentials(const char16_t* user, const char16_t* password) {
  m_strUser = user ? user : u"";
  m_strPassword = password ? password : u"";
}

void KmlReader::AddExtractedFile(const std::u16string& path) { m_extracted.insert(path); }
void KmlReader::AddExtractedFiles(const std::vector<std::u16string>& paths) {
  for (const std::u16string& p : paths) AddExtractedFile(p);
}

void KmlReader::AddAllowedFolder(const std::u16string& folder) {
  // Stored with symbolic links resolved, because LocalAllowed and FetchReference compare it with
  // resolved file paths. A folder that cannot be resolved is ignored.
  std::string real = RealPath(HxOsPath(folder));
  if (!real.empty()) m_shared->allowed.push_back(real);
}

bool KmlReader::LocalAllowed(const std::string& os) const {
  const std::string real = RealPath(os);
  if (real.empty()) return false;
  for (const std::string& folder : m_shared->allowed)
    if (HxRoadInside(real, folder)) return true;
  return false;
}

std::u16string KmlReader::GetGroundOverlayBox(int index, _FRECT& box) const {
  // On a bad index the box is left as it was. An empty result alone does not prove a bad index,
  // since an overlay without an href gives one too.
  if (index < 0 || index >= GetGroundOverlayCount()) return {};
  box = m_groundOverlays[static_cast<size_t>(index)].box;
  return m_groundOverlays[static_cast<size_t>(index)].strHref;
}

std::u16string KmlReader::GetGroundOverlayName(int index) const {
  if (index < 0 || index >= GetGroundOverlayCount()) return {};
  return m_groundOverlays[static_cast<size_t>(index)].strName;
}

int KmlReader::GetNetworkLinks(std::vector<KmlLink>& out) const {
  out = m_networkLinks;
  return static_cast<int>(out.size());
}

std::u16string KmlReader::GetFolderLinks(std::vector<std::u16string>& out) const {
  out = m_folderLinks;
  return m_containers.empty() ? std::u16string() : m_containers.front().strName;
}

// ---- reading ---------------------------------------------------------------------------

int KmlReader::Read(const std::u16string& name, HxProgress* progress) {
  // The caller's name as the road takes it (a relative one against the
  // current folder); a linked document's name is its parent's business.
  const std::u16string path = m_nDepth == 0 ? HxRoadCallerName(name) : name;
  // The document's own folder is allowed only if the caller has named none, so folders set
  // beforehand are not widened.
  if (m_nDepth == 0 && m_shared->allowed.empty()) AddAllowedFolder(FolderOf(HxU16FromUtf8(RealPath(HxOsPath(path)))));
  // Marks the document as read before parsing starts, so that a link back to it is not followed.
  if (m_nDepth == 0) m_shared->visited.insert(HxU16FromUtf8(RealPath(HxOsPath(path))));
  return ReadDocument(path, progress, nullptr, 0);
}

int KmlReader::ReadMemory(const void* bytes, size_t count, const std::u16string& path, HxProgress* progress) {
  return ReadDocument(path, progress, bytes, count);
}

int KmlReader::ReadDocument(const std::u16string& path, HxProgress* progress, const void* bytes, size_t count) {
  if (!Init()) return 0;
  const int opened = bytes ? OpenMemory(bytes, count) : HxXmlReader::Open(path);
  if (!opened) return 0;
  SetFragmentMode(1);
  if (progress) {
    progress->SetPos(0);
    progress->SetText(!m_strBase.empty() ? m_strBase : HxPathParts(path.c_str()).GetFileName());
  }
  m_bStop = 0;
  m_progress = progress;
  // Ten percent above the stream size, so the bar stops short of full: 1000 bytes give 1100, and
  // the end of the stream stands at about 0.91.
  m_expected = static_cast<double>(GetStreamSize()) * 1.1;
  // ReportProgress divides by this, so an empty or unknown size must not leave it at zero.
  if (m_expected <= 0) m_expected = 1.0;
  m_strPath = path;
  const int r = ReadAll();
  // A stopped read also counts as failed, but whatever was collected up to then stays in the
  // lists.
  return r == 1 && !m_bStop ? 1 : 0;
}

void KmlReader::ReportProgress() {
  if (!m_progress || m_bStop) return;
  // A nonzero answer means the user wants to stop. The flag is only set here; Pull tests it before
  // each node, and the readers then unwind with -1.
  if (m_progress->SetValue(static_cast<double>(GetStreamPos()) / m_expected)) m_bStop = 1;
}

// Moves to the next node that matters to Pull: 1 for a start tag, 2 for an end tag, 3 for CDATA,
// -1 for an error or the end of input. Other nodes, plain text among them, are passed over, so
// text has to be taken by Value right after its start tag.
int KmlReader::NextNode() {
  for (;;) {
    if (ReadNode() != 0) return -1;
    switch (GetNodeType()) {
      case HXXML_NODE_ELEMENT: {
        const char16_t* q = GetQualifiedName();
        // Kept because a CDATA node has no element name of its own; the CDATA callbacks use it to
        // see which element was opened last.
        m_lastStart = q ? q : u"";
        return 1;
      }
      case HXXML_NODE_END_ELEMENT: return 2;
      case HXXML_NODE_CDATA: return 3;
      default: break;
    }
  }
}

// Takes only the first node after the start tag and leaves the end tag to Pull. If that node is
// not text, the value is empty and the node is used up. Attributes have to be read before this
// call, since it moves off the start tag.
int KmlReader::Value(std::u16string& out) {
  out.clear();
  if (IsEmptyElement()) return 1;
  if (ReadNode() != 0) return 0;
  const int t = GetNodeType();
  if (t == HXXML_NODE_TEXT || t == HXXML_NODE_CDATA || t == HXXML_NODE_WHITESPACE) {
    const char16_t* v = GetValue();
    out = v ? v : u"";
  }
  return 1;
}

int KmlReader::IntValue() {
  std::u16string v;
  Value(v);
  return IntOf(v);
}

double KmlReader::DoubleValue() {
  std::u16string v;
  Value(v);
  return Number(v);
}

std::u16string KmlReader::Resolve(const std::u16string& href) const { return KmlResolveHref(href, m_strBase, m_strPath); }

namespace {

// Pulls the nodes of the element whose start is the current node up to its
// end element: onStart(name) for each element start inside, onEnd(name) for
// end elements of other names, onCData() for CDATA sections. 1 at the end
// element; -1 on a read error, the end of input, the stop flag or a -1 of a
// callback.
template <class S, class E, class C>
int Pull(KmlReader& r, const int& stop, S&& onStart, E&& onEnd, C&& onCData) {
  const char16_t* own = r.GetQualifiedName();
  // Copied before reading on, since the reader's current name changes with each node.
  const std::u16string element = own ? own : u"";
  // An element written as <a/> has no end tag, so waiting for one would swallow the siblings that
  // follow.
  if (r.IsEmptyElement()) return 1;
  for (;;) {
    if (stop) return -1;
    const int n = r.NextNode();
    if (n < 0) return -1;
    const char16_t* q = r.GetQualifiedName();
    const std::u16string name = n == 3 ? std::u16string() : (q ? q : u"");
    // The first end tag of the same name ends the element; depth is not counted. A callback must
    // therefore consume nested elements of its own name itself, as ReadContainer does for a Folder
    // in a Folder. Otherwise the inner end tag would end the outer element.
    if (n == 2 && HxEqualsNoCase(name, element)) return 1;
    const int answer = n == 1 ? onStart(name) : n == 2 ? onEnd(name) : onCData();
    if (answer < 0) return -1;
  }
}

// Pull for elements where only the start tags matter: other end tags and CDATA sections are passed
// over.
template <class S>
int Walk(KmlReader& r, const int& stop, S&& onStart) {
  return Pull(r, stop, onStart, [](const std::u16string&) { return 1; }, [] { return 1; });
}

}  // namespace

int KmlReader::OnElement() {
  if (m_bStop) return -1;
  const char16_t* q = GetQualifiedName();
  if (!q) return -1;
  const std::u16string name = q;
  m_lastStart = name;
  ReportProgress();
  if (m_bStop) return -1;
  if (Is(name, u"Document") || Is(name, u"Folder") || Is(name, u"GroundOverlay") || Is(name, u"ScreenOverlay")) {
    // An overlay at the top level gets a container of its own too, as its reader takes the id,
    // name and visibility from one. Documents are kind 2, the rest kind 1.
    KmlContainer c;
    c.nId = NextId();
    c.nKind = Is(name, u"Document") ? 2 : 1;
    int r;
    if (Is(name, u"GroundOverlay")) r = ReadGroundOverlay(c);
    else if (Is(name, u"ScreenOverlay")) r = ReadScreenOverlay(c);
    else r = ReadContainer(c);
    // Stored only after a complete read; a stopped or broken container is dropped together with
    // its placemarks.
    if (r == 1) m_containers.push_back(std::move(c));
  }
  return m_bStop ? -1 : 1;
}

int KmlReader::ReadContainer(KmlContainer& c) {
  ReportProgress();
  if (m_bStop) return -1;
  // Names without a branch return 1 without being consumed, so their children arrive here as well.
  // That is how north or minLodPixels is found although the elements around it are not mentioned.
  const auto onStart = [&](const std::u16string& name) -> int {
    if (Is(name, u"name")) Value(c.strName);
    else if (Is(name, u"description")) {
      Value(c.strDescription);
      if (c.strDescription.size() > kMaxDescriptionUnits) c.strDescription.resize(kMaxDescriptionUnits);
    } else if (Is(name, u"visibility")) c.nVisibility = IntValue();
    else if (Is(name, u"minLodPixels")) c.nMinLod = IntValue();
    else if (Is(name, u"maxLodPixels")) c.nMaxLod = IntValue();
    else if (Is(name, u"south")) c.region.y1 = DoubleValue();
    else if (Is(name, u"north")) c.region.y2 = DoubleValue();
    else if (Is(name, u"east")) c.region.x2 = DoubleValue();
    else if (Is(name, u"west")) c.region.x1 = DoubleValue();
    else if (Is(name, u"StyleMap")) {
      std::u16string id, target;
      if (ReadStyleMap(id, target) < 0) return -1;
      // emplace keeps the first entry, so a later style map with the same id does not replace it.
      // The styles below follow the same rule.
      if (!id.empty() && !target.empty()) m_styleMaps.emplace(id, target);
    } else if (Is(name, u"Style")) {
      KmlStyle style;
      if (ReadStyle(style) < 0) return -1;
      if (!style.strId.empty()) m_styles.emplace(style.strId, style);
    } else if (Is(name, u"Schema")) {
      return ReadSchema();
    } else if (Is(name, u"Placemark")) {
      KmlPlacemark pm;
      return ReadPlacemark(c, pm, m_defaultFields);
    } else if (Is(name, u"NetworkLink") || Is(name, u"Link")) {
      return OnLink(c);
    } else if (Is(name, u"GroundOverlay")) {
      return ReadGroundOverlay(c);
    } else if (Is(name, u"ScreenOverlay")) {
      return ReadScreenOverlay(c);
    } else if (Is(name, u"Folder") || Is(name, u"Document")) {
      KmlContainer inner;
      inner.nId = NextId();
      inner.nLevel = c.nLevel + 1;
      inner.nParent = c.nId;
      if (Is(name, u"Folder")) {
        // A folder starts with the name and visibility its parent has at this point, and keeps
        // them unless its own elements say otherwise. A nested document starts from the defaults.
        inner.nVisibility = c.nVisibility;
        inner.strName = c.strName;
      } else {
        inner.nKind = 2;
      }
      if (ReadContainer(inner) < 0) return -1;
      // Appended when its end tag is reached, so inner containers stand before outer ones in the
      // list. Use nParent and nLevel for the tree, not the position.
      m_containers.push_back(std::move(inner));
    } else if (auto schema = m_schemas.find(name); schema != m_schemas.end()) {
      // An element named after a schema is read as a placemark of that type. The lookup is
      // case-sensitive, unlike the built-in names, and the schema must have been read before the
      // element.
      KmlPlacemark pm;
      pm.strType = name;
      const std::map<std::u16string, std::u16string> fields = schema->second;
      return ReadPlacemark(c, pm, fields);
    }
    return 1;
  };
  return Pull(*this, m_bStop, onStart, [](const std::u16string&) { return 1; }, [&] {
    // Value takes one node only. When a line break stands between the description tag and its
    // CDATA section, Value got the line break, and the real text arrives here and replaces it.
    if (m_lastStart == u"description") {
      const char16_t* v = GetValue();
      c.strDescription = v ? v : u"";
      if (c.strDescription.size() > kMaxDescriptionUnits) c.strDescription.resize(kMaxDescriptionUnits);
    }
    return 1;
  });
}

void KmlReader::AddPlacemark(KmlContainer& c, const KmlPlacemark& pm) {
  // Beyond the limit, placemarks are dropped with a note while reading goes on, so styles and
  // overlays further down are still found. The count includes linked documents.
  if (m_shared->nPlacemarks >= kMaxPlacemarks) {
    m_strNote = u"more than 1,000,000 placemarks: the rest are not read";
    return;
  }
  ++m_shared->nPlacemarks;
  // Stores a copy, which lets ReadMultiGeometry and ReadMultiTrack go on changing the same
  // placemark for the next part.
  c.placemarks.push_back(pm);
}

// Handles the children that a Placemark and a MultiGeometry have in common. The return value says
// only whether the name was handled; result carries the answer for Pull, with -1 to stop. geometry
// is set once a coordinate has been seen, which tells the caller that there is something to store.
int KmlReader::PlacemarkChild(const std::u16string& name, KmlPlacemark& pm,
                              const std::map<std::u16string, std::u16string>& fields, int& geometry, int& result) {
  result = 1;
  if (Is(name, u"name")) Value(pm.strName);
  else if (Is(name, u"description")) {
    Value(pm.strDescription);
    if (pm.strDescription.size() > kMaxDescriptionUnits) pm.strDescription.resize(kMaxDescriptionUnits);
  } else if (Is(name, u"longitude")) {
    pm.position.x = DoubleValue();
    geometry = 1;
  } else if (Is(name, u"latitude")) pm.position.y = DoubleValue();
  else if (Is(name, u"altitude")) pm.position.z = DoubleValue();
  else if (Is(name, u"Style")) {
    KmlStyle style;
    result = ReadStyle(style);
    if (result == 1) {
      if (style.strId.empty()) style.strId = HxFormat(u"PM%d", ++m_nInlineStyles);
      pm.strStyle = style.strId;
      m_styles.emplace(style.strId, style);
    }
  } else if (Is(name, u"styleUrl")) {
    std::u16string v;
    Value(v);
    // Removes the leading "#" of a local reference, so "#red" becomes "red" and matches the
    // style's id.
    pm.strStyle = v.empty() ? v : v.substr(1);
  } else if (Is(name, u"coordinates")) {
    std::u16string v;
    Value(v);
    KmlParseCoordinates(v, pm.coords);
    geometry = 1;
  } else if (Is(name, u"ExtendedData")) {
    // The fields are handed on because a schema's own elements may also stand inside ExtendedData.
    result = ReadExtendedData(pm, fields);
  } else if (fields.count(name)) {
    std::u16string v;
    Value(v);
    pm.attrNames.push_back(name);
    pm.attrValues.push_back(std::move(v));
  } else {
    return 0;
  }
  return 1;
}

int KmlReader::ReadPlacemark(KmlContainer& c, KmlPlacemark& pm,
                             const std::map<std::u16string, std::u16string>& fields) {
  ReportProgress();
  if (m_bStop) return -1;
  int geometry = 0;
  bool grouped = false;  // parts of a MultiGeometry or track, placed as they end
  const auto onStart = [&](const std::u16string& name) -> int {
    int result = 1;
    if (PlacemarkChild(name, pm, fields, geometry, result)) return result;
    if (Is(name, u"Polygon")) {
      geometry = 1;
      pm.bPolygon = 1;
      return ReadPolygon(pm);
    }
    if (Is(name, u"MultiGeometry")) {
      grouped = true;
      // All parts of one group carry the same nonzero number. It is set back to 0 afterwards, so
      // that the placemark no longer counts as part of the group.
      pm.nGroup = ++m_nGroups;
      result = ReadMultiGeometry(c, pm, fields, geometry);
      pm.nGroup = 0;
    } else if (Is(name, u"gx:MultiTrack")) {
      grouped = true;
      pm.nGroup = ++m_nGroups;
      pm.attrNames.push_back(u"TIME");
      // Reserves the last attribute for the time; ReadMultiTrack overwrites it for each "when".
      pm.attrValues.emplace_back();
      result = ReadMultiTrack(c, pm);
      pm.nGroup = 0;
    }
    return result;
  };
  const int r = Pull(*this, m_bStop, onStart, [](const std::u16string&) { return 1; }, [&] {
    if (m_lastStart == u"description") {
      const char16_t* v = GetValue();
      pm.strDescription = v ? v : u"";
    }
    return 1;
  });
  // An empty polygon ("<Polygon></Polygon>", as GDAL writes an empty
  // geometry) is no geometry: it adds no element, and counts as none.
  if (geometry && pm.bPolygon && !grouped && pm.coords.empty()) geometry = 0;
  // For a group, the parts were stored as they ended and geometry is normally 0 again by now.
  // Groups are left out of the count of placemarks without geometry, even when they had no parts.
  if (r == 1 && geometry) AddPlacemark(c, pm);
  else if (r == 1 && !grouped) ++m_nWithoutGeometry;
  return r;
}

// Uses one placemark for all parts, so name, style and attributes read so far go into each of
// them. Only the geometry is cleared between parts.
int KmlReader::ReadMultiGeometry(KmlContainer& c, KmlPlacemark& pm,
                                 const std::map<std::u16string, std::u16string>& fields, int& geometry) {
  ReportProgress();
  if (m_bStop) return -1;
  const auto onStart = [&](const std::u16string& name) -> int {
    int result = 1;
    if (PlacemarkChild(name, pm, fields, geometry, result)) return result;
    if (Is(name, u"Polygon")) {
      pm.bPolygon = 1;
      if (ReadPolygon(pm) < 0) return -1;
      AddPlacemark(c, pm);
      // Without clearing, the next part would begin with the points and holes of this one, since
      // the parser appends.
      pm.coords.clear();
      pm.inner.clear();
      pm.bPolygon = 0;
      geometry = 0;
    } else if (Is(name, u"MultiGeometry")) {
      // A nested group keeps the number of the outer one, so its parts belong to the same group.
      return ReadMultiGeometry(c, pm, fields, geometry);
    }
    return 1;
  };
  const auto onEnd = [&](const std::u16string& name) {
    // Point and LineString have no start branch: their coordinates arrive through PlacemarkChild,
    // and the part is stored at the end tag. The geometry test skips a part that had no
    // coordinates.
    if ((Is(name, u"Point") || Is(name, u"LineString")) && geometry) {
      AddPlacemark(c, pm);
      pm.coords.clear();
      pm.bPolygon = 0;
      geometry = 0;
    }
    return 1;
  };
  return Pull(*this, m_bStop, onStart, onEnd, [] { return 1; });
}

int KmlReader::ReadMultiTrack(KmlContainer& c, KmlPlacemark& pm) {
  ReportProgress();
  if (m_bStop) return -1;
  std::vector<_FPOINT> track;
  const int r = Walk(*this, m_bStop, [&](const std::u16string& name) {
    std::u16string v;
    if (Is(name, u"when")) {
      Value(v);
      if (!pm.attrValues.empty()) pm.attrValues.back() = v;
    } else if (Is(name, u"gx:coord")) {
      Value(v);
      _FPOINT p;
      if (KmlParseCoord(v, p)) {
        pm.position = p;
        AddPlacemark(c, pm);
        track.push_back(p);
      }
    }
    return 1;
  });
  // Adds the whole track as a line after its single points. The points were stored while coords
  // was still empty, so they carry only a position. One point alone makes no line.
  if (r == 1 && track.size() > 1) {
    pm.coords = track;
    AddPlacemark(c, pm);
  }
  return r;
}

int KmlReader::ReadPolygon(KmlPlacemark& pm) {
  ReportProgress();
  if (m_bStop) return -1;
  // Set by the first inner boundary and not reset, so the outer boundary has to come first. Each
  // later coordinates element becomes a hole of its own.
  int inner = 0;
  return Walk(*this, m_bStop, [&](const std::u16string& name) {
    if (Is(name, u"innerBoundaryIs")) ++inner;
    else if (Is(name, u"coordinates")) {
      std::u16string v;
      Value(v);
      if (inner == 0) {
        KmlParseCoordinates(v, pm.coords);
      } else {
        pm.inner.emplace_back();
        KmlParseCoordinates(v, pm.inner.back());
      }
    }
    return 1;
  });
}

int KmlReader::ReadStyleMap(std::u16string& id, std::u16string& target) {
  FindAttribute(u"id", id);
  return Walk(*this, m_bStop, [&](const std::u16string& name) {
    if (Is(name, u"styleUrl")) {
      std::u16string v;
      Value(v);
      target = v.empty() ? v : v.substr(1);
    }
    return 1;
  });
}

int KmlReader::ReadStyle(KmlStyle& style) {
  // Attributes belong to the current start tag, so the id must be taken before Walk moves on.
  FindAttribute(u"id", style.strId);
  return Walk(*this, m_bStop, [&](const std::u16string& name) {
    std::u16string v;
    if (Is(name, u"LineStyle")) {
      // The nested Walk consumes the whole sub-element. That keeps the color of a line, a fill and
      // a label apart, although all three use the same element name.
      return Walk(*this, m_bStop, [&](const std::u16string& inner) {
        if (Is(inner, u"color")) Value(v), style.lineColor = KmlParseColor(v);
        else if (Is(inner, u"width")) style.lineWidth = static_cast<float>(DoubleValue());
        return 1;
      });
    }
    if (Is(name, u"PolyStyle")) {
      // White is the fill of a PolyStyle that names no color. It is set only here, so a style
      // without a PolyStyle keeps the default of its type.
      style.fillColor = 0xFFFFFF;
      return Walk(*this, m_bStop, [&](const std::u16string& inner) {
        if (Is(inner, u"color")) Value(v), style.fillColor = KmlParseColor(v);
        return 1;
      });
    }
    if (Is(name, u"IconStyle")) {
      return Walk(*this, m_bStop, [&](const std::u16string& inner) {
        if (Is(inner, u"href")) Value(v), style.strIcon = Resolve(std::u16string(HxTrimView(v)));
        else if (Is(inner, u"scale")) style.iconScale = DoubleValue();
        else if (Is(inner, u"hotSpot")) {
          std::u16string x, y;
          FindAttribute(u"x", x);
          FindAttribute(u"y", y);
          style.nHotX = IntOf(x);
          style.nHotY = IntOf(y);
        }
        return 1;
      });
    }
    if (Is(name, u"LabelStyle")) {
      return Walk(*this, m_bStop, [&](const std::u16string& inner) {
        // bLabel records that the file gave a label color or scale, so a value equal to the
        // default can still be told from none.
        if (Is(inner, u"color")) Value(v), style.labelColor = KmlParseColor(v), style.bLabel = 1;
        else if (Is(inner, u"scale")) style.labelScale = DoubleValue(), style.bLabel = 1;
        return 1;
      });
    }
    return 1;
  });
}

int KmlReader::ReadSchema() {
  std::u16string schemaName, schemaId;
  FindAttribute(u"name", schemaName);
  FindAttribute(u"id", schemaId);
  std::map<std::u16string, std::u16string> fields;
  std::vector<std::pair<std::u16string, std::u16string>> ordered;
  const int r = Walk(*this, m_bStop, [&](const std::u16string& name) {
    if (Is(name, u"SimpleField")) {
      std::u16string field, type;
      FindAttribute(u"name", field);
      FindAttribute(u"type", type);
      // The map refuses a second field of the same name, and only accepted fields go into the
      // ordered list. Both thus hold the same fields, the list in document order.
      if (!field.empty() && !type.empty() && fields.emplace(field, type).second) ordered.emplace_back(field, type);
    }
    return 1;
  });
  if (r != 1) return r;
  // Filed under the id as well as the name, because ReadExtendedData looks up whichever of them
  // the schemaUrl carries.
  if (!schemaId.empty()) m_schemaFields.emplace(schemaId, ordered);
  if (!schemaName.empty()) m_schemaFields.emplace(schemaName, ordered);
  m_schemas.emplace(schemaName, std::move(fields));
  return r;
}

// The user data of a placemark: SimpleData values typed by the fields of
// the schema their SchemaData names, Data values as text, and the children
// named like one of the placemark's own fields, as elsewhere in a placemark.
int KmlReader::ReadExtendedData(KmlPlacemark& pm, const std::map<std::u16string, std::u16string>& fields) {
  const auto add = [&](const std::u16string& name, std::u16string value, const std::u16string& type) {
    if (name.empty()) return;
    // Keeps types in step with names by position. After two untyped attributes, a typed one first
    // grows the list to two empty types and then adds its own at index 2. Untyped attributes at
    // the end add nothing, so the list can be shorter than the names.
    if (!type.empty()) pm.attrTypes.resize(pm.attrNames.size());
    pm.attrNames.push_back(name);
    pm.attrValues.push_back(std::move(value));
    if (!type.empty()) pm.attrTypes.push_back(type);
  };
  return Walk(*this, m_bStop, [&](const std::u16string& name) -> int {
    std::u16string v;
    if (Is(name, u"SchemaData")) {
      std::u16string url;
      FindAttribute(u"schemaUrl", url);
      const size_t hash = url.rfind(u'#');
      // "#Trees" and "other.kml#Trees" both give "Trees"; a value without "#" is used whole.
      const std::u16string key = hash == std::u16string::npos ? url : url.substr(hash + 1);
      const auto schema = m_schemaFields.find(key);
      if (schema != m_schemaFields.end()) pm.strSchema = key;
      return Walk(*this, m_bStop, [&](const std::u16string& inner) {
        if (!Is(inner, u"SimpleData")) return 1;
        std::u16string field, value, type;
        FindAttribute(u"name", field);
        Value(value);
        // A field the schema does not list, or data without a known schema, keeps an empty type
        // and is stored as plain text.
        if (schema != m_schemaFields.end())
          for (const auto& [n, t] : schema->second)
            if (n == field) type = t;
        add(field, std::move(value), type);
        return 1;
      });
    }
    if (Is(name, u"Data")) {
      std::u16string field;
      FindAttribute(u"name", field);
      return Walk(*this, m_bStop, [&](const std::u16string& inner) {
        if (Is(inner, u"value")) {
          std::u16string value;
          Value(value);
          add(field, std::move(value), {});
        }
        return 1;
      });
    }
    if (fields.count(name)) {
      Value(v);
      add(name, std::move(v), {});
    }
    return 1;
  });
}

int KmlReader::ReadGroundOverlay(KmlContainer& c) {
  KmlGroundOverlay o;
  o.nContainer = c.nId;
  o.strName = c.strName;
  const int r = Walk(*this, m_bStop, [&](const std::u16string& qualified) {
    const std::u16string name = LocalName(qualified);
    std::u16string v;
    if (Is(name, u"name")) {
      Value(v);
      o.strName = std::u16string(HxTrimView(v));
      o.bNamed = 1;
      // The first named overlay gives its name to a container that has none.
      if (c.strName.empty()) c.strName = o.strName;
    } else if (Is(name, u"href")) {
      Value(v);
      o.strHref = Resolve(std::u16string(HxTrimView(v)));
    } else if (Is(name, u"drawOrder")) o.nDrawOrder = IntValue();
    else if (Is(name, u"rotation")) o.rotation = DoubleValue();
    else if (Is(name, u"south")) o.box.y1 = DoubleValue();
    else if (Is(name, u"north")) o.box.y2 = DoubleValue();
    else if (Is(name, u"east")) o.box.x2 = DoubleValue();
    else if (Is(name, u"west")) o.box.x1 = DoubleValue();
    else if (Is(name, u"x") || Is(name, u"y") || Is(name, u"w") || Is(name, u"h")) {
      int& field = Is(name, u"x") ? o.x : Is(name, u"y") ? o.y : Is(name, u"w") ? o.w : o.h;
      // The field is changed only if text follows the tag, so an empty element keeps the default
      // instead of becoming 0.
      if (!IsEmptyElement() && ReadNode() == 0 && GetNodeType() == HXXML_NODE_TEXT) {
        const char16_t* t = GetValue();
        field = IntOf(t ? t : u"");
      }
    } else if (Is(name, u"coordinates")) {
      Value(v);
      std::vector<_FPOINT> pts;
      if (KmlParseCoordinates(v, pts) == 4) {
        // gx:LatLonQuad lists its corners counter-clockwise from the lower left. Taking points 0,
        // 3, 2, 1 turns that into lower left, upper left, upper right, lower right. Any other
        // number of points leaves the overlay on its box.
        o.corners[0] = pts[0];
        o.corners[1] = pts[3];
        o.corners[2] = pts[2];
        o.corners[3] = pts[1];
        o.bCorners = 1;
      }
    }
    return 1;
  });
  if (r != 1) return r;
  o.nVisibility = c.nVisibility;
  m_groundOverlays.push_back(std::move(o));
  return 1;
}

int KmlReader::ReadScreenOverlay(KmlContainer& c) {
  KmlScreenOverlay o;
  o.nContainer = c.nId;
  FindAttribute(u"id", o.strId);
  const int r = Walk(*this, m_bStop, [&](const std::u16string& name) {
    std::u16string v;
    // Reads the attributes of the current start tag. The values stay text next to their units,
    // because a number means nothing here without knowing whether it is a fraction or pixels.
    const auto xy = [&](std::u16string& x, std::u16string& y, std::u16string& xu, std::u16string& yu) {
      FindAttribute(u"x", x);
      FindAttribute(u"y", y);
      FindAttribute(u"xunits", xu);
      FindAttribute(u"yunits", yu);
    };
    if (Is(name, u"name")) {
      Value(o.strName);
      if (c.strName.empty()) c.strName = o.strName;
    } else if (Is(name, u"href")) {
      Value(v);
      o.strHref = Resolve(std::u16string(HxTrimView(v)));
    } else if (Is(name, u"overlayXY")) xy(o.overlayX, o.overlayY, o.overlayXUnits, o.overlayYUnits);
    else if (Is(name, u"screenXY")) xy(o.screenX, o.screenY, o.screenXUnits, o.screenYUnits);
    else if (Is(name, u"size")) xy(o.sizeX, o.sizeY, o.sizeXUnits, o.sizeYUnits);
    else if (Is(name, u"rotation")) o.rotation = DoubleValue();
    return 1;
  });
  if (r != 1) return r;
  // Copies what the container knows at this point; a Region that follows the overlay in the file
  // is not seen.
  o.nMinLod = c.nMinLod;
  o.nMaxLod = c.nMaxLod;
  o.region = c.region;
  m_screenOverlays.push_back(std::move(o));
  return 1;
}

// ---- network links -------------------------------------------------------------------

int KmlReader::OnLink(KmlContainer& c) {
  KmlLink link;
  link.nContainer = c.nId;
  link.strName = c.strName;
  int region = 0;
  std::u16string href;
  bool haveHref = false;
  const int r = Walk(*this, m_bStop, [&](const std::u16string& name) {
    if (Is(name, u"name")) Value(link.strName);
    else if (Is(name, u"visibility")) link.nVisibility = IntValue(), region = 1;
    else if (Is(name, u"minLodPixels")) link.nMinLod = IntValue(), region = 1;
    else if (Is(name, u"maxLodPixels")) link.nMaxLod = IntValue();
    else if (Is(name, u"south")) link.box.y1 = DoubleValue();
    else if (Is(name, u"north")) link.box.y2 = DoubleValue();
    else if (Is(name, u"east")) link.box.x2 = DoubleValue();
    else if (Is(name, u"west")) link.box.x1 = DoubleValue();
    else if (Is(name, u"href")) {
      std::u16string v;
      Value(v);
      href = std::u16string(HxTrimView(v));
      haveHref = true;
    }
    return 1;
  });
  if (r < 0) return -1;
  // The reference is handled once the link's own values are all known.
  if (haveHref) {
    // Values the link did not set come from the container; 0 and -1 stand for unset. The box
    // follows the same rule, and an empty one counts as unset.
    if (link.nMinLod == 0) link.nMinLod = c.nMinLod;
    if (link.nMaxLod == -1) link.nMaxLod = c.nMaxLod;
    if (link.nMinLod > 0 || link.nMaxLod >= 0) region = 1;
    if (!Positive(link.box)) link.box = c.region;
    if (!href.empty() && (href.back() == u'/' || href.back() == u'\\')) {
      m_folderLinks.push_back(href);
    } else if ((link.nMinLod < 1 && link.nMaxLod < 1) || !Positive(link.box)) {
      LoadLink(c, link, href);
    } else if (region) {
      link.strHref = HxIsHttpName(href) ? href : KmlCollapseDotDot(m_strBase + href);
    }
  }
  if (region && (link.nMinLod > 0 || link.nMaxLod > 0)) m_networkLinks.push_back(link);
  return 1;
}

bool KmlReader::FetchBytes(const std::u16string& ref, std::vector<uint8_t>& data) {
  std::u16string where;
  return FetchReference(ref, data, where);
}

bool KmlReader::FetchReference(const std::u16string& ref, std::vector<uint8_t>& data, std::u16string& where) {
  data.clear();
  if (ref.empty()) return false;
  const auto fetch = [&](const std::u16string& url) {
    // Tested before the counter, so a repeated link uses up none of the allowed fetches.
    if (m_shared->visited.count(url)) return false;  // read already in this top-level read
    if (m_shared->nFetches >= m_shared->nMaxFetches) {
      m_strNote = u"more than the allowed number of fetches: a link is not followed";
      return false;
    }
    // Counted before the transfer, so failed downloads use up the allowance too. Local files do
    // not count.
    ++m_shared->nFetches;
    // Credentials only to the host of the reference the reader was opened on.
    const bool own = !m_shared->authOrigin.empty() && KmlUrlOrigin(url) == m_shared->authOrigin;
    const std::u16string none;
    if (KmlHttpGet(data, url, own ? m_strUser : none, own ? m_strPassword : none, kMaxDocumentBytes) != 200)
      return false;
    where = url;
    return true;
  };
  if (HxIsHttpName(ref)) return fetch(ref);
  // Another scheme ("ftp:", "file:", ...) is never followed.
  const size_t colon = ref.find(u':');
  // A colon at index 1 is taken for a drive letter, as in "C:", not for a scheme; "ftp:" has its
  // colon at 3 and is refused.
  if (colon != std::u16string::npos && colon > 1) {
    m_strNote = u"a link of a scheme other than http or https is not followed";
    return false;
  }
  // A relative link in a downloaded document resolves against its web folder and returns here, so
  // it does not reach the local files below.
  if (HxIsHttpName(m_strBase)) return fetch(KmlCollapseDotDot(m_strBase + ref));
  std::vector<std::u16string> candidates;
  if (ref[0] == u'/') candidates.push_back(ref);  // already resolved against the document
  if (!m_strBase.empty()) candidates.push_back(m_strBase + ref);
  if (!m_strPath.empty() && !HxIsHttpName(m_strPath)) candidates.push_back(HxPathParts(m_strPath.c_str()).GetFolder() + ref);
  for (const std::u16string& candidate : candidates) {
    const std::string os = HxOsPath(KmlCollapseDotDot(candidate));
    struct stat st {};
    if (os.empty() || ::stat(os.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Read beneath the allowed folder that holds it: a link planted on the
    // way after this check is never followed.
    const std::string real = RealPath(os);
    std::string folder;
    // Takes the first allowed folder that contains the file. It is needed by name, since the open
    // below is made relative to it.
    for (const std::string& allowed : m_shared->allowed)
      if (folder.empty() && HxRoadInside(real, allowed)) folder = allowed;
    if (real.empty() || folder.empty()) {
      m_strNote = u"a link to a file outside the document's folders is not followed";
      // Only this candidate is given up; the next may still lie inside an allowed folder.
      continue;
    }
    const HxRoadFile file = HxRoadOpenInside(real, folder, HxRoadPurpose::kReadMember);
    std::string bytes;
    if (!file || !HxRoadReadName(file.Path(), bytes, kMaxDocumentBytes)) continue;
    data.assign(bytes.begin(), bytes.end());
    where = HxU16FromUtf8(real);
    return true;
  }
  return false;
}

int KmlReader::ReadFromBytes(const std::vector<uint8_t>& data, const std::u16string& reference,
                             const std::u16string& where, HxProgress* progress) {
  std::u16string docPath = where;
  const void* bytes = data.data();
  size_t count = data.size();
  // Declared outside the branch because bytes may point into it until ReadMemory returns.
  std::vector<uint8_t> kml;
  // The reference's ending decides, not the content, so an archive served under another name is
  // handed to the XML reader as it is.
  if (HxEndsWithNoCase(reference, u".kmz")) {
    auto zip = std::make_unique<HxZipExtract>();
    const std::u16string& folder = zip->Folder();
    if (folder.empty()) return 0;
    const std::string archive = HxOsPath(folder + u"link.kmz");
    // Written beneath the extractor's own folder, held without following a link.
    const bool written = HxRoadWriteName(archive, [&](int fd) { return FsWriteAll(fd, data.data(), data.size()); });
    zip->m_arrRecorded.push_back(folder + u"link.kmz");
    if (!written) return 0;
    if (zip->Open(HxU16FromUtf8(archive)) <= 0) return 0;
    std::vector<std::u16string> names;
    zip->ListEntries(names);
    std::u16string document;
    for (const std::u16string& name : names) {
      std::u16string path;
      if (!zip->ExtractEntry(name, path)) continue;
      AddExtractedFile(path);
      if (HxEndsWithNoCase(path, u".kml")) document = path;
    }
    zip->Close();
    // Lets the document refer to files unpacked next to it, such as icons or further KML files.
    AddAllowedFolder(folder);
    m_shared->archives.push_back(std::move(zip));
    if (document.empty()) return 0;
    std::string extracted;
    HxRoadReadName(HxOsPath(document), extracted);  // the archive's member in the reader's own folder
    kml.assign(extracted.begin(), extracted.end());
    // Relative names inside the document now resolve against the unpack folder instead of the
    // place the archive came from.
    docPath = document;
    bytes = kml.data();
    count = kml.size();
  }
  return ReadMemory(bytes, count, docPath, progress);
}

void KmlReader::LoadLink(KmlContainer& c, KmlLink& link, const std::u16string& href) {
  // The top reader has depth 0. With the default limit of 5, a reader at depth 5 follows no
  // further links.
  if (m_nDepth + 1 > m_shared->nMaxDepth) {
    m_strNote = u"links nested deeper than the limit are not followed";
    return;
  }
  std::vector<uint8_t> data;
  std::u16string where;
  if (!FetchReference(href, data, where)) return;
  // Tested again after the fetch, because a local file's real path, the form kept in visited, is
  // known only now.
  if (m_shared->visited.count(where)) return;  // read once per top-level read
  m_shared->visited.insert(where);
  {
    CMemFile probe(data.data(), static_cast<unsigned>(data.size()));
    // A link may point straight at a picture. Its resolved address goes into the link, and no
    // child reader is started.
    if (!data.empty() && SniffImageType(&probe)) {
      link.strHref = HxIsHttpName(href) ? href : KmlCollapseDotDot(m_strBase + href);
      return;
    }
  }
  KmlReader child;
  // Replaces the state the child made for itself, so that limits and visited names hold for the
  // whole tree. This must come before the child reads anything.
  child.m_shared = m_shared;
  child.m_strUser = m_strUser;
  child.m_strPassword = m_strPassword;
  child.m_nDepth = m_nDepth + 1;
  // Set only for web documents. For a local one it stays empty, and names resolve against the
  // document's path instead.
  child.m_strBase = HxIsHttpName(where) ? KmlCollapseDotDot(FolderOf(where)) : std::u16string();
  if (child.ReadFromBytes(data, where, where, m_progress)) Merge(child, c, link);
  // Notes and extracted files are taken over even when the child failed, as it may have unpacked
  // files before failing.
  if (!child.m_strNote.empty()) m_strNote = child.m_strNote;
  m_extracted.insert(child.m_extracted.begin(), child.m_extracted.end());
}

void KmlReader::Merge(KmlReader& child, KmlContainer& c, const KmlLink& link) {
  for (KmlContainer& k : child.m_containers) {
    k.strName = !link.strName.empty() ? link.strName : c.strName;
    // Only the child's top containers have no parent yet; deeper ones already point to containers
    // of the same child.
    if (k.nParent == 0) k.nParent = c.nId;
    // Shifts the child's levels below the link's container: level 0 under a container of level 1
    // becomes 2.
    k.nLevel += c.nLevel + 1;
    // What the child hides stays hidden; the link's setting applies only to what the child would
    // show.
    if (k.nVisibility != 0) k.nVisibility = link.nVisibility;
    k.nMinLod = std::max({k.nMinLod, link.nMinLod, c.nMinLod});
    k.nMaxLod = std::min({k.nMaxLod, link.nMaxLod, c.nMaxLod});
    if (!Positive(k.region))
      k.region = (link.box.x2 - link.box.x1) > (c.region.x2 - c.region.x1) ? link.box : c.region;
    m_containers.push_back(std::move(k));
  }
  for (KmlGroundOverlay& o : child.m_groundOverlays) {
    o.strLinkName = link.strName;
    if (o.nVisibility != 0) o.nVisibility = link.nVisibility;
    m_groundOverlays.push_back(std::move(o));
  }
  // insert keeps existing keys, so the parent's own definitions win over those of a linked
  // document with the same id.
  m_styleMaps.insert(child.m_styleMaps.begin(), child.m_styleMaps.end());
  m_styles.insert(child.m_styles.begin(), child.m_styles.end());
  m_schemas.insert(child.m_schemas.begin(), child.m_schemas.end());
  m_schemaFields.insert(child.m_schemaFields.begin(), child.m_schemaFields.end());
  m_nWithoutGeometry += child.m_nWithoutGeometry;
  m_folderLinks.insert(m_folderLinks.end(), child.m_folderLinks.begin(), child.m_folderLinks.end());
  m_networkLinks.insert(m_networkLinks.end(), child.m_networkLinks.begin(), child.m_networkLinks.end());
}

int KmlReader::Open(const std::u16string& name, HxProgress* progress) {
  const std::u16string path = m_nDepth == 0 ? HxRoadCallerName(name) : name;
  if (progress) {
    progress->SetPos(0);
    progress->SetText(m_strBase.empty() ? path : m_strBase);
  }
  std::vector<uint8_t> data;
  std::u16string where;
  if (HxIsHttpName(path)) {
    // Must be set before the fetch, which compares each URL with it to decide whether the
    // credentials go along. Only the first web document opened sets it.
    if (m_nDepth == 0 && m_shared->authOrigin.empty()) m_shared->authOrigin = KmlUrlOrigin(path);
    if (!FetchReference(path, data, where)) return 0;
  } else {
    // The caller's name opened once (a road name beneath its folder).
    const std::string os = HxOsPath(path);
    std::string bytes;
    if (os.empty() || !HxRoadReadName(os, bytes, kMaxDocumentBytes)) return 0;
    where = HxU16FromUtf8(RealPath(os));
    if (m_shared->allowed.empty()) AddAllowedFolder(FolderOf(where));
    data.assign(bytes.begin(), bytes.end());
  }
  // Entered before parsing, so a document that links to itself is not read twice.
  m_shared->visited.insert(where);
  m_strBase = HxIsHttpName(where) ? KmlCollapseDotDot(FolderOf(where)) : std::u16string();
  return ReadFromBytes(data, path, where, progress);
}

// ---- texts -----------------------------------------------------------------------------

std::u16string KmlSlashToBackslash(const std::u16string& text) {
  std::u16string out = text;
  std::replace(out.begin(), out.end(), u'/', u'\\');
  return out;
}

// Tries the href beside the document and returns the joined path only if such a file exists;
// otherwise the href comes back unchanged for the caller to deal with. A text containing "http" or
// starting with "/" skips the second group of tests.
std::u16string KmlResolveHref(const std::u16string& href, const std::u16string& base, const std::u16string& docPath) {
  if (href.empty()) return {};
  const std::u16string folder = docPath.empty() ? std::u16string() : HxPathParts(docPath.c_str()).GetFolder();
  if (base.empty() && href[0] == u'.' && FileExists(folder + href)) return folder + href;
  if (href.find(u"http") == std::u16string::npos && href[0] != u'/') {
    if (FileExists(folder + href)) return folder + href;
    // Second attempt with backslashes, for files whose names carry them as separators.
    const std::u16string back = folder + KmlSlashToBackslash(href);
    if (FileExists(back)) return back;
  }
  return href;
}

std::u16string KmlCollapseDotDot(const std::u16string& text) {
  std::u16string s = text;
  for (;;) {
    const size_t at = s.find(u"/..");
    if (at == std::u16string::npos || at == 0) return s;
    const std::u16string head = s.substr(0, at);
    const size_t slash = head.rfind(u'/');
    // A head without "/" keeps nothing of itself.
    s = (slash == std::u16string::npos ? std::u16string() : head.substr(0, slash)) + s.substr(at + 3);
  }
}

// Appends to points and returns their total, not the number added, so a caller that tests for an
// exact count must pass an empty vector. "7.5,46.9,400" gives x 7.5, y 46.9 and z 400; without a
// third part z is 0.
int KmlParseCoordinates(const std::u16string& text, std::vector<_FPOINT>& points) {
  for (std::u16string_view tuple : Split(text, u" \r\n")) {
    const std::vector<std::u16string_view> v = Split(tuple, u",\r\n");
    if (v.size() < 2) continue;
    // A tuple whose longitude or latitude is no number is left out, not put at 0.
    bool xRead = false, yRead = false;
    _FPOINT p(Number(v[0], &xRead), Number(v[1], &yRead));
    if (!xRead || !yRead) continue;
    p.z = v.size() > 2 ? Number(v[2]) : 0.0;
    points.push_back(p);
  }
  return static_cast<int>(points.size());
}

// Reads a single point whose numbers may be separated by blanks, as in gx:coord: "7.5 46.9 400".
// With fewer than two parts it returns 0 and leaves the point unchanged.
int KmlParseCoord(const std::u16string& text, _FPOINT& point) {
  const std::vector<std::u16string_view> v = Split(text, u" ,\r\n");
  if (v.size() < 2) return 0;
  point.x = Number(v[0]);
  point.y = Number(v[1]);
  point.z = v.size() > 2 ? Number(v[2]) : 0.0;
  return 1;
}

// KML writes colors as hex digits in the order alpha, blue, green, red. The digits are parsed as
// they stand and not reordered here, so red is expected in the lowest byte.
uint32_t KmlParseColor(const std::u16string& text) {
  const std::u16string_view t = HxTrimView(text);
  return HxParseHexW(t.data(), static_cast<int>(t.size()));
}
