// libFuzzer harness of the XML code (first byte: entry point): 0 the tolerant
// parser over text, 1 its stream mode over bytes, 2 the pull reader with its
// typed values, 3 the element tree (values and keys), 4 the escape, entity
// and value texts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"
#include "util/HxXmlObject.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlReader.h"
#include "util/HxXmlValues.h"

// Apart from the checks that steer the pull reader, results are thrown away, so nothing here calls
// abort: a run fails only when the code under test crashes, hangs or trips a sanitizer. A negative
// mode, or more than 1 MiB left after the split, ends the run before the bytes are copied.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 5);
  if (in.mode < 0 || in.size > (1u << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(in.data), in.size);
  switch (in.mode) {
    case 0: {
      const std::u16string text = HxU16FromUtf8(bytes);
      HxMemFile errors;
      HxXmlParser parser;
      parser.SetErrorFile(&errors);
      parser.ParseText(text.c_str());
      break;
    }
    case 1: {
      // The memory file takes a writable pointer, so it gets a copy of its own, declared first so
      // that it outlives file and parser.
      std::string copy = bytes;
      HxMemFile file(reinterpret_cast<BYTE*>(copy.data()), static_cast<unsigned>(copy.size()), 0, FALSE);
      HxXmlParserEx parser;
      parser.ParseFile(&file);
      break;
    }
    case 2: {
      HxXmlReader reader;
      if (reader.Init(0, nullptr) != 1 || reader.OpenMemory(bytes.data(), bytes.size()) != 1) break;
      std::u16string text;
      int number = 0;
      // The step cap ends the walk even if ReadNode keeps giving 0 without moving on.
      for (int steps = 0; steps < 100000 && reader.ReadNode() == 0; ++steps) {
        reader.GetValue();
        reader.GetQualifiedName();
        reader.FindAttribute(u"ID", text);
        // The typed reads take turns by step number, whatever the node holds: step 5 asks for an
        // integer (5 % 4 = 1), step 6 for a point.
        switch (steps % 4) {
          case 0: reader.ReadText(text); break;
          case 1: reader.ReadInt(number); break;
          case 2: {
            double x, y;
            reader.ReadPoint(x, y);
            break;
          }
          default: {
            COLORREF colour;
            reader.ReadColor(colour);
            break;
          }
        }
      }
      break;
    }
    case 3: {
      HxXmlObject tree;
      tree.LoadFromBuffer(bytes.data(), bytes.size());
      // A second object, so that the keys are not loaded on top of the first tree.
      HxXmlObject keys;
      keys.LoadKeysFromBuffer(bytes.data(), bytes.size());
      break;
    }
    default: {
      const std::u16string text = HxU16FromUtf8(bytes);
      HxXmlEscape(HxXmlUnescape(text));
      HxXmlToInt(text);
      HxXmlToInt64(text);
      HxXmlToDouble(text);
      HxXmlHexToInt64(text);
      HxXmlParseHashColor(text);
      HxParseColor(text);
      HxParseArgb(text);
      int v[3];
      HxParseInt3(text, v);
      double d[3];
      HxParseDouble3(text, d);
      break;
    }
  }
  return 0;
}
