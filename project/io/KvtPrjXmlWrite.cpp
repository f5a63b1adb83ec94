// The writer of the XML project description: the <KvtProject> body in the
// order readers expect, one step per part of the project. Members write
// their own elements.
#include "project/io/KvtPrjXmlWrite.h"

#include <memory>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "doc/KvtScript.h"
#include "elev/KvtHMeshMgr.h"
#include "elev/KvtTin.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "net/filesvc/NetConnectParams.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/KvtPrjStore.h"
#include "project/KvtSysEnv.h"
#include "project/io/KvtPrjFolderXml.h"
#include "project/io/KvtPrjXmlKeys.h"
#include "style/RenderParams.h"
#include "style/StyleXml.h"
#include "util/HxProgress.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWai.h"

namespace {

// The comment line around the project script.
constexpr char16_t kScriptComment[] = u"<!--  ***************** ProjectScript Data ******************* -->";

// Nested writes open on this thread (pictures that hold projects, area maps).
thread_local int t_areaMapWrites = 0;
thread_local int t_pictureWrites = 0;

template <class T>
void WriteAll(HxXmlWriter* writer, int depth, const KvtFolder<T>* root, HxProgress* progress) {
  std::vector<T*> items;
  const int n = root->CollectAll(items);
  for (int i = 0; i < n; ++i) {
    if (progress) progress->Step(i, n);
    items[static_cast<size_t>(i)]->WriteXmlBody(writer, depth, nullptr);
  }
}


// The title, the memo, the layers and the tables with their folder trees.
void WriteMembersXml(KvtMgr& project, HxXmlWriter* writer, int d, HxProgress* progress) {
  writer->WriteLine(d + 1, u"<Title>%s</Title>", HxXmlEscape(project.GetTitle()).c_str());
  WriteMemoElement(writer, d + 1, project.PrjStore().m_strMemo);

  writer->WriteLine(d + 1, u"<KvtLayers CurLayerPos=\"%d\">", project.GetBaseLayerIndex());
  WriteAll(writer, d + 2, project.GetLayerFolder(), progress);
  writer->WriteLine(d + 1, u"</KvtLayers>");
  writer->WriteLine(0, u"");
  WriteFolderTreeXml(writer, d + 1, project.GetLayerFolder(), u"RootLayerFolder", u"LayerFolder", u"LayerItem");

  writer->WriteLine(d + 1, u"<KvtDbs>");
  WriteAll(writer, d + 2, project.GetDbFolder(), progress);
  writer->WriteLine(d + 1, u"</KvtDbs>");
  writer->WriteLine(0, u"");
  WriteFolderTreeXml(writer, d + 1, project.GetDbFolder(), u"RootDbFolder", u"DbFolder", u"DbItem");
}

// The render parameters, the display modes and the palette, each unless the
// writer's map leaves it out.
void WriteStylesXml(KvtMgr& project, HxXmlWriter* writer, int d) {
  if (!writer->GetMappedId(u"NoRenderParams")) {
    const int picture = writer->GetMappedId(u"Picture");
    writer->SetMappedId(u"Picture", 0);
    writer->WriteLine(d + 1, u"<KvtRenderParams>");
    WriteAll(writer, d + 2, project.GetRenderParamsFolder(), nullptr);
    writer->WriteLine(d + 1, u"</KvtRenderParams>");
    writer->WriteLine(0, u"");
    writer->SetMappedId(u"Picture", picture);
  }
  if (!writer->GetMappedId(u"NoDispMode")) {
    // The default display mode goes without its per-layer list (a copy: the
    // project's own keeps its records), then the folder's in tree order.
    writer->WriteLine(d + 1, u"<KvtDispModes>");
    std::unique_ptr<KvtDispMode> standard(project.GetDispMode()->Clone(kDispModeDrawOrder));
    standard->WriteXmlBody(writer, d + 2, nullptr);
    WriteAll(writer, d + 2, project.GetDispModeFolder(), nullptr);
    writer->WriteLine(d + 1, u"</KvtDispModes>");
    writer->WriteLine(0, u"");
  }
  if (!writer->GetMappedId(u"NoSysPal")) {
    if (RenderParams* palette = project.GetRenderParams()) {
      writer->SetMappedId(u"SysPal", 1);
      writer->WriteLine(d + 1, u"<SystemPalette>");
      palette->WriteXmlBody(writer, d + 2, nullptr);
      writer->WriteLine(d + 1, u"</SystemPalette>");
      writer->WriteLine(0, u"");
      writer->SetMappedId(u"SysPal", 0);
    }
  }
}

// An image member inside its wrapper element, one level deeper.
void WriteImageXml(KvtImage* image, HxXmlWriter* writer, int d, const char16_t* wrapper) {
  if (!image) return;
  writer->WriteLine(d + 1, u"<%s>", wrapper);
  image->WriteXmlBody(writer, d + 2, nullptr);
  writer->WriteLine(d + 1, u"</%s>", wrapper);
  writer->WriteLine(0, u"");
}

// The settings, the index map, the catalogues and the elevation project.
void WriteSubsystemsXml(KvtMgr& project, HxXmlWriter* writer, int d, int noData) {
  project.GetSysEnv()->WriteXml(writer, d + 1);
  if (!noData) WriteImageXml(project.GetIndexMap(), writer, d, u"IndexMap");
  if (project.GetWai()) project.GetWai()->WriteXmlBody(writer, d + 1, nullptr);
  if (project.GetWaLine()) project.GetWaLine()->WriteXmlBody(writer, d + 1, nullptr);
  if (project.GetHMeshMgr()) project.GetHMeshMgr()->WriteXmlBody(writer, d + 1, nullptr);
}

// The pictures, the triangulated network, the thumbnail and the print
// layouts. Pictures that hold projects nest; at most kPrjXmlMaxNesting
// sections are open.
void WritePicturesXml(KvtMgr& project, HxXmlWriter* writer, int d, int noData) {
  if (project.GetPictureCount() > 0 && t_pictureWrites < kPrjXmlMaxNesting) {
    ++t_pictureWrites;
    const int picture = writer->GetMappedId(u"Picture");
    writer->SetMappedId(u"Picture", 1);
    writer->WriteLine(d + 1, u"<KvtPictures>");
    for (int i = 0; i < project.GetPictureCount(); ++i)
      if (KvtPicture* p = project.GetPicture(i, 1)) p->WriteXmlBody(writer, d + 2, nullptr);
    writer->WriteLine(d + 1, u"</KvtPictures>");
    writer->WriteLine(0, u"");
    writer->SetMappedId(u"Picture", picture);
    --t_pictureWrites;
  }
  if (project.GetTin()) project.GetTin()->WriteXmlBody(writer, d + 1, nullptr);
  if (!noData) WriteImageXml(project.GetThumbnail(), writer, d, u"ThumbnailImage");
  if (project.GetPrintInfoCount() > 0) {
    std::vector<KvtPrintInfo*> layouts;
    project.GetPrintInfoFolder()->CollectAll(layouts);
    writer->WriteLine(d + 1, u"<KvtPrintInfos>");
    for (KvtPrintInfo* layout : layouts) layout->WriteXmlBody(writer, d + 1, nullptr);
    writer->WriteLine(d + 1, u"</KvtPrintInfos>");
    writer->WriteLine(0, u"");
  }
}

// The project script: as CDATA, or encoded as blob text under the script key.
void WriteScriptXml(KvtMgr& project, HxXmlWriter* writer, int d) {
  const std::u16string& script = project.Script().GetScriptText();
  if (script.empty()) return;
  const int encode = project.Script().GetScriptFlags() ? 1 : 0;
  writer->WriteLine(d + 1, u"<ProjectScript>");
  writer->WriteLine(d + 2, u"<Script Encode=\"%d\">", encode);
  writer->WriteLine(d, kScriptComment);
  if (encode) {
    const std::u16string key = KvtPrjXmlScriptKey();
    writer->WriteBlob(script.data(), static_cast<int64_t>(script.size() * 2), 1, key.c_str(), 40);
  } else {
    writer->WriteCData(d + 2, script);
  }
  writer->WriteLine(d, kScriptComment);
  writer->WriteLine(d + 2, u"</Script>");
  writer->WriteLine(d + 1, u"</ProjectScript>");
  writer->WriteLine(0, u"");
}

// The area-map project (nested at most kPrjXmlMaxNesting deep) and the quick
// shapes with content.
void WriteDataXml(KvtMgr& project, HxXmlWriter* writer, int d) {
  KvtMgr* area = project.GetLinkedProject();
  if (area && t_areaMapWrites < kPrjXmlMaxNesting) {
    ++t_areaMapWrites;
    writer->WriteLine(d + 1, u"<AreaMap>");
    area->WriteXmlBody(writer, d + 2, nullptr);
    writer->WriteLine(d + 1, u"</AreaMap>");
    writer->WriteLine(0, u"");
    --t_areaMapWrites;
  }
  if (project.GetQShape() && project.GetQShape()->HasContent())
    project.GetQShape()->WriteXmlBody(writer, d + 1, nullptr);
}

// Background projects are written (by path) but not read back.
void WriteBkProjectsXml(KvtMgr& project, HxXmlWriter* writer, int d) {
  std::vector<KvtMgr*> projects;
  if (project.GetSubProjectFolder()->CollectAll(projects) < 1) return;
  writer->WriteLine(d, u"<BkProjects>");
  for (KvtMgr* bk : projects) {
    writer->WriteLine(d + 1, u"<BkProject>");
    writer->WriteLine(d + 2, u"<Status>%d</Status>", bk->IsVisible() ? 1 : 0);
    if (bk->IsNetLinked()) {
      const NetConnectParams* net = bk->GetNetConnectParams(0);
      writer->WriteLine(d + 2, u"<HttpConnect Url=\"%s\" UserName=\"%s\" Password=\"%s\" HttpOrgPath=\"%s\" />",
                        HxXmlEscape(net->m_strUrl).c_str(),
                        HxXmlEscape(KvtPrjXmlEncodeUserName(net->m_strUserName)).c_str(),
                        HxXmlEscape(KvtPrjXmlEncodePassword(net->m_strPasswd)).c_str(),
                        HxXmlEscape(net->m_strOrgPath).c_str());
    } else {
      writer->WriteLine(d + 2, u"<FilePath>%s</FilePath>", HxXmlEscape(bk->GetPathName()).c_str());
    }
    // Its default display mode without the per-layer list, then its own.
    writer->WriteLine(d + 2, u"<BkProjectDispModes>");
    if (KvtDispMode* standard = bk->GetDispMode())
      std::unique_ptr<KvtDispMode>(standard->Clone(kDispModeDrawOrder))->WriteXmlBody(writer, d + 3, nullptr);
    WriteAll(writer, d + 4, bk->GetDispModeFolder(), nullptr);
    writer->WriteLine(d + 2, u"</BkProjectDispModes>");
    writer->WriteLine(0, u"");
    writer->WriteLine(d + 1, u"</BkProject>");
    writer->WriteLine(0, u"");
  }
  writer->WriteLine(d, u"</BkProjects>");
  writer->WriteLine(0, u"");
}

}  // namespace

BOOL KvtPrjWriteXml(KvtMgr& project, HxXmlWriter* writer, int depth, HxProgress* progress) {
  if (!writer) return FALSE;
  const int d = depth;
  const int noData = writer->GetMappedId(u"NoData");
  writer->WriteLine(d, u"<KvtProject>");
  writer->WriteVersion(d + 1);
  WriteMembersXml(project, writer, d, progress);
  WriteStylesXml(project, writer, d);
  WriteSubsystemsXml(project, writer, d, noData);
  WritePicturesXml(project, writer, d, noData);
  WriteScriptXml(project, writer, d);
  if (!noData) WriteDataXml(project, writer, d);
  WriteBkProjectsXml(project, writer, d + 1);
  writer->WriteLine(d, u"</KvtProject>");
  writer->WriteLine(0, u"");
  return TRUE;
}
