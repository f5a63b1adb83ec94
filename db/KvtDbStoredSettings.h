// The state of one attribute table that its stored forms carry beside the
// records, and the links to outside tables: display mode and option, font,
// lock field, option value, pair map, the search core, the parent cell of
// a nested table, and the link state (DAO and ADO links, the link buffer,
// the active, defined, writable and refresh flags), as the file readers and
// writers, the links and the searches reach them. StoredSettings of a const
// table only reads. With the document's title, path, lock flags, change
// serial and modified mark.
#pragma once

#include <type_traits>

#include "db/KvtDb.h"

template <class Table>
struct BasicKvtDbStoredSettings {
  template <class T>
  using Ref = std::conditional_t<std::is_const_v<Table>, const T&, T&>;

  explicit BasicKvtDbStoredSettings(Table& table)
      : dispMode(table.m_nDispMode),
        dispOption(table.m_nDispOption),
        font(table.m_lfFont),
        fontFlag(table.m_nFontFlag),
        fontValue(table.m_nFontValue),
        lockField(table.m_nLockField),
        optionValue(table.m_nOptionValue),
        pairs(table.m_mapPairs),
        search(table.m_pSearch),
        parentCell(table.m_pParentCell),
        linkActive(table.m_bLinkActive),
        linkDefined(table.m_bLinkDefined),
        linkWritable(table.m_bLinkWritable),
        linkRefreshState(table.m_nLinkRefreshState),
        linkGuard(table.m_bLinkGuard),
        daoLink(table.m_DaoLink),
        adoLink(table.m_AdoLink),
        linkBuffer(table.m_LinkBuffer),
        uniqueStamp(table.m_nUniqueStamp),
        title(table.m_strTitle),
        pathName(table.m_strPathName),
        lockFlags(table.m_nLockFlags),
        changeSerial(table.m_nChangeSerial),
        modified(table.m_bModified) {}

  Ref<int> dispMode;
  Ref<int> dispOption;
  Ref<LOGFONTW> font;
  Ref<int> fontFlag;
  Ref<decltype(KvtDb::m_nFontValue)> fontValue;
  Ref<int> lockField;
  Ref<int> optionValue;
  Ref<decltype(KvtDb::m_mapPairs)> pairs;
  Ref<decltype(KvtDb::m_pSearch)> search;
  Ref<decltype(KvtDb::m_pParentCell)> parentCell;
  Ref<int> linkActive;
  Ref<int> linkDefined;
  Ref<int> linkWritable;
  Ref<int> linkRefreshState;
  Ref<int> linkGuard;
  Ref<KvtDbDaoLink> daoLink;
  Ref<KvtDbAdoLink> adoLink;
  Ref<decltype(KvtDb::m_LinkBuffer)> linkBuffer;
  Ref<int64_t> uniqueStamp;
  // The document's stored title, path and lock flags as read, the change
  // serial a copy carries over and the modified mark a load clears.
  Ref<std::u16string> title;
  Ref<std::u16string> pathName;
  Ref<int> lockFlags;
  Ref<int64_t> changeSerial;
  Ref<decltype(KvtDb::m_bModified)> modified;
};

using KvtDbStoredSettings = BasicKvtDbStoredSettings<KvtDb>;
using ConstKvtDbStoredSettings = BasicKvtDbStoredSettings<const KvtDb>;

inline KvtDbStoredSettings DbStoredSettings(KvtDb& table) { return KvtDbStoredSettings(table); }
inline ConstKvtDbStoredSettings DbStoredSettings(const KvtDb& table) { return ConstKvtDbStoredSettings(table); }
