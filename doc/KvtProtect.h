// Protected containers: a document's binary image enciphered under its
// password (RC4 with a 128-bit key from the SHA-1 of the password bytes),
// followed by its enciphered signature list, the list's length L as an int64
// and the marker "%6-al#*" with a zero byte. The list's head carries the SHA-1
// digest of the plain image, so a damaged payload is recognised.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"

class CFile;
class HxProgress;
class KvtBase;
class KvtSignList;

// What a protected container needs of the document it holds.
class KvtProtectDocument {
public:
  virtual ~KvtProtectDocument() = default;
  // The document's plain binary image, written and read at the file position.
  virtual BOOL WriteImage(CFile* file, int* error, HxProgress* progress) = 0;
  virtual BOOL ReadImage(CFile* file, int* error, HxProgress* progress) = 0;
  // Stamps the document's signature list for a save (making the list on
  // first use) and returns it; the container stores its digest in it.
  virtual KvtSignList* StampSignList() = 0;
  // Replaces the document's signature list by a copy of the given one.
  virtual void SetSignList(const KvtSignList& list) = 0;
};

// The 8 bytes that end every protected container.
extern const char kKvtProtectMarker[8];

// Results of KvtReadProtected below 1.
enum : int {
  KvtProtectNone = 0,          // no marker (read the file as a plain image), or the image did not read (102)
  KvtProtectNoPassword = -1,   // a container, but no password given
  KvtProtectWrongPassword = -2,// the signature block does not decipher with this password
  KvtProtectNoTemp = -3,       // no temporary file for the plain image (101)
  KvtProtectDigest = -4,       // the deciphered image does not match its digest (1015)
  KvtProtectDamaged = -5,      // trailer length outside the file (102 or 1003), or the image
                               // deciphered but did not read (the reader's code)
};

// Writes the document as a protected container at `path` under `password`.
// An empty password gives 1005 and creates nothing; a failed write removes
// the target (101, or the image writer's code). Result 1 or 0.
BOOL KvtWriteProtected(KvtProtectDocument& document, const char16_t* path, const char16_t* password,
                       unsigned flags, int* error, HxProgress* progress);

// Reads the document from an open protected container. Positive: read (the
// document's signature list is then the container's). Otherwise one of the
// values above; the document is left unchanged except when its own reader
// failed part way.
int KvtReadProtected(KvtProtectDocument& document, CFile* file, const char16_t* password, int* error,
                     HxProgress* progress);

// 1 when the file ends with the container's marker; the file position is kept.
BOOL KvtIsProtectedFile(CFile* file);

// The container calls behind KvtBase::ReadProtected, WriteProtected and
// AddSign (the document base's defaults).
int KvtContainerReadProtected(KvtBase& doc, CFile* file, const std::u16string& password, int* error,
                              HxProgress* progress);
BOOL KvtContainerWriteProtected(KvtBase& doc, const std::u16string& path, unsigned flags, int* error,
                                HxProgress* progress);
BOOL KvtContainerAddSign(KvtBase& doc, int64_t time, BOOL newStamp);

// Those three calls as the service record's protect calls; they live as long
// as the process.
struct KvtProtectHooks;
const KvtProtectHooks& KvtContainerProtectHooks();
