// Load and save error codes shared by every document class, so that the
// automation layer reports the same code for the same fault whatever kind of
// document met it.
#pragma once

enum KvtError : int {
  KvtErrNone = 0,
  KvtErrStopped = 9,             // stopped by the progress object
  KvtErrRowsReserve = 90,        // rows could not be reserved
  KvtErrOpen = 100,              // cannot open
  KvtErrCreate = 101,            // cannot create or write, or a bad block
  KvtErrRead = 102,              // read failure (short file)
  KvtErrWriteTable = 103,        // file exception while writing a table
  KvtErrRename = 111,            // the final rename of a save failed
  KvtErrDataHeader = 1001,       // bad data-file header
  KvtErrUnsupported = 1002,      // unsupported header
  KvtErrBadBlock = 1003,         // bad or missing block, malformed head or directory
  KvtErrHeaderFlags = 1004,      // header flags set
  KvtErrPassword = 1005,         // protected file needs the right password
  KvtErrChecksum = 1006,         // block checksum mismatch
  KvtErrNoFields = 1010,         // an imported file defines no field
  KvtErrDbRefresh = 1012,        // refresh from the outside database failed
  KvtErrDbBulkUpdate = 1013,     // bulk update of the outside database failed
  KvtErrDigest = 1015,           // protected file digest mismatch
};
