#include "doc/DocKeys.h"

#include <cstring>

#include "util/HxConf.h"

std::string DocKeyFromSettings(const char16_t* key, const char* defaultKey, size_t length) {
  std::u16string value = HxConfGetString(u"DocKeys", key, u"");
  if (value.size() != length) return defaultKey;
  std::string out;
  out.reserve(length);
  for (char16_t c : value) {
    if (c < 0x20 || c > 0x7E) return defaultKey;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

const std::string& DocKeyBlock1792() {
  static const std::string key = DocKeyFromSettings(u"Block1792", "Kvt7#Blk-92", 11);
  return key;
}

const std::string& DocKeyBlock1538() {
  static const std::string key = DocKeyFromSettings(u"Block1538", "Kvt6#Blk-38", 11);
  return key;
}

const std::string& DocKeyLegacy() {
  static const std::string key = DocKeyFromSettings(u"Legacy", "Kv5@Lg", 6);
  return key;
}

const std::string& DocKeyAccess() {
  static const std::string key = DocKeyFromSettings(u"Access", "Kv7!acc#Lvl-148", 15);
  return key;
}

const std::string& DocKeySignList() {
  static const std::string key = DocKeyFromSettings(u"SignList", "%kvt-sgn.7q2", 12);
  return key;
}

const std::string& DocKeyProtectCheck() {
  static const std::string key = DocKeyFromSettings(u"ProtectCheck", "Kvt6#Prt-ok", 11);
  return key;
}
