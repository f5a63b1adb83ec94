// KvtDb: rank fields (the rank of another field's value in a table of
// ranges), the field join by one key pair, and the expansion of a field of
// name=value lists into one field per name.
#pragma once

#include <vector>

#include "db/KvtDb.h"

int IsRankField(const KvtDb& table, int field);
int HasRankDef(const KvtDb& table, int field);
int SetRankDef(KvtDb& table, int field, const KvtDbRankDef& definition);
int GetRankDef(const KvtDb& table, int field, KvtDbRankDef& definition);
int ResolveRankRef(KvtDb& table, int field);
int GetRankValue(KvtDb& table, int field, int record);
// Copies fields of `other` into new fields, matching records by one key
// pair; the number of records that found a partner.
int JoinFields(KvtDb& dbTable, int keyField, KvtDb* other, int otherKeyField, const std::vector<int>& fields,
                      int reserved, HxProgress* progress);
// Splits a field of name=value lists into one field per name; the number of names.
int ExpandKeyValueField(KvtDb& table, int field, int flags);
