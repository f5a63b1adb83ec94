// What the XML form of a layer shares between its writer and its reader: the
// display records in their XML shape, the union kind words, and the element
// readers, which reach the layer's tables through ElementTables.
#pragma once

#include <string>

#include "platform/win/WinTypes.h"
#include "style/StyleXml.h"

class COXParserElement;
class HxProgress;
class HxXmlWriter;
class KvtBaseParser;
class KvtLayer;

struct KvtLayerXmlIo {
  // The eight node/arc/polygon/point display records as the XML form carries them.
  static void GetDispStyles(const KvtLayer& layer, LayerDispStyle* out);
  static void SetDispStyles(KvtLayer& layer, const LayerDispStyle* in);

  // One <Node>, <Arc>, <Pol>, <Pnt> or <NrmPnt> element; 0 when it was not stored.
  static int ReadNode(KvtLayer& layer, const COXParserElement* e);
  static int ReadArc(KvtLayer& layer, const COXParserElement* e);
  static int ReadPol(KvtLayer& layer, const COXParserElement* e);
  static int ReadPnt(KvtLayer& layer, const COXParserElement* e);
  static int ReadNrmPnt(KvtLayer& layer, const COXParserElement* e);
  // One <Union>: a new union of the member kind; 0 when nothing was made.
  static int ReadUnion(KvtLayer& layer, const COXParserElement* e);
  // The children of <LayerImage> applied to the background image record.
  static void ReadLayerImage(KvtLayer& layer, const COXParserElement* e, KvtBaseParser* parser);
  // Sets the layer option named by an attribute of <Flags>.
  static void ReadFlags(KvtLayer& layer, const COXParserElement* e);

  // The highest element ID one layer file may name for a kind, given the
  // records of that kind read from it so far and the count the layer held
  // before: an ID is a table position, so a stray huge number would reserve
  // room for every record below it.
  static int MaxId(int countBefore, int recordsRead);

  // ---- the XML members of the layer (their forwarders are in KvtLayerForward.cpp) ----
  // One child element of <KvtLayer>: 1 when the layer took it.
  static int OnXmlElement(KvtLayer& layer, COXParserElement* element, KvtBaseParser* parser);
  // The end of the layer's XML: the tables and counts put in step.
  static void OnXmlClose(KvtLayer& layer, KvtBaseParser* parser);
  // The body of <KvtLayer>: options, frame, display records, elements and tables.
  static BOOL WriteXmlBody(KvtLayer& layer, HxXmlWriter* writer, int depth, HxProgress* progress);
};

// Member kind words of <UnionMember Type="...">, by member kind 1..4.
const char16_t* LayerUnionTypeWord(int kind);
// The member kind of a Type word (compared without regard to case); 0 for none.
int LayerUnionTypeKind(const std::u16string& word);
