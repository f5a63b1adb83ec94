// Reading the text grids: the whole file as bytes (within the cell cap), its
// lines, tokens between separators, and comma-separated fields.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CFile;

// The file from its start; 0 when it cannot be read or is beyond 1 GiB.
int HMeshReadAllText(CFile* file, std::string* text);
// Lines ended by CR, LF or CR LF; a last line without an end counts.
std::vector<std::string_view> HMeshSplitLines(std::string_view text);
// Runs of separators count as one; empty tokens vanish.
std::vector<std::string_view> HMeshSplitTokens(std::string_view line, std::string_view separators);
// Fields between commas: blanks and tabs before a field skipped, a field in
// double quotes may hold commas, a doubled quote in it is one.
std::vector<std::string> HMeshCsvFields(std::string_view line);
