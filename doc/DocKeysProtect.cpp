#include "doc/DocKeysProtect.h"

#include "doc/DocKeys.h"

const std::string& DocKeyAccess() {
  static const std::string key = DocKeyFromSettings(u"Access", "Kv7!acc#Lvl-148", 15);
  return key;
}

const std::string& DocKeySignList() {
  static const std::string key = DocKeyFromSettings(u"SignList", "%kvt-sgn.7q2", 12);
  return key;
}
