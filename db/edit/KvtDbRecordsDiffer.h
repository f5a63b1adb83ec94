// Whether two records of an attribute table differ on a list of fields, by
// their value texts.
#pragma once

#include <vector>

#include "db/KvtDb.h"

// 1 when the text of a listed field (up to 256 characters) differs between rows a and b.
int RecordsDifferOn(KvtDb& table, int a, int b, const std::vector<int>& fields);
