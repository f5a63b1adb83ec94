// Duplicates whose layers are made by the caller: each layer of the source
// tree becomes what a copy function makes of it, in a tree of the source's
// shape (ProjectDup.cpp).
#pragma once

#include <functional>
#include <memory>

class KvtLayer;
class KvtMgr;
template <class T>
class KvtFolder;

// How a duplicate's layers are made from the source's: null leaves the
// layer out (its place in the tree stays empty).
using KvtPrjLayerCopy = std::function<std::unique_ptr<KvtLayer>(KvtLayer&)>;
// The duplicate of every section of `mask` but the layers (as KvtPrjDup with
// mode 0), its layer tree of the source's shape, titles and folder objects
// holding what `copy` makes of each layer. The caller owns the duplicate.
KvtMgr* KvtPrjDupWithLayers(KvtMgr& project, int mask, const KvtPrjLayerCopy& copy);
// Makes `target`'s layer tree one of `source`'s shape, titles and folder
// objects holding what `copy` makes of each of its layers (the root keeps
// `source`'s title); the previous tree goes.
void KvtPrjInstallLayerCopies(KvtMgr& target, KvtFolder<KvtLayer>& source, const KvtPrjLayerCopy& copy);
