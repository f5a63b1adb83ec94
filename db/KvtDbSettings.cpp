#include "db/KvtDbSettings.h"

#include <mutex>

#include "util/HxConf.h"

namespace {

KvtDbSettings g_settings;
std::once_flag g_once;

void Read() {
  g_settings.noTimeStampDb = HxConfGetInt(u"KvtSystem", u"NoTimeStampDb", 0);
  g_settings.noTimeStampDbEx = HxConfGetInt(u"KvtSystem", u"NoTimeStampDbEx", 1);
  g_settings.linkIndexMode = HxConfGetInt(u"KvtSystem", u"DbLinkIndexMode", 0);
}

}  // namespace

const KvtDbSettings& KvtDbGetSettings() {
  std::call_once(g_once, Read);
  return g_settings;
}

void KvtDbReloadSettings() {
  std::call_once(g_once, [] {});
  Read();
}
