// KvtBaseParser: the XML reader of every document. It streams the file and
// hands each element, as it completes, to the document on top of its target
// stack (KvtBase::OnXmlStart / OnXmlElement / OnXmlEnd / OnXmlClose); a
// document that contains others pushes the contained one while its element is
// open. It resolves and loads the picture files that style elements name; the
// style elements themselves (ArcPen, PolBrush, PntPat, VSymbol) are read by
// the style library (style/StyleXml.h).
#pragma once

#include <string>
#include <vector>

#include "doc/StyleBlock.h"
#include "util/HxXmlParser.h"

class CFile;
class KvtBase;

class KvtBaseParser : public HxXmlParserEx {
public:
  // defaultResult: what OnElement answers while no target is set.
  explicit KvtBaseParser(int defaultResult = 1);
  ~KvtBaseParser() override;

  // Reads `length` bytes (0: the rest of the file) from the file's position,
  // takes the file's path as the document path and parses them into the
  // tree. 0 when the bytes are not all there (nothing parsed), else 1; the
  // parse's own result goes to `parsed`.
  int ParseFileBytes(CFile* file, int length, int* parsed = nullptr);

  // Path of the file being read; picture files are resolved against its folder.
  void SetDocPath(const std::u16string& path) { m_strDocPath = path; }
  const std::u16string& GetDocPath() const { return m_strDocPath; }

  // Targets (not owned). A target pushed during OnXmlStart of an element gets
  // every event inside it and leaves the stack at that element's end.
  void PushTarget(KvtBase* document);
  void PopTarget();
  KvtBase* TopTarget() const { return m_targets.empty() ? nullptr : m_targets.back(); }
  int GetDepth() const { return m_nDepth; }

  // The running count of members the documents of this parse have taken
  // (each call counts one more), for their member cap.
  int CountMember() { return ++m_nMembers; }

  // A stack of ints kept for the documents' own use.
  int PushState(int state);
  void PopState();
  int TopState() const { return m_states.empty() ? 0 : m_states.back(); }

  // The full path of a picture file named in the document: a name relative to
  // the document's folder, or an absolute path inside that folder. Names that
  // climb out of it ("..") and absolute paths elsewhere give an empty text,
  // as does any name while the document path is unknown or a URL, and a URL.
  std::u16string ResolvePath(const std::u16string& text) const;
  // The packed DIB of the picture file the element's text names, loaded
  // through the picture hooks (XmlPictures.h); empty when it cannot be loaded.
  StyleBlock LoadBitmapFile(const COXParserElement* element) const;

  // Element events raised by the base parser.
  int OnStartElement(COXParserElement* element, int depth) override;
  int OnElement(COXParserElement* element, int depth) override;
  void OnEndElement(COXParserElement* element, int depth) override;

private:
  std::u16string m_strDocPath;
  std::vector<KvtBase*> m_targets;
  std::vector<int> m_depths;
  std::vector<int> m_states;
  int m_nDepth = 0;
  int m_nMembers = 0;
  int m_nDefaultResult;
};
