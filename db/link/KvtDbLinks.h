// KvtDb: finding the linked record of a record (the record of the linked
// table whose key field holds this record's key, narrowed by sub keys), and
// the link index that remembers it per record, and the fields of other tables
// that link to this one.
#pragma once

#include <vector>

#include "db/KvtDb.h"

// Fields of other tables that link to this one.
void CollectLinkRefs(KvtDb& dbTable, KvtDbOwner* layer, std::vector<KvtDbLinkRef>& list);
// CollectLinkRefs over the tables of every layer the services list, and with
// withCatalogues over the layers of the projects' slot sets too (progress asked
// before each entry); 1 when any was found, 0 also when the progress object
// stopped the search.
int FindLinkRefs(KvtDb& dbTable, std::vector<KvtDbLinkRef>& list, int withCatalogues, HxProgress* progress);
// The first record from `first` of the linked table whose key (and sub
// keys) match the record's link field; `next` the record after the run of
// equal keys. 0 when none.
int FindLinkRecords(KvtDb& dbTable, int field, int record, int first, int* next = nullptr);
// The first valid record of `linked` in first..last whose linkedField key
// equals the record's ownField key; `next` the record after the run.
int SearchLinkKey(KvtDb& dbTable, int ownField, int linkedField, int record, int first, int last, int* next,
                         KvtDb* linked);
int FindLinkedRecord(KvtDb& table, int field, int record, int* next = nullptr);
void ClearLinkIndex(KvtDb& table, int field);
int BuildLinkIndex(KvtDb& table, int field, HxProgress* progress);
