// The KML reader: one KML document (and the documents its network links
// pull in) read into plain records: the containers (Document, Folder) with
// their placemarks, styles and style maps, schemas, ground overlays, screen
// overlays and network links kept for later. It builds nothing itself; the
// KML import, the background map's link layers and the link loader take
// the records.
//
// Linked documents are read by child readers: at most `MaxLinkDepth` levels
// (section "KMLImport", 5), each document once per top-level read, at most
// `MaxFetches` fetches (64) in all. Remote references are fetched over http
// and https only, with the download limits of the settings; local ones only
// inside the folder of the document read first, the folders unpacked from
// KMZ archives and the folders given by AddAllowedFolder. What is unpacked
// goes with the top-level reader.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "util/HxRecords.h"
#include "util/HxXmlReader.h"

class HxProgress;
class KvtMgr;
class KvtScreenOverlay;
class RenderParams;
struct BITMAPINFOHEADER;
class HxZipExtract;

struct KmlPlacemark {
  std::u16string strType;
  std::u16string strName;
  std::u16string strDescription;
  std::u16string strStyle;
  std::vector<std::u16string> attrNames;
  std::vector<std::u16string> attrValues;
  // The schema type of each attribute ("int", "double", ...), index for
  // index; shorter than the names, or an empty type, for attributes read as
  // text (old-style schema fields, Data/value, the default fields).
  std::vector<std::u16string> attrTypes;
  // The schema the placemark's SchemaData named (its id or name), empty
  // when none.
  std::u16string strSchema;
  _FPOINT position;
  std::vector<_FPOINT> coords;
  std::vector<std::vector<_FPOINT>> inner;
  int bPolygon = 0;
  int nGroup = 0;
};

struct KmlContainer {
  int nId = 0;
  int nParent = 0;
  int nKind = 1;  // 1 Folder, 2 Document
  int nLevel = 0;
  int nVisibility = -1;
  std::u16string strName;
  std::u16string strDescription;
  std::vector<KmlPlacemark> placemarks;
  int nMinLod = 0;
  int nMaxLod = -1;
  _FRECT region;
};

struct KmlStyle {
  int nNumber = 0;
  std::u16string strId;
  std::u16string strIcon;
  int nHotX = 0, nHotY = 0;
  uint32_t fillColor = 0;
  uint32_t lineColor = 0;
  uint32_t labelColor = 0;
  float lineWidth = 0.1f;
  double iconScale = 1.0;
  double labelScale = 1.0;
  int bLabel = 0;
};

struct KmlGroundOverlay {
  int nContainer = 0;
  int nVisibility = -1;
  std::u16string strLinkName;
  std::u16string strName;
  std::u16string strHref;
  _FRECT box;
  _FPOINT corners[4];
  double rotation = 0;
  int nDrawOrder = 0;
  int x = 0, y = 0, w = 0, h = 0;
  int bCorners = 0;
  // 1 when the overlay carries a "name" of its own (the name above starts as
  // the container's).
  int bNamed = 0;
};

struct KmlScreenOverlay {
  int nContainer = 0;
  std::u16string strId;
  std::u16string strName;
  std::u16string strHref;
  std::u16string screenX, screenY, screenXUnits, screenYUnits;
  std::u16string overlayX, overlayY, overlayXUnits, overlayYUnits;
  std::u16string sizeX, sizeY, sizeXUnits, sizeYUnits;
  int nMinLod = 0;
  int nMaxLod = -1;
  _FRECT region;
  double rotation = 0;
};

struct KmlLink {
  int nContainer = 1;
  _FRECT box;
  int nMinLod = 0;
  int nMaxLod = -1;
  int nVisibility = 1;
  std::u16string strHref;
  std::u16string strName;
};

class KmlReader : public HxXmlReader {
public:
  KmlReader();
  ~KmlReader() override;

  void SetCredentials(const char16_t* user, const char16_t* password);
  // A local file: 1 when it was read whole, 0 when it cannot be opened, is
  // not well formed or the progress object stopped the reading.
  int Read(const std::u16string& path, HxProgress* progress);
  // A KML or KMZ reference: a local path or an http or https address.
  int Open(const std::u16string& path, HxProgress* progress);
  // KML bytes in memory, read as the document at `path` (links resolve
  // against its folder).
  int ReadMemory(const void* bytes, size_t count, const std::u16string& path, HxProgress* progress);

  int GetGroundOverlayCount() const { return static_cast<int>(m_groundOverlays.size()); }
  std::u16string GetGroundOverlayBox(int index, _FRECT& box) const;
  std::u16string GetGroundOverlayName(int index) const;
  int GetNetworkLinks(std::vector<KmlLink>& out) const;
  std::u16string GetFolderLinks(std::vector<std::u16string>& out) const;
  void AddExtractedFile(const std::u16string& path);
  void AddExtractedFiles(const std::vector<std::u16string>& paths);
  // A folder whose files local references may name.
  void AddAllowedFolder(const std::u16string& folder);

  // The records as a new project (owned by the caller), or null when there
  // are no containers and no overlays. flags: 1 one flat layer pair for the
  // containers without a region. index > 0 names the render parameters
  // "<title>_<index>". Built with the project code (project/kml/KmlImport.cpp).
  // The ground-overlay loop reports to the progress object of the read (or
  // the one set since) and ends when it asks to stop.
  KvtMgr* Import(const char16_t* title, int flags, int index);
  // The same records with one layer per style (titled with the style's id)
  // instead of per container (project/kml/KmlImportByStyle.cpp).
  KvtMgr* ImportByStyle(const char16_t* title, int flags);
  // The render key of a point pattern made from the icon at the scale (one
  // per icon and scale), 0 when the image cannot be loaded.
  int AddIconPattern(const std::u16string& ref, double scale, RenderParams& params, int number);
  // The packed DIB (std::malloc'd, owned by the caller) of an overlay image
  // reference (PNG, JPEG, BMP or GIF), or null; `transparent` gets the
  // image's transparent colour with the high bit set, or 0 when it has none.
  BITMAPINFOHEADER* LoadOverlayImage(const std::u16string& ref, uint32_t& transparent);
  // Appends a screen overlay for each screen-overlay record whose image
  // loads; the number of records.
  int MakeScreenOverlays(std::vector<KvtScreenOverlay*>& out);
  // The bytes of a reference the document names, under the reader's rules
  // (http and https, local files inside the allowed folders, the fetch cap).
  bool FetchBytes(const std::u16string& ref, std::vector<uint8_t>& data);

  // The progress object the last read was given; the import reports to it.
  // The caller keeps it alive until the import is done, or sets another.
  HxProgress* GetProgress() const { return m_progress; }
  void SetProgress(HxProgress* progress) { m_progress = progress; }

  int OnElement() override;
  virtual int OnLink(KmlContainer& container);
  int NextNode();

  // Records, read directly by the import and the link loader.
  std::u16string m_strPath;
  std::u16string m_strBase;
  int m_nDepth = 0;
  std::set<std::u16string> m_extracted;
  std::u16string m_strUser, m_strPassword;
  std::vector<KmlContainer> m_containers;
  std::vector<KmlGroundOverlay> m_groundOverlays;
  std::vector<KmlScreenOverlay> m_screenOverlays;
  std::map<std::u16string, std::u16string> m_styleMaps;
  std::map<std::u16string, KmlStyle> m_styles;
  std::map<std::u16string, std::map<std::u16string, std::u16string>> m_schemas;
  // The same fields in document order, as (name, type), under the schema's
  // id and under its name: what a SchemaData's schemaUrl names.
  std::map<std::u16string, std::vector<std::pair<std::u16string, std::u16string>>> m_schemaFields;
  // The table type the import gives each typed attribute name (filled by
  // the import from the values of all placemarks).
  std::map<std::u16string, int> m_attrTypes;
  std::map<std::u16string, std::u16string> m_defaultFields;
  std::vector<std::u16string> m_folderLinks;
  std::vector<KmlLink> m_networkLinks;
  std::map<std::u16string, int> m_iconPatterns;
  // Placemarks read without a geometry (a placemark needs a place to become
  // an element, so the import has none for them), linked documents included.
  int m_nWithoutGeometry = 0;
  // Why the last read stopped early (a cap, a link not followed); empty when
  // it did not.
  std::u16string m_strNote;

  // Gives every container, ground overlay and screen overlay its id.
  static int NextId();

private:
  struct Shared;
  int ReadDocument(const std::u16string& path, HxProgress* progress, const void* bytes, size_t count);
  int ReadContainer(KmlContainer& c);
  int ReadPlacemark(KmlContainer& c, KmlPlacemark& pm,
                    const std::map<std::u16string, std::u16string>& fields);
  int ReadMultiGeometry(KmlContainer& c, KmlPlacemark& pm,
                        const std::map<std::u16string, std::u16string>& fields, int& geometry);
  int ReadMultiTrack(KmlContainer& c, KmlPlacemark& pm);
  int ReadPolygon(KmlPlacemark& pm);
  int ReadStyleMap(std::u16string& id, std::u16string& target);
  int ReadStyle(KmlStyle& style);
  int ReadSchema();
  int ReadExtendedData(KmlPlacemark& pm, const std::map<std::u16string, std::u16string>& fields);
  int ReadGroundOverlay(KmlContainer& c);
  int ReadScreenOverlay(KmlContainer& c);
  // Common element rules of placemarks and multi-geometries; 1 when taken.
  int PlacemarkChild(const std::u16string& name, KmlPlacemark& pm,
                     const std::map<std::u16string, std::u16string>& fields, int& geometry, int& result);
  void AddPlacemark(KmlContainer& c, const KmlPlacemark& pm);
  int Value(std::u16string& out);
  int IntValue();
  double DoubleValue();
  void ReportProgress();
  std::u16string Resolve(const std::u16string& href) const;
  void LoadLink(KmlContainer& c, KmlLink& link, const std::u16string& href);
  bool FetchReference(const std::u16string& ref, std::vector<uint8_t>& data, std::u16string& where);
  bool LocalAllowed(const std::string& osPath) const;
  void Merge(KmlReader& child, KmlContainer& c, const KmlLink& link);
  int ReadFromBytes(const std::vector<uint8_t>& data, const std::u16string& reference, const std::u16string& where,
                    HxProgress* progress);

  HxProgress* m_progress = nullptr;
  double m_expected = 1.0;
  int m_bStop = 0;
  int m_nInlineStyles = 0;
  int m_nGroups = 0;
  std::u16string m_lastStart;
  std::shared_ptr<Shared> m_shared;
};

// References and texts.
std::u16string KmlResolveHref(const std::u16string& href, const std::u16string& base, const std::u16string& docPath);
std::u16string KmlSlashToBackslash(const std::u16string& text);
std::u16string KmlCollapseDotDot(const std::u16string& text);
int KmlParseCoordinates(const std::u16string& text, std::vector<_FPOINT>& points);
int KmlParseCoord(const std::u16string& text, _FPOINT& point);
// The KML colour text aabbggrr as a colour word.
uint32_t KmlParseColor(const std::u16string& text);
