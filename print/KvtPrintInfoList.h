// A list of print layouts as one file of its own: a 128-byte header whose
// first entry points at a table of one entry a layout (count 1, the block's
// length and its offset from the header), then each layout's binary form in
// list order.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CFile;
class KvtPrintInfo;

// Writes the list at the file's position and ends after the last layout; 0
// when a layout or the file fails.
int WritePrintInfoList(CFile* file, const std::vector<KvtPrintInfo*>& layouts);
// Reads a list written so from the file's position, appending a new layout
// for each block that reads (a block that does not is left out); 1 when at
// least one layout was read.
int ReadPrintInfoList(CFile* file, std::vector<std::unique_ptr<KvtPrintInfo>>& layouts);
// The list in a file of its own, replacing the file only when the whole list
// was written.
int SavePrintInfoList(const std::u16string& path, const std::vector<KvtPrintInfo*>& layouts);
int LoadPrintInfoList(const std::u16string& path, std::vector<std::unique_ptr<KvtPrintInfo>>& layouts);
