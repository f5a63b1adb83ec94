// The steps of replacing a file safely, shared by every document and record
// that saves by path, over the system's one safe save (platform/fs/FsSafeSave.h):
// a new temporary file beside the target, the old file's permissions and owner
// carried over, an optional numbered generation copy of the old file that can
// be undone, and the synced rename that replaces the target in one step.
#pragma once

#include <string>

// A new, empty file beside `target` under the system's own temporary name
// (".kvtsave-XXXXXX<ext>", util/HxFileTemp.h, made with mkstemp so the name
// is never shared), or "<name>-XXXXXX<ext>" in the temporary folder when
// `inTempFolder` is set. Empty when none can be made.
std::u16string KvtMakeTempFileFor(const std::u16string& target, bool inTempFolder);

// Gives `written` the permissions and owner of `target` (the file it is to
// replace), or, with no target yet, those of a newly created file. Failures
// are not reported.
void KvtKeepFileAccess(const std::u16string& target, const std::u16string& written);

// Syncs the finished `temp` and renames it over `target` (then syncs the
// folder). On failure `temp` stays, so that the new content is not lost.
bool KvtPlaceFile(const std::u16string& temp, const std::u16string& target);

// Whether `target` may be replaced as a Windows rename would allow: false
// while it is read-only or held open by another opener (the file layer's
// sharing locks), true when it is free or does not exist. With `heldHere`
// the caller itself holds the target open against every other opener (so
// that none comes in between its last read and the replacement): then only
// whether it is read-only is asked.
bool KvtCanReplace(const std::u16string& target, bool heldHere = false);

// A flag of KvtBase::SaveFile (beside bit 0, a protected container): the
// caller holds the target open against every other opener (a multi-user
// save, so that nobody reads it between the merge and the replacement); it
// is replaced although it is open (KvtCanReplace with `heldHere`).
constexpr unsigned kKvtSaveTargetHeld = 0x100;

// A flag of KvtBase::SaveFile: the caller keeps no new content that could
// not be put in place. When the last step fails the temporary file is
// removed beneath the folder the save held, not left for the caller to
// remove by name.
constexpr unsigned kKvtSaveDropUnplaced = 0x200;

struct KvtHomeFolder;

// The folder a path's file is in, as the file system has it now (links
// followed): the home of a document just read from it. Not known when the
// folder cannot be looked at.
KvtHomeFolder KvtHomeFolderOf(const std::u16string& path);
// The same for a path whose folder is held open (`folder`, O_PATH): that very folder.
KvtHomeFolder KvtHomeFolderHeld(int folder, const std::u16string& path);

// The folder a save goes into, held (O_PATH) for the whole save as the road
// holds a folder named by a system name: a road name's own folder, any other
// checked now and opened from the root without following a link. Every name
// of the save (the temporary file, the generation copy, the target) is taken
// beneath it, so that a link swapped in on the way while the save runs leads
// nowhere else. With a known `home` under the same name, the held folder
// must be that very folder: one that stands under the name meanwhile but is
// not the folder the document came from is not saved into (a few tries,
// then the hold fails).
class KvtSaveFolder {
public:
  KvtSaveFolder(const std::u16string& target, const KvtHomeFolder* home);
  ~KvtSaveFolder();
  KvtSaveFolder(const KvtSaveFolder&) = delete;
  KvtSaveFolder& operator=(const KvtSaveFolder&) = delete;

  bool IsOpen() const { return m_fd >= 0; }
  // The target beneath the held folder ("/proc/self/fd/<folder>/<name>").
  const std::u16string& Target() const { return m_target; }
  // A name beneath the held folder as the caller writes the target's folder
  // (its folder as written, then the name's last part): what paths stored
  // relative to the saved file are made against.
  std::u16string AsWritten(const std::u16string& beneath) const;
  // The held folder, as the home of a document saved into it.
  KvtHomeFolder Home() const;

private:
  int m_fd = -1;
  std::string m_osFolder;
  std::u16string m_written, m_target;
};

// Removes a file by its stored path; nothing when it is missing.
void KvtRemoveFile(const std::u16string& path);

// The old file's numbered generation copy, made before the new file replaces
// it and undone when the replacement fails.
class KvtGenerationCopy {
public:
  // Makes `copy` name the target's file (a hard link: the target stays in
  // place until the rename replaces it); where links are refused the target
  // is moved instead. Without either the save goes on without a copy. An
  // existing `copy` is replaced.
  void Make(const std::u16string& target, const std::u16string& copy);
  // Puts things back as they were before Make.
  void Restore();

private:
  enum State { kNone, kLinked, kMoved };
  State m_state = kNone;
  std::u16string m_target, m_copy;
};
