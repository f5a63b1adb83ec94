#include "doc/DocKeysProtect.h"

#include <cstring>

#include "doc/DocKeys.h"
#include "util/HxEncoding.h"

const std::string& DocKeyAccess() {
  static const std::string key = DocKeyFromSettings(u"Access", "Kv7!acc#Lvl-148", 15);
  return key;
}

const std::string& DocKeySignList() {
  static const std::string key = DocKeyFromSettings(u"SignList", "%kvt-sgn.7q2", 12);
  return key;
}

std::string DocPassphraseBytes(const char16_t* text) {
  if (!text || !*text) return {};
  char buffer[1024];
  HxToNarrowZ(text, buffer, sizeof buffer);
  return std::string(buffer, ::strnlen(buffer, sizeof buffer));
}
