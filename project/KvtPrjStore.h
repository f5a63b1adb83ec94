// What a project keeps for its project file besides the members its classes
// hold: the memo, the link record, the file-status list of the last read,
// and the sections whose classes are not part of this build, kept as their
// stored bytes and written back unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "doc/GLLinkBase.h"
#include "project/io/KvtPrjFile.h"
#include "net/filesvc/NetConnectParams.h"

// A section kept as bytes: its entry number, the count its entry carried,
// the offset it was read from (member offsets in its table count from the
// block start and are moved with it) and the section's bytes.
struct KvtPrjKeptSection {
  int nEntry = 0;
  int32_t nCount = 0;
  int64_t nOffset = 0;
  std::vector<uint8_t> bytes;
};

class KvtPrjStore {
public:
  const KvtPrjKeptSection* FindKept(int entry) const;
  // Replaces the kept section of its entry.
  void Keep(KvtPrjKeptSection section);
  void DropKept(int entry);

  std::u16string m_strMemo;
  std::unique_ptr<GLLinkBase> m_pLink;
  std::unique_ptr<NetConnectParams> m_pNet;
  std::vector<KvtFileStatus> m_FileStatus;
  std::vector<KvtPrjKeptSection> m_Kept;
};
