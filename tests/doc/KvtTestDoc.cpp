#include "KvtTestDoc.h"

KVT_IMPLEMENT_DYNCREATE(KvtTestDoc, KvtBase)
