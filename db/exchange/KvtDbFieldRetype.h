// KvtDb: finding a field by an approximate name, and retyping fields whose
// values all read as numbers (texts to numbers, integral reals to integers).
#pragma once

#include "db/KvtDb.h"

int FindFieldFuzzy(const KvtDb& table, const char16_t* name, double* score = nullptr);
int TextFieldToNumber(KvtDb& table, int field, const char16_t* allowed);
int ConvertNumericTexts(KvtDb& table, const char16_t* allowed);
int RealFieldToInteger(KvtDb& table, int field);
int ConvertIntegralReals(KvtDb& table);
