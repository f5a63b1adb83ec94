// The project's system environment settings: the pick aperture and the
// units, decimals and rounding of written lengths, areas and heights. (The
// block's stored forms come with the project files.)
#pragma once

#include "project/KvtUnitText.h"

class KvtSysEnv {
public:
  KvtSysEnv() {
    m_Area.unitText = u"(m2)";
    m_Height.decimals = 3;
  }

  double ApertureSize = 3.0;

  KvtUnitSetting& Length() { return m_Length; }
  KvtUnitSetting& Area() { return m_Area; }
  KvtUnitSetting& Height() { return m_Height; }
  const KvtUnitSetting& Length() const { return m_Length; }
  const KvtUnitSetting& Area() const { return m_Area; }
  const KvtUnitSetting& Height() const { return m_Height; }

private:
  KvtUnitSetting m_Length;
  KvtUnitSetting m_Area;
  KvtUnitSetting m_Height;
};
