#pragma once

#include "util/HxXmlReader.h"

template <class OnStart>
int ShapeReadUntilEnd(HxXmlReader& reader, const char16_t* name, bool localName, OnStart&& onStart) {
  if (reader.IsEmptyElement()) return 1;
  for (;;) {
    int type = 0;
    if (reader.ReadNode(&type) != 0) return 0;
    if (type == HXXML_NODE_END_ELEMENT) {
      if (ShapeElementIs(reader, name, localName)) return 1;
    } else if (type == HXXML_NODE_ELEMENT) {
      onStart();
    }
  }
}
