// The draw order of a display mode: the list of draw codes the renderer walks.
// A display mode keeps an empty or partial list; the renderer completes its
// own copy from the 84 default codes.
#pragma once

#include <vector>

#include "project/KvtDispModeRecords.h"

constexpr int kDefaultDrawOrderCount = 84;

// The default code at index 0..83; 0 outside.
int GetDefaultDrawCode(int index);
// 84 entries with the default codes in the default order, Skip 0.
void SetDefaultDrawOrder(std::vector<_KvtPaintDrawOrder>& order);
// An empty list becomes the default list; a list of 84 entries or more stays;
// otherwise every default code the list lacks is inserted at its default
// index (appended past the end). Present entries keep their order and Skip.
void CompleteDrawOrder(std::vector<_KvtPaintDrawOrder>& order);
