// CLineSymbol: the line-symbol library "kvt.sym" as one document. It loads the
// symbol lists from the binary form or, failing that, from the XML text form,
// writes both forms, and finds a definition by its style id. The loaded lists
// are read-only once loaded and shared by every painter of the process (one
// immutable table held by shared pointer, swapped whole by a later load);
// everything that changes while a symbol is drawn lives in a per-drawing state
// (SymDrawState), never here.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "doc/KvtBase.h"
#include "render/sym/SymModel.h"

class HxXmlWriter;

// The loaded lists, in load order (at most 30).
struct SymLibraryLists {
  std::vector<SYMLIST> lists;
};

// What a look-up found.
struct SymFound {
  const SYMLIST* list = nullptr;
  const SYMDEF* def = nullptr;
};

class CLineSymbol : public KvtBase {
  KVT_DECLARE_DYNCREATE(CLineSymbol)

public:
  // Reads "PenSquare" and "SinDev" of section "LineSymbol" (defaults 0 and -1).
  CLineSymbol();
  ~CLineSymbol() override;

  // 1 when the path was read as a binary library or as the text form. A load
  // that fails leaves the lists that were read.
  int Load(const std::u16string& path);
  // The binary reader alone: 1 when the path holds a binary library.
  int ReadFile(const std::u16string& path);
  // Writes the binary form (temporary file beside the target, then renamed).
  int SaveSymbolFile(const std::u16string& path) const;

  // The lists as loaded; stays valid while the caller holds it.
  std::shared_ptr<const SymLibraryLists> Lists() const;
  int ListCount() const;
  // Replaces the lists (tests and the editor's callers).
  void SetLists(std::vector<SYMLIST> lists);

  // The definition a style id names in `lists`: the lists of the id's type and
  // key searched from the last to the first, the first definition in use (ID
  // 1, or any with `all`) whose ATTR matches.
  static SymFound FindSymbol(const SymLibraryLists& lists, int id, int all);

  int GetSinDev() const { return m_nSinDev; }
  int GetPenSquare() const { return m_nPenSquare; }

  // The text form.
  int OnXmlElement(COXParserElement* element, KvtBaseParser* parser) override;
  BOOL WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) override;
  // Element readers (1 kept, 0 refused) and writers of the text form.
  int ReadXmlSymList(const COXParserElement* e, SYMLIST& out);
  int ReadXmlSymDef(const COXParserElement* e, SYMDEF& out);
  int ReadXmlSLine(const COXParserElement* e, SLINE& out);
  int ReadXmlUsrPhase(const COXParserElement* e, USRPHASE& out);
  int ReadXmlUsrLine(const COXParserElement* e, USRLINE& out);
  int ReadXmlUsrCircle(const COXParserElement* e, USRCIRCLE& out);
  int ReadXmlPart(const COXParserElement* e, PART& out);
  int WriteXmlSymList(HxXmlWriter* w, int depth, const SYMLIST& s);
  int WriteXmlSymDef(HxXmlWriter* w, int depth, const SYMDEF& d);
  int WriteXmlSLine(HxXmlWriter* w, int depth, const SLINE& l);
  int WriteXmlUsrPhase(HxXmlWriter* w, int depth, const USRPHASE& p);
  int WriteXmlUsrLine(HxXmlWriter* w, int depth, const USRLINE& l);
  int WriteXmlUsrCircle(HxXmlWriter* w, int depth, const USRCIRCLE& c);
  int WriteXmlPart(HxXmlWriter* w, int depth, const PART& p);

  // The type of the list being read or written (chooses the part vocabulary).
  int m_nCurType = 0;

private:
  int m_nSinDev = -1;
  int m_nPenSquare = 0;
  mutable std::mutex m_swap;  // guards the pointer only; the table itself never changes
  std::shared_ptr<const SymLibraryLists> m_lists;
  // The lists being read by a load (the text reader appends here).
  std::vector<SYMLIST>* m_loading = nullptr;
};

// Keyword texts of the text form.
const char16_t* SymTypeKeyword(int type);
int SymTypeFromKeyword(const std::u16string& text);  // 0 when none
