// The few attribute-table operations the layer's own code uses, kept in one
// place (KvtLayerDb.cpp) so that the layer's other files need only the name
// of the table class.
#pragma once

#include <cstdint>
#include <string>

class KvtDb;

std::u16string DbTitle(const KvtDb* table);
// Renames the table, keeping its modified flag.
void DbRetitle(KvtDb* table, const std::u16string& title);
bool DbIsModified(const KvtDb* table);
void DbClearModified(KvtDb* table);
int64_t DbTimeStamp(const KvtDb* table);
