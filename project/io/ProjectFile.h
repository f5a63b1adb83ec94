// The project's file entry points: loading and saving by the file name's
// extension, the binary image of the document base, the block readers and
// the writer of the current form, the read-only readers of the earlier
// forms, and the XML reader hooks. Each hands the work to the reader or
// writer class of its form in project/io/ (one per version), which takes
// the project. The project's own code calls these; KvtMgr keeps one-line
// forwarding members of the same names (without the prefix) for the
// document base and the callers outside project/ (project/KvtMgrForward.cpp).
#pragma once

#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

class CFile;
class COXParserElement;
class HxProgress;
class HxRoadFile;
class KvtBaseParser;
class KvtLayer;
class KvtMgr;
template <class T>
class KvtFolder;

// ---- by file name (io/ProjectFile.cpp) ----
// The binary project (".kvt" and every extension not listed), the protected
// binary project (".kvts"), the network-linked stub (".kvtl"), the XML
// description (".kvtex", ".pseax", ".fgdex"); ".cmb" is not read.
BOOL KvtPrjLoadFile(KvtMgr& project, const std::u16string& path, int* error, HxProgress* progress);
// Only ".kvts" is written protected; every other binary save is written in
// the clear and leaves the password on the project.
BOOL KvtPrjSaveFile(KvtMgr& project, const std::u16string& path, int* generation, unsigned flags, int* error,
                    HxProgress* progress);
// Writes the project to another file as KvtPrjSaveFile does and leaves it
// where it was: its path, file stamp, lock and modified flags (its own and
// its layers' and tables') and its home folder are those it had before.
// `flags` are KvtBase::SaveFile's.
BOOL KvtPrjSaveCopy(KvtMgr& project, const std::u16string& path, int* error, HxProgress* progress,
                    unsigned flags = 0);
// Loads the project from a file the road holds open (`checked`, found as
// `path`): the file and every member, picture and table it finds beside it
// are read beneath the road's folder descriptor, never by a name that a link
// swapped in meanwhile could lead elsewhere. Afterwards the project and the
// members it found there go by `path`'s folder as written; a picture found
// there is loaded, when drawn, beneath the folder the road held (checked
// again by its name then).
BOOL KvtPrjLoadBeneath(KvtMgr& project, const HxRoadFile& checked, const std::u16string& path, int* error,
                       HxProgress* progress);
// The ".cmb" form is not read: 0.
int KvtPrjImportCmb(KvtMgr& project, const std::u16string& path, int* error, HxProgress* progress);
// Saves in place storing `pairs` (stored name, actual path) as the path map;
// the members keep their modified flags.
BOOL KvtPrjSaveWithPathMap(KvtMgr& project, const std::u16string& path, const std::vector<std::u16string>& pairs,
                           int* error, HxProgress* progress);
// The binary image hooks of the document base: the block at the file
// position (quietly), and the block or, into a ".kvtl" file of a project
// with a network source, the stub.
BOOL KvtPrjReadBinary(KvtMgr& project, CFile* file, int* error, HxProgress* progress);
BOOL KvtPrjWriteBinary(KvtMgr& project, CFile* file, int* error, HxProgress* progress);
// Reads the project block at the file position (1 read, 0 not): the current
// form, its network-linked stub, else the earlier forms.
int KvtPrjReadFile(KvtMgr& project, CFile* file, int* error, HxProgress* progress);
// The full read with information readers; the key "@ReadInfo" is set after.
int KvtPrjReadWithInfo(KvtMgr& project, CFile* file, int* error);
// The same for the ".kvt" file at `path` (any letter case; 0 for other
// names and files that do not open), read with that path as the project's
// current one, which is cleared afterwards.
int KvtPrjReadInfoFromPath(KvtMgr& project, const std::u16string& path, int* error);
// The layer and table files the ".kvt" project file at `path` names by path
// (as they are looked for, found or not), in the order of its sections; the
// number of them.
int KvtPrjListMemberFiles(const std::u16string& path, std::vector<std::u16string>& out);

// Saves one layer folder of the project (its layers, its sub-folders and
// theirs) as a project file of its own: titled like the folder, with the
// project's settings block, the layers written into the file. Through the
// temporary name beside the target and a rename, as every project save
// (io/KvtPrjSaveFolder.cpp). The project's layers are only read.
BOOL KvtPrjSaveLayerFolder(KvtMgr& project, KvtFolder<KvtLayer>& folder, const std::u16string& path, int* error,
                           HxProgress* progress);

// ---- the current form (io/KvtPrjRead.cpp, io/KvtPrjWrite.cpp) ----
// Reads the sections of `mask`; `info` reads layers and tables by their
// information readers.
int KvtPrjRead(KvtMgr& project, CFile* file, int* error, HxProgress* progress, int mask, int info);
// The second reader of the current form: the layers with their folder tree,
// the settings block, the key, string and blob stores and the bookmarks;
// nothing else of the project is read (the memo and the stored XML object
// come with the keys, which share their section bit). 1 read, 0 not.
int KvtPrjReadLayerSections(KvtMgr& project, CFile* file, int* error, HxProgress* progress);
// Writes the project block with the sections of `mask` at the file position.
int KvtPrjWrite(KvtMgr& project, CFile* file, int* error, HxProgress* progress, int mask);

// ---- earlier forms, read only (io/KvtPrjProtected.cpp, io/KvtPrjReadV6.cpp, io/KvtPrjReadV5.cpp,
// io/KvtPrjReadV4.cpp) ----
// The entry for an image without the current block: a protected file, a
// version 6 image, else the version 5 and 4 layouts (the readers of
// io/KvtPrjLegacy.h).
int KvtPrjReadLegacy(KvtMgr& project, CFile* file, int* error, HxProgress* progress);
// The body of a version 6 image with the sections of `mask`, else the older layouts.
int KvtPrjReadLegacyBody(KvtMgr& project, CFile* file, int* error, HxProgress* progress, int mask);
// The version 5 layout (with its network-linked form), else version 4.
int KvtPrjReadOldProject(KvtMgr& project, CFile* file, int* error, HxProgress* progress);
int KvtPrjReadOldProjectBody(KvtMgr& project, CFile* file, int* error, HxProgress* progress, int mask);
// The version 4 layout at file position 0.
int KvtPrjReadV4Project(KvtMgr& project, CFile* file, int* error, HxProgress* progress, int mask);

// ---- the XML description's reader hooks (io/KvtPrjXml.cpp; the body writer: io/KvtPrjXmlWrite.h) ----
void KvtPrjOnXmlStart(KvtMgr& project, COXParserElement* element, KvtBaseParser* parser);
int KvtPrjOnXmlElement(KvtMgr& project, COXParserElement* element, KvtBaseParser* parser);
void KvtPrjOnXmlClose(KvtMgr& project, KvtBaseParser* parser);
