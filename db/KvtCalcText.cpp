// The text, date and numeral functions of calculations.
#include "db/KvtCalcValue.h"

int KvtCalcTextFunction(const KvtCalcContext&, int, CalcValue*) { return 0; }
