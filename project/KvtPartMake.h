// Makes a part of the project that a KvtPartPtr owns: the part's deleter is
// fixed here, where its class is complete, so headers that only name the
// class can hold the pointer.
#pragma once

#include <memory>
#include <utility>

#include "doc/KvtBase.h"

template <class T>
void KvtDestroyPart(T* part) {
  std::default_delete<T>()(part);
}

template <class T, class... Args>
KvtPartPtr<T> KvtMakePart(Args&&... args) {
  return KvtPartPtr<T>(std::make_unique<T>(std::forward<Args>(args)...).release(), &KvtDestroyPart<T>);
}
