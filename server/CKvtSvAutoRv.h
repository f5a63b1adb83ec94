// CKvtSvAutoRv: the small automation class of map viewers, created as
// "KvtSv1.AutoRv". A page loads a project, reads its layers and extent,
// switches layers by index and asks GetMap for the picture of a map
// rectangle at a pixel size, written to a handle the page host opened.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "geom/HxAffine.h"
#include "platform/com/OleDispatch.h"
#include "server/MgrCacheServ.h"
#include "util/HxRecords.h"

class KvtDispMode;
class KvtMgr;

const DispTable& KvtSvAutoRvTable();

class CKvtSvAutoRv : public DispatchObject {
public:
  static constexpr const char16_t* kProgId = u"KvtSv1.AutoRv";
  static void Register();
  static IDispatch* Create();
  static int SessionCount();

  uint32_t m_nSerial = 0;
  int m_nMgrId = 0;
  HxRotRect m_AllArea;
  HxRotRect m_View;
  double m_fRot = 0.0;
  _FRECT m_rcOut{0, 0, 500.0, 500.0};
  std::unique_ptr<HxAffine> m_pAffine;
  double m_fScaleDenomi = 0.0;
  double m_fMaxScaleDenomi = 100.0;
  double m_fMinScaleDenomi = 1000000.0;
  std::u16string m_strTempFolder;
  std::map<int, int> m_LayerState;

  BOOL LoadKvtMgr(const std::u16string& path);
  void ReleaseMgr();
  int GetNumOfLayer();
  std::u16string GetLayerInfo(int index);
  double GetAllArea(int which) const;
  double CalcScaleDenomi(double x1, double x2, int width);
  std::u16string GetLayerState();
  std::u16string SetLayerState(const std::u16string& text);
  int64_t GetMap(int64_t handle, double x1, double y1, double x2, double y2, double scale, int width, int height,
                 BOOL noBackground, const std::u16string& colour, double rotation, const std::u16string& format);
  int64_t GetLegendImage(int64_t handle, const std::u16string& renderName, int kind, int key, int* width, int* height);
  void ObjectLog(int level, const std::u16string& text) const;

protected:
  CKvtSvAutoRv();
  ~CKvtSvAutoRv() override;
  HRESULT CallMember(const DispMember& member, bool put, std::vector<VARIANT>& args, VARIANT* result) override;

private:
  bool ViewFix();
  bool UpdateTransformAndScale();
  MgrProjectLock Lock() const;
  KvtDispMode* PickMode(BOOL noBackground);

  MgrCacheServ* m_pCache = nullptr;
  KvtMgr* m_pMgr = nullptr;
  std::u16string m_strMgrPath;
  std::unique_ptr<KvtDispMode> m_pDispMode;
};
