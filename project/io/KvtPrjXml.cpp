// The XML project description: the reader hooks the document dispatcher
// calls while a description is parsed (the body writer: KvtPrjXmlWrite.cpp).
// Members read their own elements; elements of classes this build does not
// hold are passed to a sink so that nothing inside them reaches the project.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "doc/DocLoadReason.h"
#include "doc/KvtBaseParser.h"
#include "doc/KvtScript.h"
#include "elev/KvtHMeshMgr.h"
#include "elev/KvtTin.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/dispmode/ProjectDispModes.h"
#include "project/io/KvtPrjFileSteps.h"
#include "project/io/KvtPrjFolderXml.h"
#include "project/KvtPrjStore.h"
#include "project/io/KvtPrjXmlKeys.h"
#include "project/io/KvtPrjXmlWrite.h"
#include "project/io/ProjectFile.h"
#include "project/KvtSysEnv.h"
#include "style/RenderParams.h"
#include "style/StyleXml.h"
#include "util/HxBlobText.h"
#include "util/HxConf.h"
#include "util/HxLog.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWai.h"

namespace {

std::mutex g_keyLock;
std::u16string g_scriptKey;  // empty: the setting

// Takes every element of a member whose class this build does not hold.
KvtBase& Sink() {
  static thread_local KvtBase sink;
  return sink;
}

// The CDATA text as the writer gave it: the section's own line break and the
// indentation before its closing line are not part of it.
std::u16string CDataText(const COXParserObject* element) {
  std::u16string text;
  HxXmlElementCData(element, text);
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
  if (end >= 2 && text.compare(end - 2, 2, u"\r\n") == 0) text.resize(end - 2);
  return text;
}

bool Is(const COXParserObject* element, const char16_t* name) { return HxEqualsNoCase(element->GetName(), name); }

// The member cap of the parse running on this thread, read at its first member.
thread_local int t_memberCap = kPrjXmlDefaultMaxMembers;

// Counts one member (a layer, table, palette, display mode or picture) of
// the description; past "ProjectXml" "MaxMembers" the parse stops and the
// load fails with the reason.
bool AdmitMember(KvtBaseParser* parser) {
  const int n = parser->CountMember();
  if (n == 1) t_memberCap = std::max(1, HxConfGetInt(u"ProjectXml", u"MaxMembers", kPrjXmlDefaultMaxMembers));
  if (n <= t_memberCap) return true;
  const std::u16string reason = u"The project description holds more than " + HxU16FromAscii(std::to_string(t_memberCap)) +
                                u" members (layers, tables, palettes, display modes and pictures; ProjectXml MaxMembers)";
  DocSetLoadReason(reason);
  parser->StopParse(reason);
  parser->PushTarget(&Sink());
  return false;
}

// Moves the root's items into a pending list, deals them back by the folder
// element and returns what it left over to the root (duplicates deleted).
template <class T>
void ReadTreeElement(const COXParserElement* element, KvtFolder<T>* root, const char16_t* subFolder) {
  // The root's own items at once (taking them one by one from the front
  // cost a scan of the tree each), then any a sub-folder holds.
  std::vector<T*> pending = root->TakeOwnItems();
  while (T* item = root->GetAt(0)) {
    pending.push_back(item);
    root->RemoveAt(0, 0);
  }
  ReadFolderTreeXml(element, root, pending, subFolder);
  if (!pending.empty())
    HxLogPrint(u"KvtMgr XML: %d item(s) beyond the folder counts placed in the root folder",
               static_cast<int>(pending.size()));
  for (T* item : pending) {
    std::unique_ptr<T> owned(item);
    if (root->Add(item)) owned.release();  // the tree owns it
  }
  root->SetModified(0, 1, 9999);
}

}  // namespace

void KvtPrjSetXmlScriptKey(const std::u16string& key) {
  std::lock_guard<std::mutex> lock(g_keyLock);
  g_scriptKey = key;
}

std::u16string KvtPrjXmlScriptKey() {
  {
    std::lock_guard<std::mutex> lock(g_keyLock);
    if (!g_scriptKey.empty()) return g_scriptKey;
  }
  const std::u16string key = HxConfGetString(u"ProjectXml", u"ScriptKey", kPrjXmlScriptKeyDefault);
  return key.empty() ? std::u16string(kPrjXmlScriptKeyDefault) : key;
}

namespace {

std::u16string CredentialKey(const char16_t* name, const char16_t* fallback) {
  const std::u16string key = HxConfGetString(u"ProjectXml", name, fallback);
  return key.empty() ? std::u16string(fallback) : key;
}

std::u16string BlobOf(const std::u16string& text, const std::u16string& key) {
  if (text.empty()) return {};
  HxBlobText blob;
  blob.SetCompress(0);
  blob.SetKey(key.c_str());
  std::u16string out;
  blob.EncodeToString(text.data(), static_cast<int64_t>(text.size() * sizeof(char16_t)), out, 0);
  return out;
}

}  // namespace

std::u16string KvtPrjXmlEncodeUserName(const std::u16string& user) {
  return BlobOf(user, CredentialKey(u"CredentialKeyB", kPrjXmlCredentialKeyBDefault));
}

std::u16string KvtPrjXmlEncodePassword(const std::u16string& password) {
  const std::u16string inner = BlobOf(password, CredentialKey(u"CredentialKeyA", kPrjXmlCredentialKeyADefault));
  return BlobOf(inner, CredentialKey(u"CredentialKeyB", kPrjXmlCredentialKeyBDefault));
}

// ---- reading ---------------------------------------------------------------------------

void KvtPrjOnXmlStart(KvtMgr& project, COXParserElement* element, KvtBaseParser* parser) {
  if (!element || !parser) return;
  const bool member = Is(element, u"KvtLayer") || Is(element, u"KvtDb") || Is(element, u"RenderParams") ||
                      (Is(element, u"KvtDispMode") && parser->IsInElement(u"KvtDispModes", 1)) ||
                      (Is(element, u"KvtPicture") && parser->IsInElement(u"KvtPictures", 1));
  if (member && !AdmitMember(parser)) return;
  if (Is(element, u"KvtLayer")) {
    auto layer = std::make_unique<KvtLayer>();
    parser->PushTarget(layer.get());
    project.GetLayerFolder()->AppendNew(std::move(layer));  // the layer tree owns it
  } else if (Is(element, u"KvtDb")) {
    auto db = std::make_unique<KvtDb>();
    parser->PushTarget(db.get());
    project.GetDbFolder()->AppendNew(std::move(db));  // the table tree owns it
  } else if (Is(element, u"RenderParams")) {
    auto params = std::make_unique<RenderParams>();
    parser->PushTarget(params.get());
    project.AddRenderParams(params.release());  // the render-parameter tree owns it
  } else if (Is(element, u"SystemPalette")) {
    auto params = std::make_unique<RenderParams>();
    parser->PushTarget(params.get());
    project.SetStoredRenderParams(params.release());  // the project owns it
  } else if (Is(element, u"AreaMap")) {
    int open = 0;
    for (const std::u16string& name : parser->GetNameStack())
      if (HxEqualsNoCase(name, u"AreaMap")) ++open;
    if (open >= kPrjXmlMaxNesting) {
      parser->PushTarget(&Sink());
      return;
    }
    auto area = std::make_unique<KvtMgr>(nullptr, 1);
    parser->PushTarget(area.get());
    project.SetLinkedProject(area.release());  // the project owns it
  } else if (Is(element, u"KvtDispMode") && parser->IsInElement(u"KvtDispModes", 1) &&
             parser->IsInElement(u"KvtProject", 2)) {
    auto mode = std::make_unique<KvtDispMode>();
    parser->PushTarget(mode.get());
    project.AddDispMode(mode.release(), 0);  // the display-mode tree owns it
  } else if (Is(element, u"KvtPicture") && parser->IsInElement(u"KvtPictures", 1)) {
    auto picture = std::make_unique<KvtPicture>();
    picture->SetMgr(&project);
    parser->PushTarget(picture.get());
    project.AddPicture(picture.release());  // the picture tree owns it
  } else if (Is(element, u"KvtQShape") && parser->IsInElement(u"KvtProject", 1) && project.GetQShape()) {
    parser->PushTarget(project.GetQShape());
  } else if (Is(element, u"KvtWai") && parser->IsInElement(u"KvtProject", 1) && project.GetWai()) {
    parser->PushTarget(project.GetWai());
  } else if (Is(element, u"KvtWaLine") && parser->IsInElement(u"KvtProject", 1) && project.GetWaLine()) {
    parser->PushTarget(project.GetWaLine());
  } else if (Is(element, u"KvtHMeshProject") && parser->IsInElement(u"KvtProject", 1)) {
    auto mesh = std::make_unique<KvtHMeshMgr>();
    parser->PushTarget(mesh.get());
    project.SetHMeshMgr(mesh.release());  // the project owns it
  } else if ((Is(element, u"IndexMap") || Is(element, u"ThumbnailImage")) && parser->IsInElement(u"KvtProject", 1)) {
    auto image = std::make_unique<KvtImage>();
    parser->PushTarget(image.get());
    if (Is(element, u"IndexMap")) project.SetIndexMap(image.release());  // the project owns it
    else project.SetThumbnail(image.release());
  } else if (Is(element, u"KvtTin") && parser->IsInElement(u"KvtProject", 1)) {
    auto tin = std::make_unique<KvtTin>();
    parser->PushTarget(tin.get());
    project.SetTin(tin.release());  // the project owns it
  } else if ((Is(element, u"KvtDispMode") &&
              (parser->IsInElement(u"KvtProject", 1) || parser->IsInElement(u"KvtProject", 2))) ||
             Is(element, u"IndexMap") || Is(element, u"ThumbnailImage") || Is(element, u"KvtQShape") ||
             Is(element, u"KvtPicture") || Is(element, u"KvtHMeshProject") || Is(element, u"KvtWaLine") ||
             Is(element, u"KvtWai") || Is(element, u"KvtTin") || Is(element, u"KvtPrintInfos") ||
             Is(element, u"BkProjects")) {
    parser->PushTarget(&Sink());
  }
}

int KvtPrjOnXmlElement(KvtMgr& project, COXParserElement* element, KvtBaseParser* parser) {
  if (!element || element->GetName().empty()) return 0;
  const bool inProject = parser && parser->IsInElement(u"KvtProject", 1);
  if (Is(element, u"KvtProject")) {
    KvtPrjOnXmlClose(project, parser);
    return 1;
  }
  if (Is(element, u"Title") && inProject) {
    KvtPrjFileSteps::SetStoredTitle(project, HxXmlElementText(element));
    return 1;
  }
  if (Is(element, u"Memo") && inProject) {
    project.PrjStore().m_strMemo = CDataText(element);
    return 1;
  }
  if (Is(element, u"KvtLayers")) {
    if (const COXAttribute* at = element->FindAttribute(u"CurLayerPos")) {
      const int index = HxXmlAttrInt(at);
      if (index >= 0) project.SetBaseLayer(index, 1);
    }
    return 0;
  }
  if (Is(element, u"RootLayerFolder")) {
    ReadTreeElement(element, project.GetLayerFolder(), u"LayerFolder");
    return 1;
  }
  if (Is(element, u"RootDbFolder")) {
    ReadTreeElement(element, project.GetDbFolder(), u"DbFolder");
    return 1;
  }
  if (Is(element, u"KvtRenderParams")) {
    project.GetRenderParamsFolder()->SetModified(0, 0, 9999);
    return 1;
  }
  if (Is(element, u"KvtTin") && inProject && project.GetTin()) {
    // The network's target ends with its element: it reads the whole element here.
    project.GetTin()->OnXmlElement(element, parser);
    return 1;
  }
  if (Is(element, u"SystemEnvParams")) {
    project.GetSysEnv()->ReadXml(element);
    return 0;
  }
  if (Is(element, u"ProjectScript")) {
    for (int i = 0; i < element->NumObjects(); ++i) {
      const COXParserObject* child = element->GetObject(i);
      if (!child || !child->IsElement() || !Is(child, u"Script")) continue;
      const auto* script = static_cast<const COXParserElement*>(child);
      const COXAttribute* encodeAttr = script->FindAttribute(u"Encode");
      std::u16string text;
      if (encodeAttr && HxXmlAttrInt(encodeAttr)) {
        const std::u16string key = KvtPrjXmlScriptKey();
        HxXmlElementBlobText(script, 1, key.c_str(), text);
      } else {
        text = CDataText(script);
      }
      if (!text.empty()) project.Script().SetScript(text.c_str(), project.Script().GetScriptFlags());
    }
    return 1;
  }
  if (Is(element, u"KvtDispModes")) {
    // The first display mode read is the default one.
    if (KvtDispMode* first = project.GetDispModeFolder()->GetAt(0)) {
      project.GetDispModeFolder()->RemoveById(first->GetId(), 0);
      const std::unique_ptr<KvtDispMode> owned(first);
      KvtPrjSetDispMode(project, first);
    }
    project.GetDispModeFolder()->SetModified(0, 1, 9999);
    project.GetDispMode()->SetModified(FALSE);
    return 1;
  }
  if (Is(element, u"SystemPalette") || Is(element, u"KvtPictures") ||
      Is(element, u"BkProjects"))
    return 1;
  return 0;
}

void KvtPrjOnXmlClose(KvtMgr& project, KvtBaseParser*) {
  project.RebuildLayerList();
  if (RenderParams* palette = project.GetRenderParams()) palette->SetModified(0);
  project.SetModified(0);
}
