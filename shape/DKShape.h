// The second drawing layer of a project: a flat, ordered list of labelled
// points, lines, multi-part lines drawn over an optional second line, and
// filled polygons (some standing for circles) in longitude and latitude
// degrees, stored as KML. Elements are addressed by 1-based index; list
// order is drawing order; status 1 marks a live element.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "doc/KvtBase.h"
#include "doc/KvtIdRegistry.h"
#include "doc/StyleBlock.h"
#include "shape/ShapeIcons.h"
#include "util/HxRecords.h"

class CFile;
template <class Layer>
class ShapeUndoStack;
class HxXmlReader;
class HxXmlWriter;
class RenderParams;
class ShapeByteReader;
class ShapeByteWriter;

// A closed ring of n + 1 points around the centre: planar (mode bit 0, r in
// the coordinates' units, counter-clockwise from +x) or geodesic (r in
// metres on GRS80, clockwise from north).
int MakeCircleRing(const _FPOINT& centre, double r, std::vector<_FPOINT>& ring, int n, int mode);
// The same with r the distance from the centre to `through`.
int MakeCircleRingThrough(const _FPOINT& centre, const _FPOINT& through, std::vector<_FPOINT>& ring, int n, int mode);

class DKShape : public KvtBase {
public:
  using AttrList = std::vector<std::pair<std::u16string, std::u16string>>;

  class DKElm {
  public:
    virtual ~DKElm() = default;
    virtual int Serialize(std::vector<uint8_t>& out) const;
    // A whole byte form; its byte count, 0 when it is short.
    virtual int Deserialize(const std::vector<uint8_t>& bytes);
    void SetStatus(int status) { m_nStatus = status; }
    virtual int GetBox(_FRECT& box) const;
    virtual void Offset(double dx, double dy);
    // The text that groups elements of one look in the KML form.
    virtual std::u16string GetStyleKey() const { return {}; }
    std::unique_ptr<DKElm> Clone() const;
    // Turns a description that is an HTML table into attribute pairs: 0 for
    // an empty description, 1 when it stays, 2 when pairs were taken.
    int ParseDescTable();

    int32_t m_nType = 0;
    int32_t m_nStatus = 1;
    int32_t m_nSpare1 = 0;
    int32_t m_nSpare2 = 0;
    std::u16string m_strName;
    std::u16string m_strDesc;
    AttrList m_attrs;

  protected:
    explicit DKElm(int kind) : m_nType(kind) {}
    void WriteCommon(ShapeByteWriter& out) const;
    bool ReadCommon(ShapeByteReader& in);
  };

  class DKPoint : public DKElm {
  public:
    DKPoint() : DKElm(1) {}
    int Serialize(std::vector<uint8_t>& out) const override;
    int Deserialize(const std::vector<uint8_t>& bytes) override;
    int GetBox(_FRECT& box) const override;
    void Offset(double dx, double dy) override;
    std::u16string GetStyleKey() const override;
    _FPOINT m_pt;
    std::u16string m_strIcon;
    double m_fIconScale = 1.0;
    int32_t m_nIconAlpha = 255;
    uint32_t m_crLabel = 0xDDAA0000;
    double m_fLabelScale = 1.0;
  };

  class DKLine : public DKElm {
  public:
    DKLine() : DKElm(3) {}
    int Serialize(std::vector<uint8_t>& out) const override;
    int Deserialize(const std::vector<uint8_t>& bytes) override;
    int GetBox(_FRECT& box) const override;
    void Offset(double dx, double dy) override;
    std::u16string GetStyleKey() const override;
    std::vector<_FPOINT> m_pts;
    double m_fWidth = 5.0;
    uint32_t m_crLine = 0x7F0000FF;
  };

  class DKMLine : public DKElm {
  public:
    DKMLine() : DKElm(13) {}
    int Serialize(std::vector<uint8_t>& out) const override;
    int Deserialize(const std::vector<uint8_t>& bytes) override;
    int GetBox(_FRECT& box) const override;
    void Offset(double dx, double dy) override;
    std::u16string GetStyleKey() const override;
    std::vector<std::vector<_FPOINT>> m_parts;
    double m_fWidth = 5.0;
    double m_fWidthB = 0.0;
    uint32_t m_crLine = 0x7F0000FF;
    uint32_t m_crLineB = 0x00FFFFFF;
  };

  class DKPolygon : public DKElm {
  public:
    DKPolygon() : DKElm(4) {}
    int Serialize(std::vector<uint8_t>& out) const override;
    int Deserialize(const std::vector<uint8_t>& bytes) override;
    int GetBox(_FRECT& box) const override;
    void Offset(double dx, double dy) override;
    std::u16string GetStyleKey() const override;
    // A geodesic ring of 180 segments around the centre, the circle flag
    // set; the ring's point count.
    int MakeCircle(const _FPOINT& centre, double metres);
    // Not in the byte form: a copy made through bytes is a plain polygon.
    int32_t m_bCircle = 0;
    std::vector<_FPOINT> m_pts;
    double m_fWidth = 5.0;
    uint32_t m_crLine = 0x7F0000FF;
    uint32_t m_crFill = 0x7F00FF00;
  };

  // One KML style as the reader collects it.
  struct DKStyle {
    std::u16string m_strId;
    std::u16string m_strHref;
    double m_fIconScale = 1.0;
    uint32_t m_crLabel = 0xDDAA0000;
    double m_fLabelScale = 1.0;
    double m_fWidth = 5.0;
    uint32_t m_crLine = 0x7F0000FF;
    uint32_t m_crPoly = 0x7F00FF00;
    double m_fWidthB = 0.0;
    uint32_t m_crLineB = 0x00FFFFFF;
  };

  DKShape();
  ~DKShape() override;
  DKShape(const DKShape&) = delete;
  DKShape& operator=(const DKShape&) = delete;

  void SetId(int id) override;
  BOOL WriteBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL LoadFile(const std::u16string& path, int* error = nullptr, HxProgress* progress = nullptr) override;

  int GetElementCount() const { return static_cast<int>(m_elements.size()); }
  DKElm* GetElement(int i) const;
  DKElm* GetLiveElement(int i) const;
  int CountLiveElements() const;
  int HasLiveElement() const;
  int AddElement(std::unique_ptr<DKElm> element);
  void SetRenderParams(RenderParams* params) { m_pRenderParams = params; }
  RenderParams* GetRenderParams() const { return m_pRenderParams; }

  // ---- editing (1-based; each change marks the layer modified) ----
  int AddPoint(const DKPoint& e) { return AddElement(std::make_unique<DKPoint>(e)); }
  int AddLine(const DKLine& e) { return AddElement(std::make_unique<DKLine>(e)); }
  int AddMLine(const DKMLine& e) { return AddElement(std::make_unique<DKMLine>(e)); }
  int AddPolygon(const DKPolygon& e) { return AddElement(std::make_unique<DKPolygon>(e)); }
  // 0 (the element not taken) when i < 1; past the end appended; the count.
  int InsertElement(int i, std::unique_ptr<DKElm>& element);
  // 0 when i < 1; i when replaced; the count when appended past the end.
  int ReplaceElement(int i, std::unique_ptr<DKElm>& element);
  // Sets the status to 0; with `remove` also takes it out and deletes it.
  int DeleteElement(int i, int remove);
  int MoveToTop(int i);
  int MoveToBottom(int i);
  int RemoveAll();
  void RemoveAllIfLive();
  // Drops every element that is not live and clears the undo stacks.
  void Compact();
  int SetAlpha(int alpha);
  int GetAlpha() const;
  int GetElementBox(int i, _FRECT& box) const;
  int GetExtent(_FRECT& box) const;
  int HitTest(const _FPOINT& point, double tx, double ty) const;

  // Kinds 1, 3, 13 and 4; null for any other kind or a short form.
  static std::unique_ptr<DKElm> ElementFromBytes(const std::vector<uint8_t>& bytes);

  int WriteKml(CFile* target);
  int ReadKml(const std::u16string& path);
  int ReadKmlMemory(const void* bytes, size_t count);
  static void WriteKmlDescription(HxXmlWriter& writer, const DKElm& element);
  static int ParseKmlCoordinates(std::u16string_view text, std::vector<_FPOINT>& points);

  int WriteToStream(CFile* target, int* error, HxProgress* progress);
  int ReadEmbedded(CFile* source, uint64_t count, int* error, HxProgress* progress);
  // A new layer holding the source as its KML form carries it.
  static std::unique_ptr<DKShape> Duplicate(DKShape& source);
  // Appends copies of the other layer's live elements; how many.
  int AppendFrom(const DKShape& other);

  // ---- undo and redo: this layer's own stacks, used as CJShape's ----
  int BeginUndoStep(const char16_t* name);
  int RecordModify(int i);
  int RecordAdd(int i);
  int RecordDelete(int i);
  int Undo();
  int Redo();
  int GetUndoStep(std::u16string* name) const;
  int GetRedoStep(std::u16string* name) const;
  void ClearUndo();

  // ---- icons (the renderer asks for every point it draws) ----
  // The icon of a reference, loaded on first use and kept (an empty block
  // when it cannot be loaded, also kept); the block is shared, not copied.
  // A reference that reads as a number other than 0 is first looked up as
  // the point pattern of that render key in the layer's render parameters.
  StyleBlock GetIconImage(const std::u16string& ref);
  // The icon of a reference as LoadShapeIcon reads it, uncached.
  StyleBlock LoadIconImage(const std::u16string& ref) const { return LoadShapeIcon(ref, m_icons.Folders()); }
  // The folders relative and local icon paths may be read from (the project's folder).
  void SetIconFolders(std::vector<std::u16string> folders) { m_icons.SetFolders(std::move(folders)); }
  const std::vector<std::u16string>& IconFolders() const { return m_icons.Folders(); }
  size_t CachedIconCount() const { return m_icons.Size(); }

  static int GetInstanceCount();
  static int GetAllInstances(std::vector<DKShape*>& out);
  static DKShape* FindById(int id);
  static KvtIdRegistry<DKShape>& GetRegistry();

private:
  int ReadKmlWith(HxXmlReader& reader);
  void ReadKmlStyle(HxXmlReader& reader);
  void ReadKmlDocument(HxXmlReader& reader);
  void ReadKmlFolder(HxXmlReader& reader);
  void ReadKmlPlacemark(HxXmlReader& reader, const std::u16string* folderName);

  std::vector<std::unique_ptr<DKElm>> m_elements;
  ShapeIconCache m_icons;
  std::unique_ptr<ShapeUndoStack<DKShape>> m_pUndo;
  std::unique_ptr<ShapeUndoStack<DKShape>> m_pRedo;
  std::map<std::u16string, DKStyle> m_styles;
  RenderParams* m_pRenderParams = nullptr;
};
