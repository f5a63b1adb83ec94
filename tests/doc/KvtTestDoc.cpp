/*
 * Supplies the run-time class records of the two test document classes.
 */
#include "KvtTestDoc.h"

KVT_IMPLEMENT_DYNCREATE(KvtTestDoc, KvtBase)
KVT_IMPLEMENT_DYNAMIC(KvtTestAbstractDoc, KvtTestDoc)
