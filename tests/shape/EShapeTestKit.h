// What the editing-shape tests build documents from.
#pragma once

#include <memory>

#include "shape/EShapeCircle.h"
#include "shape/EShapeLine.h"
#include "shape/KvtEShape.h"

namespace eshapetest {

// A polyline from a to b, then a circle about a through b.
inline void AddLineAndCircle(KvtEShape& doc, const _FPOINT& a, const _FPOINT& b) {
  auto line = std::make_unique<KvtEShapeElmLine>(1, 0);
  line->m_Points = {a, b};
  doc.AddElm(std::move(line));
  auto circle = std::make_unique<KvtEShapeCirCR>(1);
  circle->m_Centre = a;
  circle->m_OnCircle = b;
  doc.AddElm(std::move(circle));
}

}  // namespace eshapetest
