// The first drawing layer of a project: a flat, ordered list of points with
// icons, texts, lines, polygons and geodesic circles in longitude and
// latitude degrees, stored as KML (inside the project and as files of its
// own). Elements are addressed by 1-based index; list order is drawing
// order; status 1 marks a live element.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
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

class CJShape : public KvtBase {
public:
  class CJElm {
  public:
    virtual ~CJElm() = default;
    // Empties `out` and writes the byte form; the byte count.
    virtual int Serialize(std::vector<uint8_t>& out) const;
    // Reads a whole byte form; its byte count, 0 when it is short.
    virtual int Deserialize(const std::vector<uint8_t>& bytes);
    void SetStatus(int status) { m_nStatus = status; }
    // The bounding box; the number of points taken into it (0: box untouched).
    virtual int GetBox(_FRECT& box) const;
    virtual void Offset(double dx, double dy);
    std::unique_ptr<CJElm> Clone() const;

    int32_t m_nType = 0;
    int32_t m_nStatus = 1;
    int32_t m_nCFlag = 0;
    int32_t m_nCFlag2 = 0;
    std::u16string m_strName;
    std::u16string m_strDesc;
    std::u16string m_strAttrs;

  protected:
    explicit CJElm(int kind) : m_nType(kind) {}
    void WriteCommon(class ShapeByteWriter& out) const;
    bool ReadCommon(class ShapeByteReader& in);
  };

  class CJPoint : public CJElm {
  public:
    CJPoint() : CJElm(1) {}
    int Serialize(std::vector<uint8_t>& out) const override;
    int Deserialize(const std::vector<uint8_t>& bytes) override;
    int GetBox(_FRECT& box) const override;
    void Offset(double dx, double dy) override;
    std::u16string m_strIcon;
    double m_fIconScale = 1.0;
    _FPOINT m_pt;
  };

  class CJText : public CJElm {
  public:
    CJText() : CJElm(2) {}
    int Serialize(std::vector<uint8_t>& out) const override;
    int Deserialize(const std::vector<uint8_t>& bytes) override;
    int GetBox(_FRECT& box) const override;
    void Offset(double dx, double dy) override;
    uint32_t m_crText = 0xB200FFFF;
    uint32_t m_crTextBack = 0x00FFFFFF;
    double m_fTextScale = 1.0;
    int32_t m_nTextFlags = 0;
    _FPOINT m_pt;
  };

  class CJLine : public CJElm {
  public:
    CJLine() : CJElm(3) {}
    int Serialize(std::vector<uint8_t>& out) const override;
    int Deserialize(const std::vector<uint8_t>& bytes) override;
    int GetBox(_FRECT& box) const override;
    void Offset(double dx, double dy) override;
    int32_t m_nLineStyle = 0;
    double m_fWidth = 1.0;
    uint32_t m_crLine = 0xB200FFFF;
    std::vector<_FPOINT> m_pts;
  };

  class CJPolygon : public CJElm {
  public:
    CJPolygon() : CJElm(4) {}
    int Serialize(std::vector<uint8_t>& out) const override;
    int Deserialize(const std::vector<uint8_t>& bytes) override;
    int GetBox(_FRECT& box) const override;
    void Offset(double dx, double dy) override;
    int32_t m_nLineStyle = 0;
    double m_fWidth = 0.0;
    uint32_t m_crLine = 0xB200FFFF;
    int32_t m_nFillStyle = 1;
    uint32_t m_crFill = 0x7F00FF80;
    std::vector<_FPOINT> m_pts;
  };

  class CJCircle : public CJElm {
  public:
    CJCircle() : CJElm(5) {}
    int Serialize(std::vector<uint8_t>& out) const override;
    int Deserialize(const std::vector<uint8_t>& bytes) override;
    int GetBox(_FRECT& box) const override;
    void Offset(double dx, double dy) override;
    // Rebuilds the ring (180 segments) and stores centre and radius; the
    // ring's point count.
    int SetCircle(const _FPOINT& centre, double metres);
    int32_t m_nLineStyle = 0;
    double m_fWidth = 1.0;
    uint32_t m_crLine = 0xB200FFFF;
    int32_t m_nFillStyle = 1;
    uint32_t m_crFill = 0x7F00FF80;
    _FPOINT m_ptCenter;
    double m_fRadius = 0.0;
    std::vector<_FPOINT> m_pts;
  };

  struct CJLabelStyle {
    uint32_t color = 0xB200FFFF;
    double scale = 1.0;
  };
  struct CJIconStyle {
    std::u16string href;
    double scale = 1.0;
  };
  struct CJLineStyle {
    uint32_t color = 0xB200FFFF;
    double width = 1.0;
  };
  struct CJPolyStyle {
    uint32_t color = 0x7F00FF80;
    int32_t fill = 1;
  };

  // The GI XML import (shape/gixml/GsiCJImport.h) and export (shape/gixml/GsiCJExport.cpp).
  class GsiCJImport;
  int WriteGiXml(const std::u16string& path) const;

  CJShape();
  ~CJShape() override;
  CJShape(const CJShape&) = delete;
  CJShape& operator=(const CJShape&) = delete;

  void SetId(int id) override;
  BOOL WriteBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL LoadFile(const std::u16string& path, int* error = nullptr, HxProgress* progress = nullptr) override;

  // ---- lookups (1-based) ----
  int GetElementCount() const { return static_cast<int>(m_elements.size()); }
  CJElm* GetElement(int i) const;
  CJElm* GetLiveElement(int i) const;
  int CountLiveElements() const;
  int HasLiveElement() const;
  // Takes the element (closing a polygon's or circle's ring), marks the
  // layer modified; the new count.
  int AddElement(std::unique_ptr<CJElm> element);

  // ---- editing (1-based; each change marks the layer modified) ----
  // A copy of the given element appended; the new count.
  int AddPoint(const CJPoint& e) { return AddElement(std::make_unique<CJPoint>(e)); }
  int AddText(const CJText& e) { return AddElement(std::make_unique<CJText>(e)); }
  int AddLine(const CJLine& e) { return AddElement(std::make_unique<CJLine>(e)); }
  int AddPolygon(const CJPolygon& e) { return AddElement(std::make_unique<CJPolygon>(e)); }
  int AddCircle(const CJCircle& e) { return AddElement(std::make_unique<CJCircle>(e)); }
  // 0 (the element not taken) when i < 1; past the end appended; the count.
  int InsertElement(int i, std::unique_ptr<CJElm>& element);
  // 0 when i < 1; past the end appended; else the old element destroyed; i.
  int ReplaceElement(int i, std::unique_ptr<CJElm>& element);
  // Takes the element out (into `taken` when given, else destroyed); 0
  // when i is out of range.
  int DeleteElement(int i, std::unique_ptr<CJElm>* taken = nullptr);
  int MoveToTop(int i);
  int MoveToBottom(int i);
  int RemoveAll();
  // The union of the boxes from the last element down; 0 as soon as an
  // element is not live (the box keeps what was merged).
  int GetExtent(_FRECT& box) const;
  int GetElementBox(int i, _FRECT& box) const;
  // The element under (x, y) within the tolerance ellipse (tx, ty), else a
  // polygon or circle holding the point; 0 when none.
  int HitTest(const _FPOINT& point, double tx, double ty) const;

  // ---- whole-layer copies ----
  std::unique_ptr<CJShape> Duplicate();
  // Moves the source's live elements here, in order; how many.
  int TakeElementsFrom(CJShape& source);

  // The element of a byte form (kinds 1 to 5), null for any other kind or a
  // short form.
  static std::unique_ptr<CJElm> ElementFromBytes(const std::vector<uint8_t>& bytes);

  // ---- KML ----
  int WriteKml(CFile* target);
  int ReadKml(const std::u16string& path);
  // The same reader over bytes in memory.
  int ReadKmlMemory(const void* bytes, size_t count);
  // The style ids' unique numbers (tests give a fixed source).
  void SetUidSource(std::function<uint64_t()> source) { m_uidSource = std::move(source); }

  // ---- project members ----
  int WriteToStream(CFile* target, int* error, HxProgress* progress);
  // The next `count` bytes of the source as the layer's KML; 0 when the
  // source holds fewer (nothing is read then).
  int ReadEmbedded(CFile* source, uint64_t count, int* error, HxProgress* progress);

  // ---- undo and redo (this layer's own stacks) ----
  // Opens a step; record each change: RecordModify (i) before changing
  // element i, RecordDelete (i) before removing it, RecordAdd (i) after
  // adding the element that now has index i.
  int BeginUndoStep(const char16_t* name);
  int RecordModify(int i);
  int RecordAdd(int i);
  int RecordDelete(int i);
  // The number of actions applied; 0 without a step.
  int Undo();
  int Redo();
  // 0 without a step; else the number of steps and the top step's name.
  int GetUndoStep(std::u16string* name) const;
  int GetRedoStep(std::u16string* name) const;
  void ClearUndo();

  // ---- icons (the renderer asks for every point it draws) ----
  // The icon of a reference, loaded on first use and kept (an empty block
  // when it cannot be loaded, also kept); the block is shared, not copied.
  StyleBlock GetIconImage(const std::u16string& ref);
  // The icon of a reference as LoadShapeIcon reads it, uncached.
  StyleBlock LoadIconImage(const std::u16string& ref) const { return LoadShapeIcon(ref, m_icons.Folders()); }
  // The folders relative and local icon paths may be read from (the project's folder).
  void SetIconFolders(std::vector<std::u16string> folders) { m_icons.SetFolders(std::move(folders)); }
  const std::vector<std::u16string>& IconFolders() const { return m_icons.Folders(); }
  size_t CachedIconCount() const { return m_icons.Size(); }

  // ---- the class registry ----
  static int GetInstanceCount();
  static int GetAllInstances(std::vector<CJShape*>& out);
  static CJShape* FindById(int id);
  static KvtIdRegistry<CJShape>& GetRegistry();

private:
  int ReadKmlWith(HxXmlReader& reader);
  void ReadKmlStyle(HxXmlReader& reader);
  void ReadKmlFolder(HxXmlReader& reader);
  void ReadKmlPlacemark(HxXmlReader& reader);

  std::vector<std::unique_ptr<CJElm>> m_elements;
  ShapeIconCache m_icons;
  std::unique_ptr<ShapeUndoStack<CJShape>> m_pUndo;
  std::unique_ptr<ShapeUndoStack<CJShape>> m_pRedo;
  std::map<std::u16string, CJLabelStyle> m_labelStyles;
  std::map<std::u16string, CJIconStyle> m_iconStyles;
  std::map<std::u16string, CJLineStyle> m_lineStyles;
  std::map<std::u16string, CJPolyStyle> m_polyStyles;
  std::function<uint64_t()> m_uidSource;
};

// Symbol and text sizes given as classes.
double ScaleBySizeClass(double size, int sizeClass);
int SizeClassOf(double a, double b);
