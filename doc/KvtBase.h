// KvtBase: the base class of every engine document (layers, tables, projects,
// display modes, images, ...). It carries identity and owner, path and title,
// password, the modified flag with a process-wide change serial, user levels,
// edit and file locks, visibility and the common ways of loading and saving
// by path; its 70 virtual operations let projects, file readers, the XML
// dispatcher and the automation layer handle any document alike.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "doc/DocError.h"
#include "platform/win/WinTypes.h"

class CArchive;
class CFile;
class HxFile;
class HxMemFile;
class HxProgress;
class HxXmlObject;
class HxXmlWriter;
class COXParserElement;
class KvtBase;
class KvtBaseParser;
class KvtMgr;
class KvtSignList;
class KvtKeyList;
class KvtValueStores;
class KvtXmlStore;
class COXParserObject;
class KvtScript;

// Run-time class record: the class name, its creator (null for abstract
// classes) and its base class's record. Documents are created by class for
// duplication and by the file readers.
struct KvtRuntimeClass {
  const char* m_lpszClassName;
  KvtBase* (*m_pfnCreateObject)();
  const KvtRuntimeClass* m_pBaseClass;

  KvtBase* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
  bool IsDerivedFrom(const KvtRuntimeClass* base) const;
};

// In the class body: the class's run-time record and creator.
#define KVT_DECLARE_DYNCREATE(ClassName)                          \
public:                                                           \
  static const KvtRuntimeClass classRuntime##ClassName;           \
  static KvtBase* CreateObject();                                 \
  const KvtRuntimeClass* GetRuntimeClass() const override;

// In one .cpp of the class (a default constructor is required).
#define KVT_IMPLEMENT_DYNCREATE(ClassName, BaseClassName)                                                   \
  KvtBase* ClassName::CreateObject() { return new ClassName; }                                           \
  const KvtRuntimeClass ClassName::classRuntime##ClassName = {#ClassName, &ClassName::CreateObject,      \
                                                               &BaseClassName::classRuntime##BaseClassName}; \
  const KvtRuntimeClass* ClassName::GetRuntimeClass() const { return &classRuntime##ClassName; }

// The same for a class that is not created by class (no creator).
#define KVT_DECLARE_DYNAMIC(ClassName)                  \
public:                                                 \
  static const KvtRuntimeClass classRuntime##ClassName; \
  const KvtRuntimeClass* GetRuntimeClass() const override;

#define KVT_IMPLEMENT_DYNAMIC(ClassName, BaseClassName)                                                 \
  const KvtRuntimeClass ClassName::classRuntime##ClassName = {#ClassName, nullptr,                     \
                                                               &BaseClassName::classRuntime##BaseClassName}; \
  const KvtRuntimeClass* ClassName::GetRuntimeClass() const { return &classRuntime##ClassName; }

// Owner of a part whose class lives in a file of its own: whoever creates the
// part hands in its deleter, so this header needs only the part's name.
template <class T>
using KvtPartPtr = std::unique_ptr<T, void (*)(T*)>;

// Lock modes of LockFile.
enum : int { KvtLockNone = 0, KvtLockShared = 1, KvtLockExclusive = 2 };

// Load states (GetLoadState).
enum : int { KvtLoadNormal = 0, KvtLoadDeferred = 1, KvtLoadOnDemand = 2, KvtLoadLoading = 3 };

// Access flag bit 0: this document's rights alone decide, owners are not asked.
enum : int { KvtAccessSelfOnly = 0x1 };

// The folder a document's own file was read from or last saved into, as the
// file system knows it (device and inode), with the system name it was
// reached by. A save under that name goes into that very folder.
struct KvtHomeFolder {
  std::string osFolder;
  uint64_t dev = 0, ino = 0;
  bool Known() const { return !osFolder.empty() && (dev != 0 || ino != 0); }
};

// Size of the work area that managing classes may use.
constexpr int kKvtWorkAreaBytes = 1024;

class KvtBase {
public:
  static const KvtRuntimeClass classRuntimeKvtBase;
  static KvtBase* CreateObject();

  KvtBase();
  KvtBase(const KvtBase&) = delete;
  KvtBase& operator=(const KvtBase&) = delete;

  // ---- virtual operations, in slot order ----------------------------------
  virtual const KvtRuntimeClass* GetRuntimeClass() const;  // 0
  virtual ~KvtBase();                                      // 1
  virtual void Serialize(CArchive& archive);               // 2 (unused)

  virtual KvtMgr* GetMgr() const;          // 3
  virtual void SetMgr(KvtMgr* mgr);        // 4
  virtual void SetMgrId(int mgrId);        // 5
  virtual void SetId(int id);              // 6
  virtual int GetId() const;               // 7

  virtual std::u16string GetPathName() const;                        // 8
  virtual void SetPathName(const std::u16string& path);             // 9
  virtual void MakePathAbsolute(const std::u16string& basePath);    // 10
  virtual void MakePathRelative(const std::u16string& basePath);    // 11
  virtual std::u16string GetWorkFile() const;                        // 12
  virtual std::u16string GetPathNameRaw() const;                     // 13
  virtual std::u16string GetTitle() const;                           // 14
  virtual void SetTitle(const std::u16string& title);               // 15

  virtual int GetPasswordA(char* buffer, int size) const;                // 16
  virtual std::u16string GetPassword() const;                           // 17
  virtual void SetPassword(const std::u16string& password, int mode);  // 18
  virtual int GetProtectMode() const;                                   // 19

  virtual BOOL IsUntitled() const;                         // 20
  virtual void SetUntitled(BOOL untitled);                 // 21
  virtual BOOL SetFileStamp(const std::u16string& path);   // 22 (empty: forget the stamp)
  virtual BOOL IsFileChanged(const std::u16string& path) const;  // 23

  virtual BOOL IsModified() const;          // 24
  virtual void SetModified(BOOL modified);  // 25
  virtual void ClearModified();             // 26
  virtual int GetChangeSerial() const;      // 27
  virtual int64_t GetTimeStamp() const;     // 28 (seconds since 1970, UTC)
  virtual void SetTimeStamp(int64_t time);  // 29 (0: now)
  virtual int GetUserValue() const;         // 30
  virtual void SetUserValue(int value);     // 31

  virtual BOOL IsEditable(int level) const;                 // 32
  virtual BOOL IsEditable2(int level) const;                // 33
  virtual BOOL SetEditLock(int level, BOOL editable);       // 34
  virtual BOOL SetEditLock2(int level, BOOL editable);      // 35
  virtual int GetLockFlags() const;                         // 36
  virtual BOOL SetLockFlags(int level, int flags);          // 37
  virtual BOOL CheckViewLevel(int level) const;             // 38
  virtual BOOL CheckEditLevel(int level) const;             // 39
  virtual BOOL CheckEditLevel2(int level) const;            // 40
  virtual BOOL CheckAdminLevel(int level) const;            // 41

  virtual BOOL LockFile(int mode);                 // 42
  virtual void UnlockFile();                       // 43
  virtual int GetLockMode(BOOL requested) const;   // 44
  virtual void SetLockModeValue(int mode);         // 45
  virtual int GetLockModeValue() const;            // 46

  virtual BOOL IsVisible() const;          // 47
  virtual void SetVisible(BOOL visible);   // 48
  virtual BOOL AddSign(int64_t time, BOOL newStamp);  // 49 (time 0: now)

  virtual BOOL ReadBinary(CFile* file, int* error, HxProgress* progress);   // 50
  virtual BOOL WriteBinary(CFile* file, int* error, HxProgress* progress);  // 51

  virtual BOOL LoadFile(const std::u16string& path, int* error = nullptr, HxProgress* progress = nullptr);  // 52
  virtual BOOL Save(const std::u16string& path, int* error = nullptr, HxProgress* progress = nullptr);      // 53
  virtual BOOL SaveFile(const std::u16string& path, int* generation, unsigned flags, int* error = nullptr,
                        HxProgress* progress = nullptr);                                                      // 54
  virtual BOOL SaveInPlace(const std::u16string& path, int* error = nullptr,
                           HxProgress* progress = nullptr);                                                   // 55

  virtual void OnXmlStart(COXParserElement* element, KvtBaseParser* parser);   // 56
  virtual int OnXmlElement(COXParserElement* element, KvtBaseParser* parser);  // 57
  virtual void OnXmlEnd(COXParserElement* element, KvtBaseParser* parser);     // 58
  virtual void OnXmlClose(KvtBaseParser* parser);                              // 59
  virtual BOOL ReadXmlFromFile(CFile* file, int length, HxProgress* progress);                          // 60
  virtual BOOL ReadXml(const std::u16string& path, int* error = nullptr, HxProgress* progress = nullptr);  // 61
  virtual BOOL WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress);                      // 62
  virtual BOOL SaveXml(const std::u16string& path, int* error = nullptr, HxProgress* progress = nullptr,
                       unsigned flags = 0);                                                             // 63

  virtual int GetLoadState() const;                               // 64
  virtual void SetLoadState(int state);                           // 65
  virtual BOOL LoadDeferred(int mode, HxProgress* progress);      // 66

  virtual BOOL SaveByMode(const std::u16string& path, unsigned flags, int* error = nullptr,
                          HxProgress* progress = nullptr);                                          // 67
  virtual BOOL WriteProtected(const std::u16string& path, unsigned flags, int* error = nullptr,
                              HxProgress* progress = nullptr);                                      // 68
  // 0: not a protected container; > 0: read from one; < 0: failed (-1, -2
  // wrong or missing password).
  virtual int ReadProtected(CFile* file, const std::u16string& password, int* error = nullptr,
                            HxProgress* progress = nullptr);                                        // 69

  // ---- required levels and access flags -----------------------------------
  int GetViewLevel() const { return m_byLevel[0]; }
  int GetEditLevel() const { return m_byLevel[1]; }
  int GetEditLevel2() const { return m_byLevel[2]; }
  int GetAdminLevel() const { return m_byLevel[3]; }
  // Each stores the low byte of value when CheckAdminLevel(level) passes.
  BOOL SetViewLevel(int level, int value);
  BOOL SetEditLevel(int level, int value);
  BOOL SetEditLevel2(int level, int value);
  BOOL SetAdminLevel(int level, int value);
  int GetAccessFlags() const { return m_nAccessFlags; }
  BOOL SetAccessFlags(int level, int value);

  // ---- time slots: 0 created, 1 loaded, 2 saved, 3 spare (OLE dates) -----
  void SetTime(int index, double date);
  double GetTime(int index) const;
  void SetLoadTime(double date) { SetTime(1, date); }
  void SetSaveTime(double date) { SetTime(2, date); }
  // The slot's date; whether it is non-zero.
  BOOL GetCreateTime(double& date) const { return GetTimeSlot(0, date); }
  BOOL GetLoadTime(double& date) const { return GetTimeSlot(1, date); }
  BOOL GetSaveTime(double& date) const { return GetTimeSlot(2, date); }
  BOOL GetSpareTime(double& date) const { return GetTimeSlot(3, date); }

  // ---- file form, generations ---------------------------------------------
  // Stores the version (0 means 700) and returns the previous one.
  int SetFormatVersion(int version);
  int GetFormatVersion() const { return m_nFormatVersion; }
  // The path names an existing file, this document was read from an older
  // form, has a path, and both full paths agree ignoring case.
  BOOL IsSameOlderFile(const std::u16string& path) const;
  int GetGeneration() const { return m_nGeneration; }
  // The numbered name of `path` for this document's generation; with
  // nextExisting, the next existing generation when that file is missing.
  std::u16string GetGenerationFileName(const std::u16string& path, BOOL nextExisting) const;
  std::u16string GetLastIoPath() const { return Files().lastIoPath; }
  // The path the document is read from or written to: a project resolves its
  // member references against it, and hands it to the tables it reads so that
  // theirs resolve against the same folder.
  void SetCurrentFilePath(const std::u16string& path) { EditFiles().lastIoPath = path; }
  // A working copy that the next successful save deletes.
  void SetWorkFile(const std::u16string& path) { EditFiles().workFile = path; }
  std::u16string GetStampPath() const { return Files().stampPath; }
  const KvtHomeFolder& GetHomeFolder() const { return Files().home; }
  void SetHomeFolder(const KvtHomeFolder& home) { EditFiles().home = home; }
  uint64_t GetStampTime() const { return Files().stamp; }

  // The full 64-bit change serial (GetChangeSerial gives its low 32 bits).
  int64_t GetChangeSerial64() const { return m_nChangeSerial; }
  // The next value of the process-wide change counter becomes the serial,
  // the modified flag and time stamp left as they are: for changes of
  // working state (element flags) that what is kept for the document's
  // state must see.
  void RenewChangeSerial();
  int GetMgrId() const { return m_nMgrId; }

  // ---- key list and key text (forwarded to the key-list part) ------------------
  // Null stands for the stored API's null key or value (a null value removes).
  BOOL SetKey(const char16_t* key, const char16_t* value);
  BOOL RemoveKey(const char16_t* key);
  std::u16string GetKeyString(const char16_t* key, const char16_t* defaultValue = nullptr) const;
  int GetKeyInt(const char16_t* key, int defaultValue) const;
  void SetKeyInt(const char16_t* key, int value);
  int64_t GetKeyInt64(const char16_t* key, int64_t defaultValue) const;
  void SetKeyInt64(const char16_t* key, int64_t value);
  double GetKeyDouble(const char16_t* key, double defaultValue) const;
  void SetKeyDouble(const char16_t* key, double value);
  COLORREF GetKeyColor(const char16_t* key, COLORREF defaultValue) const;
  void SetKeyColor(const char16_t* key, COLORREF color);
  void GetKeyLogFont(LOGFONTW& out, const char16_t* key, const LOGFONTW& defaultValue) const;
  void SetKeyLogFont(const char16_t* key, const LOGFONTW& font);
  std::u16string GetKeyText(const char16_t* key, const char16_t* defaultValue = nullptr) const;
  int GetKeyTextInt(const char16_t* key, int defaultValue) const;
  double GetKeyTextDouble(const char16_t* key, double defaultValue) const;
  void SetKeyText(const char16_t* key, const char16_t* value);
  void SetKeyTextInt(const char16_t* key, int value);
  void SetKeyTextDouble(const char16_t* key, double value);
  // The whole key list. A document that keeps no keys holds none: the
  // non-const form makes the list, the const form reads an empty one.
  KvtKeyList& KeyList();
  const KvtKeyList& KeyList() const;

  // ---- value stores (forwarded to the stores part) ---------------------------
  // Takes the memory file; an existing entry's file is deleted.
  void SetBlob(int number, HxMemFile* file);
  // Rewound to its start; the document keeps it. Null when absent.
  HxMemFile* GetBlob(int number) const;
  int GetBlobIds(std::vector<int>& ids) const;
  // Takes the memory file; with an unusable name it is deleted at once.
  void SetNamedBlob(const char16_t* name, HxMemFile* file);
  HxMemFile* GetNamedBlob(const char16_t* name) const;
  int GetNamedBlobNames(std::vector<std::u16string>& names) const;
  // A null value erases the entry.
  void SetStringProperty(const char16_t* key, const char16_t* value);
  BOOL GetStringProperty(const char16_t* key, std::u16string& value) const;
  int GetStringPropertyKeys(std::vector<std::u16string>& keys) const;
  // All three stores (made as the key list is).
  KvtValueStores& ValueStores();
  const KvtValueStores& ValueStores() const;

  // ---- script (forwarded to the script part) -------------------------------
  std::u16string GetScriptText() const;
  // A changed text marks the document modified; the flags are always stored.
  void SetScript(const char16_t* text, int flags);
  int GetScriptEvent(int number) const;
  // A changed value marks the document modified.
  void SetScriptEvent(int number, int value);
  std::u16string GetScriptPath() const;
  void SetScriptPath(const char16_t* path);
  // The whole script (made as the key list is).
  KvtScript& Script();
  const KvtScript& Script() const;

  // ---- attached parts --------------------------------------------------------
  HxXmlObject* GetXmlObject() const;
  // Takes ownership; the previous tree is deleted (null detaches it).
  void SetXmlObject(HxXmlObject* object);
  // The attached tree in its KEY/ATTR form (forwarded to the XML part).
  BOOL LoadXmlObjectFromPath(const std::u16string& path, std::u16string* errorText);
  BOOL LoadXmlObjectFromFile(CFile* file, uint64_t length, std::u16string* errorText);
  BOOL LoadXmlObjectFromElement(const COXParserObject* element);
  BOOL SaveXmlObjectToPath(const std::u16string& path, int option) const;
  BOOL SaveXmlObjectToFile(CFile* file, int option) const;
  BOOL WriteXmlObject(HxXmlWriter* writer, int depth) const;
  // The XML part itself (made as the key list is), with its section reader and writer.
  KvtXmlStore& XmlStore();
  const KvtXmlStore& XmlStore() const;
  // The parts themselves, null until made; a null part is not taken.
  KvtKeyList* GetKeyListPart() const { return m_pKeyList.get(); }
  void SetKeyListPart(KvtPartPtr<KvtKeyList> part) {
    if (part) m_pKeyList = std::move(part);
  }
  KvtScript* GetScriptPart() const { return m_pScript.get(); }
  void SetScriptPart(KvtPartPtr<KvtScript> part) {
    if (part) m_pScript = std::move(part);
  }
  KvtSignList* GetSignList() const { return m_pSignList.get(); }
  void SetSignListPart(KvtPartPtr<KvtSignList> list) { m_pSignList = std::move(list); }
  KvtValueStores* GetValueStoresPart() const { return m_pValueStores.get(); }
  void SetValueStoresPart(KvtPartPtr<KvtValueStores> part) {
    if (part) m_pValueStores = std::move(part);
  }

  // Work area of the managing classes (zeros until written), made when first asked for.
  BYTE* GetWorkArea() {
    if (!m_pWorkArea) m_pWorkArea = std::make_unique<std::array<BYTE, kKvtWorkAreaBytes>>();
    return m_pWorkArea->data();
  }

  // ---- duplication through a memory image ----------------------------------
  // Makes this document equal to `source` (same class): the notification hook
  // is silenced meanwhile and the modified flag is kept.
  BOOL CopyFrom(KvtBase& source);
  // A new document of this class with this content, titled title + "(Dup)";
  // null when the class cannot be created or the image does not read back.
  // The caller owns it.
  KvtBase* Dup();

  // Whether this object is of `cls` or a class derived from it.
  bool IsKindOf(const KvtRuntimeClass* cls) const;

  // The current local time as an OLE date.
  static double NowAsOleDate();
  // The last value handed out by the process-wide change counter.
  static int64_t GetLastChangeSerial();

protected:
  // The SetModified of classes that report their modified flag: the base
  // operation, then, when the flag changed, a notice of `kind` about `id`
  // (usually this document's) with its project's ID, at level 1.
  void SetModifiedAndNotify(BOOL modified, unsigned kind, int id);

  BOOL GetTimeSlot(int index, double& date) const;
  // Stores a level byte under the admin check.
  BOOL SetLevelByte(int index, int level, int value);

  // What a document keeps of its files: the stamp file and its time, the
  // last path read or written, the work file and the password. A document
  // that has none of them holds none: EditFiles makes them.
  struct FileState {
    std::u16string stampPath;
    uint64_t stamp = 0;  // FILETIME of the stamp file, 0 = none
    std::u16string lastIoPath;
    std::u16string workFile;
    std::u16string password;
    KvtHomeFolder home;
  };
  const FileState& Files() const;
  FileState& EditFiles();

  std::u16string m_strTitle;
  std::unique_ptr<FileState> m_pFiles;
  int m_bModified = 0;
  int m_bUntitled = 0;
  int m_nLockMode = KvtLockNone;
  std::unique_ptr<HxFile> m_pLockFile;
  int m_nFormatVersion = 700;
  int m_nGeneration = 0;
  std::u16string m_strPathName;
  int m_nProtectMode = 0;
  int m_nId = 0;
  int m_nMgrId = 0;
  int m_bVisible = 1;
  int m_nLockFlags = 0;
  int64_t m_nChangeSerial = 0;
  int64_t m_tTimeStamp = 0;
  int m_nUserValue = 0;
  std::array<double, 4> m_dtTime{};
  // Made when first written (KeyList() and the others).
  KvtPartPtr<KvtKeyList> m_pKeyList{nullptr, nullptr};          // key list and key text
  KvtPartPtr<KvtValueStores> m_pValueStores{nullptr, nullptr};  // blobs by number and name, strings
  KvtPartPtr<KvtXmlStore> m_pXmlStore{nullptr, nullptr};  // the attached XML tree
  KvtPartPtr<KvtSignList> m_pSignList{nullptr, nullptr};
  KvtPartPtr<KvtScript> m_pScript{nullptr, nullptr};
  std::array<BYTE, 4> m_byLevel{};  // view, edit, edit2, admin
  int m_nAccessFlags = 0;
  int m_nLoadState = KvtLoadNormal;
  std::unique_ptr<std::array<BYTE, kKvtWorkAreaBytes>> m_pWorkArea;
};
