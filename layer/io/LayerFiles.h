// The layer's files as operations on a layer: the binary image, header
// information, loading and saving by name (".navex" XML, ".navzz" zip,
// anything else the binary image), older images, duplication, the XML
// form's element events and the refresh from a layer server. The steps that
// reach the layer's tables are KvtLayerFileIo's (layer/io/FileIo.h) and
// KvtLayerXmlIo's (layer/io/XmlIo.h); KvtLayer's file members forward here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

class CFile;
class COXParserElement;
class HxProgress;
class KvtBaseParser;
class KvtLayer;

// The binary image at the file position: elements, tables, display records.
BOOL ReadBinary(KvtLayer& layer, CFile* file, int* error, HxProgress* progress);
BOOL WriteBinary(KvtLayer& layer, CFile* file, int* error, HxProgress* progress);
// Header information only (deferred loading); ReadInfo sets the key "@ReadInfo".
int ReadInfo(KvtLayer& layer, CFile* file, int* error);
int WriteInfo(KvtLayer& layer, CFile* file, int* error);
// ReadInfo from the file at `path` (a zip archive's member too); flag bit 0
// keeps the path as the layer's.
int LoadInfoFile(KvtLayer& layer, const std::u16string& path, int flags, int* error);
// An older image (read only) in the legacy-header form 5, else 4, at the
// file position; the readers of versions 6, 5 and 4 are KvtLayerOldIo's.
int ReadOldEmbedded(KvtLayer& layer, CFile* file, int* error, HxProgress* progress, int flags);

// Loading and saving by name, by the path's extension.
BOOL LoadFile(KvtLayer& layer, const std::u16string& path, int* error, HxProgress* progress);
BOOL SaveFile(KvtLayer& layer, const std::u16string& path, int* generation, unsigned flags, int* error,
              HxProgress* progress);
BOOL Save(KvtLayer& layer, const std::u16string& path, int* error, HxProgress* progress);
// The document's deferred load, the attribute tables refreshed after it.
BOOL LoadDeferred(KvtLayer& layer, int mode, HxProgress* progress);

// A copy as KvtLayer::DupFlags choose (the caller owns it; null on failure).
KvtLayer* Dup(KvtLayer& layer, int flags);
// The same for a layer only read: the empty and the whole copies (no
// compact copy), of a layer whose deferred load is done (null otherwise).
// The layer does not change while it is copied: threads may copy one layer
// side by side.
KvtLayer* Dup(const KvtLayer& layer, int flags);
// Which arcs, polygons and points (by ID, 1 to keep) a whole copy keeps
// live; an empty list keeps every element of its kind. The others come as
// deleted records without their lists, and a node's arc list names only the
// kept arcs (a node whose arcs are all left out comes deleted).
struct LayerCopyKeep {
  std::vector<uint8_t> arcs, pols, pnts;
};
// A whole copy of a layer only read (as the const Dup above) with the
// elements `keep` leaves out deleted: the copy of one part of a large layer
// to work on, its records at the IDs the whole copy gives them.
KvtLayer* DupKeeping(const KvtLayer& layer, const LayerCopyKeep& keep);
// A whole copy to mark and cut in place of the layer, which is only read
// (its deferred load done first): the same IDs, title, flags and selection.
// Operations that only read a shared layer work on one, so that paints of
// the layer side by side see it unchanged. Null on failure.
std::unique_ptr<KvtLayer> DupToWorkOn(KvtLayer& layer);

// The start and end of the layer's XML element (<KvtLayer>).
void OnXmlStart(KvtLayer& layer, COXParserElement* element, KvtBaseParser* parser);
void OnXmlEnd(KvtLayer& layer, COXParserElement* element, KvtBaseParser* parser);

// A fresh copy from the server takes this layer's place in its project,
// with its ID (and as the base layer when this one was): the new layer,
// this one destroyed. Null, this layer untouched, without a project, a
// layer-server client or an answer.
KvtLayer* ReloadFromServer(KvtLayer& layer, int value);
// ReloadFromServer when the server's copy is newer than the one last seen, else null.
KvtLayer* RefreshFromServer(KvtLayer& layer, int value);
// An unbound layer: IsEditable. A bound one: unless its rights stand
// alone, the owning project must be editable at the level; then the
// document's own rule decides.
int IsEditableBound(const KvtLayer& layer, int level);
