// libxml2's pull reader functions that the XML readers call, opened on first
// use.
#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include "platform/lazy/LazyLibrary.h"

// Defines the libxml2 entry points used for pull reading as forwarders, so a reader calls them
// under their usual names while LazyXml2() stands for the library behind them. Each entry gives
// the library, a fallback result, the return type, the name, the parameters and the same
// parameters as call arguments; the last two lists must agree in order and count. The fallback is
// blank for void functions, nullptr for pointers and -1 for int results. For xmlTextReaderRead, -1
// is libxml2's own error answer, distinct from 1 for a node and 0 for the end of the document.
KVT_LAZY_FORWARD(LazyXml2(), , void, xmlFreeTextReader, (xmlTextReaderPtr a0), (a0))
KVT_LAZY_FORWARD(LazyXml2(), , void, xmlInitParser, (void), ())
KVT_LAZY_FORWARD(LazyXml2(), nullptr, xmlTextReaderPtr, xmlReaderForIO,
                 (xmlInputReadCallback a0, xmlInputCloseCallback a1, void* a2, const char* a3, const char* a4, int a5),
                 (a0, a1, a2, a3, a4, a5))
KVT_LAZY_FORWARD(LazyXml2(), , void, xmlSetExternalEntityLoader, (xmlExternalEntityLoader a0), (a0))
KVT_LAZY_FORWARD(LazyXml2(), nullptr, const xmlChar*, xmlTextReaderConstLocalName, (xmlTextReaderPtr a0), (a0))
KVT_LAZY_FORWARD(LazyXml2(), nullptr, const xmlChar*, xmlTextReaderConstName, (xmlTextReaderPtr a0), (a0))
KVT_LAZY_FORWARD(LazyXml2(), nullptr, const xmlChar*, xmlTextReaderConstValue, (xmlTextReaderPtr a0), (a0))
KVT_LAZY_FORWARD(LazyXml2(), -1, int, xmlTextReaderDepth, (xmlTextReaderPtr a0), (a0))
KVT_LAZY_FORWARD(LazyXml2(), -1, int, xmlTextReaderGetParserColumnNumber, (xmlTextReaderPtr a0), (a0))
KVT_LAZY_FORWARD(LazyXml2(), -1, int, xmlTextReaderGetParserLineNumber, (xmlTextReaderPtr a0), (a0))
KVT_LAZY_FORWARD(LazyXml2(), -1, int, xmlTextReaderIsEmptyElement, (xmlTextReaderPtr a0), (a0))
KVT_LAZY_FORWARD(LazyXml2(), -1, int, xmlTextReaderMoveToElement, (xmlTextReaderPtr a0), (a0))
KVT_LAZY_FORWARD(LazyXml2(), -1, int, xmlTextReaderMoveToFirstAttribute, (xmlTextReaderPtr a0), (a0))
KVT_LAZY_FORWARD(LazyXml2(), -1, int, xmlTextReaderMoveToNextAttribute, (xmlTextReaderPtr a0), (a0))
KVT_LAZY_FORWARD(LazyXml2(), -1, int, xmlTextReaderNodeType, (xmlTextReaderPtr a0), (a0))
KVT_LAZY_FORWARD(LazyXml2(), -1, int, xmlTextReaderRead, (xmlTextReaderPtr a0), (a0))
KVT_LAZY_FORWARD(LazyXml2(), , void, xmlTextReaderSetStructuredErrorHandler,
                 (xmlTextReaderPtr a0, xmlStructuredErrorFunc a1, void* a2), (a0, a1, a2))
