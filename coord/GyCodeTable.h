// Japanese local-government (area) codes and names: JIS X 0402 codes without
// the check digit (13101), prefectures as JIS X 0401 numbers (13 built in,
// 13000 in the text data). Filled once at start-up from the built-in lists, the
// optional "GYCODE_TEXT" resource and the optional "GyCode.txt" beside the
// server (lines "code,name" in code page 932), at start-up or at the first
// question; read by any thread afterwards.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CFile;

struct DesignatedCity {
  int start;  // the city's own code
  int end;    // first code after the city's wards
  const char16_t* name;
};

// The designated city whose range [start, end) holds the code, or null.
const DesignatedCity* FindDesignatedCity(int code);

class GyCodeTable {
public:
  static GyCodeTable& Get();

  int LoadResource();
  int LoadFile(const char16_t* path);
  // Lines entered; the header flag drops the first line.
  int Parse(CFile* file, int header);
  int FindCode(const std::u16string& name);
  int GetNameOfCode(int code, char16_t* buffer, int size) const;
  std::u16string GetNameOfCode(int code) const;
  int WardToCity(int code) const;
  int ListNames(int prefecture, std::vector<std::u16string>& out) const;
  int ListCodes(std::vector<std::pair<int, int>>& out) const;

  // Start-up: empties the maps and loads everything again.
  int Load(const char16_t* path);

private:
  // The pool is shared state: both are called with m_lock held.
  int Intern(const std::u16string& name);
  const char16_t* GetPoolString(int offset) const;

  mutable std::mutex m_lock;
  std::map<int, int> m_codes;             // code -> name offset
  std::map<std::u16string, int> m_names;  // name -> code (also FindCode's cache)
  std::u16string m_pool;                  // names, each followed by a zero
  std::vector<std::pair<int, int>> m_list;  // (code, name offset) in load order
};

// Loads the table now; 1 when the resource and the file gave at least one line.
int LoadGyCodeTable(const char16_t* path);
// Start-up: names the file beside the server ("GyCode.txt", may be missing)
// without reading anything; the table is loaded from the built-in lists, the
// resource and that file at its first use through GyCodeTableInUse.
void SetGyCodeTableFile(const char16_t* path);
// The table the calculator asks: loaded once, on first use, unless
// LoadGyCodeTable loaded it before.
GyCodeTable& GyCodeTableInUse();

// A six-digit local-government code (the five digits and their JIS X 0402
// check digit, as 131016) without its check digit (13101), or 0 when the
// check digit is wrong.
int GyCodeFromCheckedCode(int code);
