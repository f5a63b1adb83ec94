// Runs an outside program on a fixed argument list (no shell), feeding it a
// text on standard input and collecting its standard output.
#pragma once

#include <string>
#include <vector>

// 1 when the program is found on PATH.
bool ToolAvailable(const std::string& name);
// The program's standard output (with its standard error when errorsToo);
// ok is false when it could not run or failed.
std::string RunTool(const std::vector<std::string>& argv, const std::string& input, bool& ok, bool errorsToo = false);
// Comma-separated fields of the CSV rows of a file below the test data folder (header skipped).
std::vector<std::vector<std::string>> ReadCsv(const std::string& relativePath);
