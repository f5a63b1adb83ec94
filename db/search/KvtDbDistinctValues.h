// The distinct texts of a field, the choices of a selection by value.
#pragma once

#include <string>
#include <vector>

class HxProgress;
class KvtDb;

// The field's distinct canonical texts over the valid records, each once,
// in number order for integer, real and rotation fields and in locale order
// otherwise; with follow, every value that the field's links collect (empty
// texts left out). The number of texts, 0 (and out unchanged) when there are
// none or more than maxCount. A progress that asks to stop ends the scan.
int KvtDbGetDistinctValues(KvtDb& table, int field, int follow, std::vector<std::u16string>* out, int maxCount,
                           HxProgress* progress);
