// The XML form of the layer and table folder trees: one element per folder
// with its title and the number of items it holds directly; the items
// themselves stand in the project's flat lists and are dealt back to the
// folders by these counts, in document order.
#pragma once

#include <vector>

#include "project/KvtFolder.h"

class COXParserElement;
class HxXmlWriter;
class KvtDb;
class KvtLayer;

void WriteFolderTreeXml(HxXmlWriter* writer, int level, KvtFolder<KvtLayer>* folder, const char16_t* element,
                        const char16_t* subFolder, const char16_t* item);
void WriteFolderTreeXml(HxXmlWriter* writer, int level, KvtFolder<KvtDb>* folder, const char16_t* element,
                        const char16_t* subFolder, const char16_t* item);

// Deals `pending` from the front to the folder and, for each child element
// named `subFolder` (any ASCII case), to a new sub-folder; what is left in
// `pending` afterwards was placed nowhere. A null keeps its place.
void ReadFolderTreeXml(const COXParserElement* element, KvtFolder<KvtLayer>* folder, std::vector<KvtLayer*>& pending,
                       const char16_t* subFolder);
void ReadFolderTreeXml(const COXParserElement* element, KvtFolder<KvtDb>* folder, std::vector<KvtDb*>& pending,
                       const char16_t* subFolder);
