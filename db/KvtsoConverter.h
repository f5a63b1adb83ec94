// KvtsoConverter: the client side of the outside converter, a separate
// program that reads or writes an outside database on the server's behalf.
// It gets a parameter file (CP932 lines, CR LF) and a message file for its
// messages, exchanges tables as table files, and is killed when it runs past
// its time-out. It runs on the road for outside programs
// (util/HxRoadProgram.h): every file it is given lies in the call's private folder.
#pragma once

#include <string>
#include <vector>

#include "db/KvtDb.h"

class HxRoadCall;

class KvtsoConverter {
public:
  // The program: setting "Kvtso"/"Path", by default "kvtso" beside the
  // server module; its time-out: "Kvtso"/"TimeoutSec" (300).
  KvtsoConverter();
  const std::u16string& GetPath() const { return m_strPath; }
  int Exists() const { return m_bExists; }

  // Loads the outside table of the link into the table; 1 when the produced
  // table file loaded.
  int Import(const KvtDbAdoLink& link, KvtDb* table, std::u16string* messages);
  // Writes the table into an outside table; 1 when the converter ran.
  int Export(KvtDb* table, const std::u16string& connect, const std::u16string& user, const std::u16string& password,
             const std::u16string& outsideTable, int followLinks, int flags, const std::vector<int>* fields,
             std::u16string* messages);
  // The outside source's table names; 1 when the converter ran.
  int ListTables(const KvtDbAdoLink& link, std::vector<std::u16string>& tables, std::u16string* messages);
  // Runs the program with an option and a private copy of the parameter
  // file (util/HxRoadProgram.h); 1 when it was started. The exit code is -1
  // when the program was killed.
  int Run(const char* option, const std::u16string& paramFile, int* exitCode, std::u16string* messages);

private:
  // The parameter file with the lines, in the call's private folder; empty
  // (nothing created) when a line holds CR, LF or NUL or the file cannot be made.
  std::string WriteParams(HxRoadCall& call, const std::vector<std::u16string>& lines);
  int RunIn(HxRoadCall& call, const char* option, const std::string& paramFile, int* exitCode,
            std::u16string* messages);

  std::u16string m_strPath;
  int m_bExists = 0;
  int m_nTimeoutSec = 300;
};
