// The XML a service sends is read without a document type: a reply or
// catalogue that declares one (and so could declare entities) is refused
// before it is parsed.
#pragma once

#include <cstddef>

// True when the bytes, in whatever encoding the XML reader recognises, hold "<!DOCTYPE".
bool HxXmlHasDoctype(const void* bytes, size_t length);
