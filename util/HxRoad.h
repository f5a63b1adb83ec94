// The one road to outside resources. Every file the system opens by a stored
// or given name, every output file written by a given name and every outside
// program (util/HxRoadProgram.h) goes through here; every URL fetch goes
// through the road's fetch entry (util/net/HxRoadFetch.h), the one user of
// the libcurl client (platform/inet). The drive map is HxOsPath's
// (util/HxOsPath.h), the road's first step.
//
// The confinement rule: a name resolves to a system path, and that path
// (links and ".." resolved) must lie inside one of the folders the caller's
// purpose allows:
//   read a member     the project's folder tree, a data folder
//   read a picture    the project's folder tree, a data folder, the object's
//                     TempFolder, the module folder
//   write a project   the project's folder tree
//   write a picture   the project's folder tree, the object's TempFolder
//   write a print     the project's folder tree, the object's TempFolder
//   a module file     the module folder
// The project's folder tree is the folder of the place's anchor file (the
// project's or the document's own file) and everything below it. Data
// folders are the folders the administrator configured: the folders drives
// and shares are mapped to, the search folders and "SvApp" "DataFolders".
// A relative name is taken against the anchor's folder; with no anchor it is
// refused (the process's current folder is no document's folder).
//
// The road opens what it checked: HxRoadOpen opens the allowed folder without
// following a link, and the file's own folder and the file beneath it
// (openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS,
// or a walk of O_NOFOLLOW opens where the kernel has no openat2), and hands
// out those descriptors. A link swapped in anywhere on the way afterwards
// changes nothing: the file layer opens a road name beneath the descriptors.
//
// Temporary folders are the administrator's: a page's TempFolder counts only
// inside a folder of "SvApp" "TempFolders" (";"-separated; default the
// process's temporary folder, $TMPDIR or /tmp), and never as "/", a system
// folder or the module's own folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class HxRoadPurpose {
  kReadMember,
  kReadPicture,
  kWriteProject,
  kWritePicture,
  kWritePrint,
  kModuleFile,
};

// What a caller knows of where its names belong.
struct HxRoadPlace {
  // The project's (or document's) own file; empty when it has none.
  std::u16string anchor;
  // The object's TempFolder; empty when it has none.
  std::u16string tempFolder;
};

// Why a name was refused.
enum HxRoadRefusal {
  kHxRoadOk = 0,
  kHxRoadEmpty,
  kHxRoadUnanchored,  // relative, with nothing to anchor it
  kHxRoadScheme,      // a URL or another scheme where a file was meant
  kHxRoadUnmapped,    // the drive map refused it (unmapped drive, device path, too long)
  kHxRoadOutside,     // outside every folder the purpose allows
  kHxRoadNotRegular,  // not a regular file
  kHxRoadTooLarge,    // over the size cap
  kHxRoadMissing,     // a file to read, or the folder to write into, is not there
  kHxRoadLinked,      // a file to read has more than one hard link
  kHxRoadRaced,       // the way changed (a link appeared) between the check and the open
  kHxRoadNotOurs,     // the file to replace is not a picture or PDF of the writer's kind
  kHxRoadTempFolder,  // the TempFolder is not one the administrator lists
};

// The words of a refusal, for logs and messages.
const char16_t* HxRoadRefusalText(int refusal);

// The canonical system path the name reaches for the purpose (it need not
// exist yet: its last missing parts are kept as written); empty when the
// name is refused, with the reason in *refusal.
std::string HxRoadResolve(std::u16string_view name, HxRoadPurpose purpose, const HxRoadPlace& place,
                          int* refusal = nullptr);
// Whether an already mapped system path lies inside a folder the purpose
// allows for the place (links and ".." resolved first).
bool HxRoadAllows(const std::string& systemPath, HxRoadPurpose purpose, const HxRoadPlace& place);
// The folders the purpose allows for the place, canonical, without a trailing "/".
std::vector<std::string> HxRoadFolders(HxRoadPurpose purpose, const HxRoadPlace& place);

// The one containment test: whether the system path lies strictly inside the
// folder, both with links and ".." resolved (a missing tail kept as written).
// False when either is empty or cannot be resolved.
bool HxRoadInside(const std::string& systemPath, const std::string& systemFolder);
// The same for stored names: whether `file` lies inside the folder of the
// file `anchor` (the anchor's folder tree).
bool HxRoadInsideTree(std::u16string_view file, std::u16string_view anchor);
// The canonical form of a system path (links and ".." resolved, a missing
// tail kept as written); empty when it cannot be made.
std::string HxRoadCanonical(const std::string& systemPath);

// The name of a document given by its caller, not stored in a document: a
// project named on a command line or by a page's DataPath and DataFileName.
// A relative one is taken against the process's current folder, here and
// explicitly (the opener refuses relative names); any other comes back as it is.
std::u16string HxRoadCallerName(std::u16string_view name);

// Opens an existing regular file for reading (never a device, pipe or
// folder); the descriptor, or -1 with the reason in *refusal. A cap of 0
// takes "Road" "MaxReadMB" (default 4096).
int HxRoadOpenRead(const std::string& systemPath, uint64_t maxBytes = 0, int* refusal = nullptr);
// The read cap in bytes from the settings.
uint64_t HxRoadReadCap();

// The page's TempFolder as the road takes it: its canonical system folder when
// it lies inside a folder of "SvApp" "TempFolders" (or is one), empty when
// refused, with the reason (kHxRoadTempFolder and words for the log) in
// *refusal and *why. An empty TempFolder is no refusal: it answers empty.
std::string HxRoadTempFolder(std::u16string_view folder, int* refusal = nullptr, std::u16string* why = nullptr);

// The administrator's temporary folders ("SvApp" "TempFolders", or the
// process's temporary folder), canonical, each one fit to be a TempFolder.
std::vector<std::string> HxRoadTempFolders();

// What a writer puts in place: the kind whose file it may replace.
enum class HxRoadKind { kAny, kPicture };

// A file the road checked and opened. For a read the file itself is open; for
// a write its folder is, and the file is written by HxRoadWrite (a temporary
// file made with O_EXCL beneath the folder descriptor and renamed into place
// relative to it) or by a writer handed Path().
class HxRoadFile {
public:
  HxRoadFile() = default;
  ~HxRoadFile();
  HxRoadFile(HxRoadFile&& other) noexcept;
  HxRoadFile& operator=(HxRoadFile&& other) noexcept;
  HxRoadFile(const HxRoadFile&) = delete;
  HxRoadFile& operator=(const HxRoadFile&) = delete;

  bool IsOpen() const { return m_folder >= 0; }
  explicit operator bool() const { return IsOpen(); }
  // The read file (open for reading), -1 for a write.
  int Fd() const { return m_fd; }
  // The file's own folder (O_PATH).
  int Folder() const { return m_folder; }
  // The file's last name, as it stands in its folder.
  const std::string& Name() const { return m_name; }
  HxRoadPurpose Purpose() const { return m_purpose; }
  HxRoadKind Kind() const { return m_kind; }
  // The name for an opener that takes a path: "/proc/self/fd/<folder>/<name>".
  // It reaches the checked folder whatever happens to the names on the way;
  // the file layer (CFile, HxFile, the codecs' files) opens it beneath the
  // descriptor, a read as the very file the road checked; a safe save makes
  // its temporary file and renames it within that folder.
  std::string Path() const;
  std::u16string WidePath() const;
  // The system path the name was checked as (its folder canonical), for logs
  // and for a document that keeps the name it was saved under.
  const std::string& SystemPath() const { return m_checked; }
  // For a library that opens a read file by a name and never looks at the
  // name's extension: "/proc/self/fd/<fd>".
  std::string FdPath() const;

private:
  friend HxRoadFile HxRoadOpen(std::u16string_view, HxRoadPurpose, const HxRoadPlace&, int*, HxRoadKind);
  friend HxRoadFile HxRoadHoldFolder(std::u16string_view, int*);
  friend HxRoadFile HxRoadOpenInside(const std::string&, const std::string&, HxRoadPurpose, int*, HxRoadKind);
  void Reset();
  int m_folder = -1, m_fd = -1;
  std::string m_name, m_checked;
  HxRoadPurpose m_purpose = HxRoadPurpose::kReadMember;
  HxRoadKind m_kind = HxRoadKind::kAny;
};

// Resolves the name as HxRoadResolve does and opens it beneath the folder the
// purpose allows. A read (kReadMember, kReadPicture, kModuleFile) opens an
// existing regular file within the read cap; from the project's and the
// documents' folders (kReadMember, kReadPicture) a file of more than one hard
// link is refused (kHxRoadLinked). A write opens the existing folder the file
// goes into; an existing file there must be a regular file, and for a writer
// of `kind` kPicture a picture or PDF of the kind its name's extension says
// (kHxRoadNotOurs otherwise). Not open, with the reason in *refusal, when refused.
HxRoadFile HxRoadOpen(std::u16string_view name, HxRoadPurpose purpose, const HxRoadPlace& place,
                      int* refusal = nullptr, HxRoadKind kind = HxRoadKind::kAny);
// The same open for a reader that keeps its own list of allowed folders: the
// system path (a read's links resolved as HxRoadOpen resolves them) must lie
// inside `folder`, a canonical folder the reader allows, and is opened beneath
// it. Not open (kHxRoadOutside, or the open's reason) otherwise.
HxRoadFile HxRoadOpenInside(const std::string& systemPath, const std::string& folder, HxRoadPurpose purpose,
                            int* refusal = nullptr, HxRoadKind kind = HxRoadKind::kAny);
// The page's TempFolder (HxRoadTempFolder) held open without following a
// link: its Path() ("/proc/self/fd/<folder>", no name) is the folder for a
// saver that makes its own names there. Not open (and *refusal, *why) when
// the folder is refused or cannot be opened.
HxRoadFile HxRoadOpenTempFolder(std::u16string_view folder, int* refusal = nullptr, std::u16string* why = nullptr);
// A folder of the system's own choosing (the process's temporary folder, a
// cache folder) held the same way: its canonical form opened from the root
// without following a link. Not open (and *refusal) when it cannot be.
HxRoadFile HxRoadHoldFolder(std::u16string_view folder, int* refusal = nullptr);
// Writes the bytes (or what `write` writes into the descriptor it is given;
// false abandons) into a new temporary file beneath the target's folder and
// renames it over the target's name there, after the replaced file's kind is
// checked again. false (and *refusal) when anything failed: the old file, if
// any, is as it was, and no temporary file is left.
bool HxRoadWrite(const HxRoadFile& target, std::string_view bytes, int* refusal = nullptr);
bool HxRoadWriteWith(const HxRoadFile& target, const std::function<bool(int fd)>& write, int* refusal = nullptr);

// Opens `relative` (a path of names without "." or "..") beneath the folder
// descriptor, never through a link and never above the folder: openat2 with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS, or the walk of
// O_NOFOLLOW opens where openat2 is missing (`walk` forces the walk). -1 with errno.
int HxRoadOpenBeneath(int folder, const std::string& relative, int flags, unsigned mode = 0, bool walk = false);
// The name a library opens to reach a descriptor it is handed, the very
// file it stands for: "/proc/self/fd/<fd>".
std::string HxRoadFdPath(int fd);
// Whether the bytes begin a picture or PDF of the kind a file named with that
// extension holds (".png", ".jpg", ".gif", ".bmp", ".pdf", ".svg", ".tif", ...).
bool HxRoadIsOwnKind(std::string_view head, std::u16string_view extension);

// The file layer's open of a road name (HxRoadFile::Path()): beneath its folder
// descriptor, the last name never through a link; a read of a name the road
// holds open reopens the very file the road checked. -2 when the path is no
// road name (the caller opens it as it is); -1 with errno on failure.
int HxRoadOpenRoadName(const std::string& osPath, int flags, unsigned mode = 0666);
// The open of a system name by a reader or the file layer: a road name as
// HxRoadOpenRoadName opens it, any other path as it is (O_CLOEXEC added).
// -1 with errno on failure.
int HxRoadOpenName(const std::string& osPath, int flags, unsigned mode = 0666);
// A folder named by a system name, held (O_PATH) for calls beneath it: a
// road folder name's own folder, any other as checked now (links and ".."
// resolved) and opened from the root without following a link, so that a
// link swapped in on the way later changes nothing. -1 with errno.
int HxRoadOpenFolderName(const std::string& osFolder);
// rename(2) of two system names, each taken beneath its folder: a road
// name's folder descriptor, or the folder's canonical form opened from the
// root without following a link (a link swapped in on the way fails the
// call). 0, or -1 with errno, as rename(2).
int HxRoadRenameName(const std::string& from, const std::string& to);
// A new file under a system name, written as HxRoadWrite writes one: a
// temporary file made with O_EXCL beneath the name's folder (held as
// HxRoadRenameName holds it) and renamed over the name there; `write` gets
// the temporary file's descriptor and answers false to abandon. The file
// takes `mode` when it is not negative, else the replaced file's mode (a new
// one 0666 less the umask). false (errno set) leaves the name as it was and
// no temporary file behind.
bool HxRoadWriteName(const std::string& osPath, const std::function<bool(int fd)>& write, int mode = -1);
// Copies the regular file under one system name to a new file under another,
// each taken beneath its folder: the source a road name's very file, or any
// other path as checked now (links resolved) and opened from the root
// without following one; the copy written as HxRoadWriteName writes it, with
// the source's permission bits. `step` is told the bytes copied and the
// source's size after each piece and answers false to stop. false (errno
// set): the target is as it was.
bool HxRoadCopyName(const std::string& from, const std::string& to,
                    const std::function<bool(uint64_t copied, uint64_t size)>& step = {});
// The whole of a file opened by HxRoadOpenName, at most `cap` bytes (0: the
// read cap); false when it cannot be opened or read, or is larger.
bool HxRoadReadName(const std::string& osPath, std::string& bytes, uint64_t cap = 0);
