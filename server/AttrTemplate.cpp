// Attribute templates: the template language that fills an element's values,
// pictures and file references into HTML, the search for template files and
// for the files that field values name, and the temporary pictures with the
// page links that serve them.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbOwner.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "server/AttrAnswers.h"
#include "util/HxConf.h"
#include "util/HxFileOps.h"
#include "util/HxFileSearch.h"
#include "util/HxFileTemp.h"
#include "util/HxFormat.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxPathOs.h"
#include "util/HxTextFile.h"
#include "util/HxWideText.h"
#include "platform/win/WinTime.h"
#include "util/HxRoad.h"

namespace {

// Folds ASCII letters only. ExpandAllowedVariables passes both the names in the list and the names
// it looks up through here, so %Data% and DATA=... match.
std::u16string UpperAscii(std::u16string text) {
  for (char16_t& c : text) c = HxToUpperAscii(c);
  return text;
}

// Longest value text in characters. The buffers are one longer and their last character is set to
// zero after the call, so reading them as a string ends inside the buffer.
constexpr int kValueSize = 1000;
constexpr int kLinkDepth = 10;
// Longest title read after NextLayer or NextDb. A longer run is cut here, and what follows the cut
// is read as ordinary template text.
constexpr size_t kNameLimit = 1022;

// Compared without regard to case and with the dot. A file reference with another extension is
// written as a path and never copied to a temporary picture.
const char16_t* const kPictureExtensions[] = {u".bmp", u".nai", u".tif", u".tiff", u".pcx", u".tga",
                                              u".ecw", u".sid", u".jp2", u".j2k", u".jpg", u".png"};

// The extension with its dot. A dot that stands before the last separator belongs to a folder
// name, so "a.b\c" has no extension. Both kinds of separator count, as paths of either style come
// through here.
std::u16string ExtensionOf(const std::u16string& path) {
  const size_t dot = path.find_last_of(u'.');
  const size_t cut = path.find_last_of(u"\\/");
  if (dot == std::u16string::npos || (cut != std::u16string::npos && dot < cut)) return {};
  return path.substr(dot);
}

std::u16string NameOf(const std::u16string& path) {
  const size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

bool IsPictureExtension(const std::u16string& extension) {
  for (const char16_t* known : kPictureExtensions)
    if (HxEqualsNoCase(extension, known)) return true;
  return false;
}

// The characters of HTML text escaped (<, > and &); a text without them is
// left as it is.
void AppendHtmlText(std::u16string& out, const std::u16string& text) {
  for (char16_t c : text) {
    if (c == u'<') out += u"&lt;";
    else if (c == u'>') out += u"&gt;";
    else if (c == u'&') out += u"&amp;";
    else out += c;
  }
}

// A value of a reference: with escape, backslashes and double quotes are
// written twice (for scripts that take the text as a string).
void AppendTemplateText(std::u16string& out, const std::u16string& text, bool escape) {
  if (!escape) {
    AppendHtmlText(out, text);
    return;
  }
  // The doubling works on the raw text and the HTML escapes follow: C:\a<b becomes C:\\a&lt;b.
  std::u16string doubled;
  for (char16_t c : text) {
    doubled += c;
    if (c == u'\\' || c == u'"') doubled += c;
  }
  AppendHtmlText(out, doubled);
}

// %NAME% references of a related-file name expanded from the settings'
// allow-list ("SvApp" "RelFileVariables": NAME=value pairs separated by
// ";"), never from the process environment; other references stay.
std::u16string ExpandAllowedVariables(const std::u16string& name) {
  if (name.find(u'%') == std::u16string::npos) return name;
  const std::u16string list = HxConfGetString(u"SvApp", u"RelFileVariables", u"");
  std::map<std::u16string, std::u16string> values;
  size_t at = 0;
  // The bound includes the size itself, so an empty list or one ending in ";" gives a last empty
  // pair. That pair has no "=" and is dropped, and `at` then passes the size and ends the loop.
  while (at <= list.size()) {
    size_t end = list.find(u';', at);
    if (end == std::u16string::npos) end = list.size();
    const std::u16string pair = list.substr(at, end - at);
    const size_t eq = pair.find(u'=');
    // The first "=" splits the pair, so a value may hold more of them. A pair without a name is
    // skipped, spaces are kept, and of two pairs with the same name the later one counts.
    if (eq != std::u16string::npos && eq > 0) values[UpperAscii(pair.substr(0, eq))] = pair.substr(eq + 1);
    at = end + 1;
  }
  std::u16string out;
  for (size_t i = 0; i < name.size();) {
    // An unknown reference gives up only its first "%", so its closing "%" can still open the next
    // one: with A=x, "%B%A%" becomes "%Bx". Inserted values are not scanned again.
    const size_t close = name[i] == u'%' ? name.find(u'%', i + 1) : std::u16string::npos;
    if (close != std::u16string::npos) {
      auto it = values.find(UpperAscii(name.substr(i + 1, close - i - 1)));
      if (it != values.end()) {
        out += it->second;
        i = close + 1;
        continue;
      }
    }
    out += name[i++];
  }
  return out;
}

// Tries the name itself, then beside the document's file.
bool FindBeside(const std::u16string& name, const std::u16string& documentPath, std::u16string& path) {
  // `path` is written only on success, which lets callers go on to the next place or set their own
  // fallback.
  if (HxFileExists(name.c_str())) {
    path = HxFullPathName(name);
    return true;
  }
  if (documentPath.empty()) return false;
  std::u16string found;
  if (HxSearchFileIn(name.c_str(), documentPath.c_str(), found) && HxFileExists(found.c_str())) {
    path = HxFullPathName(found);
    return true;
  }
  return false;
}

KvtMgr* ProjectOf(KvtLayer* layer) { return layer ? layer->GetMgr() : nullptr; }

// Null for a table without a layer, and also when the owner document is some other type than
// KvtLayer; callers must expect both.
KvtLayer* OwnerLayer(KvtDb* table) {
  if (!table || !table->GetLayer()) return nullptr;
  return dynamic_cast<KvtLayer*>(table->GetLayer()->GetOwnerDocument());
}

// The name of the first free "<prefix>NNNNN<extension>" in the held folder,
// reserved by an exclusive create beneath the folder's descriptor so that no
// other object takes it meanwhile; empty when none is free.
std::u16string ReserveUniqueName(const HxRoadFile& folder, std::u16string prefix, const std::u16string& ext) {
  auto reserve = [&folder](const std::u16string& name) {
    // The usual mode of a new file (0666 less the umask): the picture saved
    // over it keeps it, and others may read it.
    const int fd = HxRoadOpenBeneath(folder.Folder(), HxUtf8FromU16(name), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return false;
    ::close(fd);
    // The empty file stays behind as the reservation. Whoever fails to fill it has to remove it,
    // as ExpandAttrTemplate does after a failed save.
    return true;
  };
  // Each round tries the numbers 00000 to 09999 in order, then 1000 random ten-digit ones, and
  // then lengthens the prefix by "-". Any failed create counts as a taken name, so the search ends
  // after at most 44000 attempts.
  for (int round = 0; round < 4; ++round, prefix += u"-") {
    for (int i = 0; i < 10000; ++i) {
      const std::u16string name = prefix + HxFormat(u"%05d", i) + ext;
      if (reserve(name)) return name;
    }
    for (int i = 0; i < 1000; ++i) {
      const std::u16string name = prefix + HxFormat(u"%05d%05d", std::rand() % 10000, std::rand() % 10000) + ext;
      if (reserve(name)) return name;
    }
  }
  return {};
}

// A new picture file of a template: in the page's TempFolder (one the
// administrator lists) or, without one, the process's temporary folder,
// held open; `name` is its name there, `path` the name the page sees.
struct TempPicture {
  // SaveName and the removal of a failed picture both go through this held folder, so the object
  // has to live until the picture is written or removed.
  HxRoadFile folder;
  std::u16string name, path;
  // The name a writer saves it by: beneath the held folder.
  std::u16string SaveName() const { return folder.WidePath() + u"/" + name; }
};

// On failure `out.name` is empty, which tells the caller that no file was reserved and there is
// nothing to remove.
bool MakeTempPicture(const std::u16string& folder, const std::u16string& extension, TempPicture& out) {
  const std::u16string ext = extension.empty() ? u".tmp" : extension;
  std::u16string base = folder.empty() ? HxTempFolder() : folder;
  out.folder = folder.empty() ? HxRoadHoldFolder(base) : HxRoadOpenTempFolder(folder);
  if (!out.folder) return false;
  // Names in the process's temporary folder start with "kvt" and the tick count; names in a given
  // folder are the bare number, such as 00000.png.
  out.name = ReserveUniqueName(out.folder, folder.empty() ? HxFormat(u"kvt%u", static_cast<unsigned>(GetTickCount()))
                                                           : std::u16string(),
                               ext);
  if (out.name.empty()) return false;
  // Only the page's name is joined here: "D:\tmp" and "00000.png" give "D:\tmp\00000.png". Writers
  // use SaveName instead.
  if (base.back() != u'\\' && base.back() != u'/') base += u'\\';
  out.path = base + out.name;
  return true;
}

}  // namespace

// The folders related files may come from: the project's folder and the data
// folders, among them the settings' "SvApp" "DataFolders" (separated by ";")
// (the road's member-reading purpose).
bool IsRelatedFileAllowed(const std::u16string& path, KvtMgr* project) {
  // A path that converts to an empty name is refused without asking the road. The result speaks
  // only about the name; code that goes on to read the file should use OpenRelatedFile and read
  // what that holds open.
  const std::string os = HxOsPath(path);
  return !os.empty() && HxRoadAllows(os, HxRoadPurpose::kReadMember,
                                     {project ? project->GetPathName() : std::u16string(), {}});
}

// Asks for the same purpose and project as IsRelatedFileAllowed, so both follow the same rule.
// Test the result before use, and keep it alive while reading through its WidePath.
HxRoadFile OpenRelatedFile(const std::u16string& path, KvtMgr* project) {
  return HxRoadOpen(path, HxRoadPurpose::kReadMember, {project ? project->GetPathName() : std::u16string(), {}});
}

// Both outputs are reset first. An item with a layer ID picks the table by `Type`; one without
// names its table by `Index`, and `layer` then stays null even if that table belongs to a layer. A
// false result can still leave `layer` set.
bool ResolveItemTable(const _ITEMID& item, KvtLayer*& layer, KvtDb*& table) {
  layer = nullptr;
  table = nullptr;
  if (item.LayerID != 0) {
    layer = KvtLayer::FromId(item.LayerID);
    table = layer ? layer->GetDb(item.Type) : nullptr;
  } else {
    table = KvtDb::FindById(item.Index);
  }
  return table != nullptr;
}

// For "@{NAME$2}" with `at` on the "@", the result is "NAME", `valueNumber` is 2 and `at` ends
// just past the "}". Without a closing character the rest of the text is taken as the name. `at`
// always moves forward, which the caller's loop relies on.
std::u16string ParseTemplateField(const std::u16string& text, size_t& at, char16_t closing, int& valueNumber) {
  valueNumber = 0;
  size_t start = at + 2;  // past "@{"
  size_t end = text.find(closing, start);
  if (end == std::u16string::npos) end = text.size();
  std::u16string name = text.substr(start, end - start);
  at = end < text.size() ? end + 1 : end;
  // The search starts at the second character, so a leading "$" stays part of the field name.
  const size_t dollar = name.find(u'$', 1);
  if (dollar != std::u16string::npos && !name.empty()) {
    // The bound is tested before each digit, so the largest result is 999999999, which fits an
    // int. Reading stops at the first character that is not a digit, and "$" without digits gives
    // 0, the field's own value.
    int n = 0;
    for (size_t i = dollar + 1; i < name.size() && name[i] >= u'0' && name[i] <= u'9' && n < 100000000; ++i)
      n = n * 10 + (name[i] - u'0');
    valueNumber = n;
    name.resize(dollar);
  }
  return name;
}

// With `n` of 0 or less the field itself is read; from 1 on, `n` picks an entry of the field's
// data list. `display` chooses the formatted text over the plain one in both cases. Failures on
// the list path leave `out` empty.
int GetTemplateValue(KvtDb& table, int field, int record, int n, std::u16string& out, bool display) {
  out.clear();
  std::vector<char16_t> buffer(kValueSize + 1, u'\0');
  if (n <= 0) {
    const int ok = display ? table.GetDispText(field, record, buffer.data(), kValueSize, 1)
                           : table.GetText(field, record, buffer.data(), kValueSize, 1);
    buffer.back() = u'\0';
    out = buffer.data();
    return ok ? 1 : 0;
  }
  KvtDbDataList list;
  // The size test comes before the access below, where `n` counts from 1 and the index from 0.
  if (table.GetDataList(field, record, &list, kLinkDepth) != 2 || static_cast<int>(list.size()) < n) return 0;
  const _DBFIELD_DATA& value = list[static_cast<size_t>(n - 1)];
  if (!value.pField || !value.pValue) return 0;
  if (display) KvtDbField::FormatDisplay(value.pField, value.pField, value.pValue, buffer.data(), kValueSize);
  else value.pField->ValueToText(value.pValue, buffer.data(), kValueSize);
  buffer.back() = u'\0';
  out = buffer.data();
  return 1;
}

// Always gives a path to write out: if no place has the file, the full form of the name comes
// back. A result is therefore no proof that the file exists.
std::u16string ResolveTemplatePath(KvtDb* table, const std::u16string& name) {
  const std::u16string full = HxFullPathName(name);
  if (HxFileExists(full.c_str())) return full;
  if (!table) return full;
  KvtLayer* layer = OwnerLayer(table);
  // Searched in this order, table, layer, project, and the first place with the file wins. Parts
  // that are missing give empty strings, which the loop skips.
  const std::u16string places[] = {table->GetPathName(), layer ? layer->GetPathName() : std::u16string(),
                                   ProjectOf(layer) ? ProjectOf(layer)->GetPathName() : std::u16string()};
  for (const std::u16string& place : places) {
    std::u16string path;
    if (!place.empty() && FindBeside(name, place, path)) return path;
  }
  return full;
}

// The file already exists, empty, when its name is returned; that keeps the name taken until the
// caller writes to it. An empty result means that no file was reserved.
std::u16string MakeTempFileName(const std::u16string& folder, const std::u16string& extension) {
  TempPicture picture;
  return MakeTempPicture(folder, extension, picture) ? picture.path : std::u16string();
}

// Only the file's name goes into the link, not its folder: "D:\tmp\00000.JPG" becomes
// "./getfile.ashx?tempjpeg=00000.JPG". Extensions other than .png and .jpg, .jpeg among them, are
// served as tempfile.
std::u16string MakeGetFileLink(const std::u16string& path) {
  const std::u16string name = NameOf(path);
  const std::u16string ext = ExtensionOf(name);
  const char16_t* kind = HxEqualsNoCase(ext, u".png")   ? u"temppng"
                         : HxEqualsNoCase(ext, u".jpg") ? u"tempjpeg"
                                                        : u"tempfile";
  return u"./getfile.ashx?" + std::u16string(kind) + u"=" + name;
}

// One pass over the text, with `table` and `record` as the current source of values. They start at
// the first item and change only at NextLayer or NextDb, so the order of references in the
// template matters. Without items the text comes back untouched, tabs and references included.
std::u16string ExpandAttrTemplate(const std::u16string& text, const std::vector<_ITEMID>& items,
                                  const std::u16string& folder, std::vector<std::u16string>* pictures, int options) {
  if (items.empty()) return text;
  KvtLayer* layer = nullptr;
  KvtDb* table = nullptr;
  ResolveItemTable(items[0], layer, table);
  int record = items[0].ID;
  const bool escape = options & kTemplateEscape;
  std::u16string out;
  size_t at = 0;
  while (at < text.size()) {
    const char16_t c = text[at];
    const char16_t next = at + 1 < text.size() ? text[at + 1] : u'\0';
    // Tabs of the template are dropped, so it can be indented freely; tabs inside values are kept.
    if (c == u'\t') {
      ++at;
      continue;
    }
    // An "@" that opens no reference, as in a mail address, is copied like any other character.
    if (c != u'@' || (next != u'$' && next != u'{' && next != u'[' && next != u'(' && next != u'<')) {
      out += c;
      ++at;
      continue;
    }
    if (next == u'$') {
      size_t end = text.find(u'$', at + 2);
      if (end == std::u16string::npos) end = text.size();
      // A keyword that matches none of the cases below is consumed and writes nothing.
      const std::u16string keyword = text.substr(at + 2, end - at - 2);
      at = end < text.size() ? end + 1 : end;
      if (HxEqualsNoCase(keyword, u"NextLayer") || HxEqualsNoCase(keyword, u"NextDb")) {
        // The title follows the keyword and ends at the next "$", as in "@$NextLayer$Roads$".
        size_t stop = text.find(u'$', at);
        if (stop == std::u16string::npos) stop = text.size();
        stop = std::min(stop, at + kNameLimit);
        const std::u16string name = text.substr(at, stop - at);
        at = stop < text.size() && text[stop] == u'$' ? stop + 1 : stop;
        // Cleared before the search, so that a title matching no item makes later fields print "-"
        // and IDs print 0 instead of showing values of the previous layer.
        layer = nullptr;
        table = nullptr;
        record = 0;
        for (const _ITEMID& item : items) {
          KvtLayer* l = nullptr;
          KvtDb* t = nullptr;
          ResolveItemTable(item, l, t);
          // A table's title counts only for items without a layer. The first matching item wins,
          // so further items of the same layer are not reached this way.
          if ((l && l->GetTitle() == name) || (!l && t && t->GetTitle() == name)) {
            layer = l;
            table = t;
            record = item.ID;
            break;
          }
        }
      } else if (HxEqualsNoCase(keyword, u"LayerID")) {
        // Taken from the table and not from `layer`, which is null for an item that names its
        // table directly.
        KvtLayer* owner = OwnerLayer(table);
        out += HxFormat(u"%d", owner ? owner->GetId() : 0);
      } else if (HxEqualsNoCase(keyword, u"DbID")) {
        out += HxFormat(u"%d", table ? table->GetId() : 0);
      } else if (HxEqualsNoCase(keyword, u"ID")) {
        out += HxFormat(u"%d", record);
      } else if (HxEqualsNoCase(keyword, u"DbType")) {
        out += HxFormat(u"%d", table && table->GetLayer() ? table->GetKind() : 0);
      } else if (HxEqualsNoCase(keyword, u"ProjectID")) {
        KvtMgr* project = table ? table->GetMgr() : nullptr;
        out += HxFormat(u"%d", project ? project->GetId() : 0);
      }
      continue;
    }
    // "@<name>" writes the resolved path of a file named in the template itself; the file is
    // neither opened nor copied.
    if (next == u'<') {
      size_t end = text.find(u'>', at + 2);
      if (end == std::u16string::npos) end = text.size();
      const std::u16string name = text.substr(at + 2, end - at - 2);
      at = end < text.size() ? end + 1 : end;
      if (!name.empty()) AppendHtmlText(out, ResolveTemplatePath(table, name));
      continue;
    }
    // The bracket picks the form: "{" gives the display text, "[" the plain text, and "(" takes
    // the plain text as a file name and writes a reference to that file.
    const char16_t closing = next == u'{' ? u'}' : next == u'[' ? u']' : u')';
    int n = 0;
    const std::u16string name = ParseTemplateField(text, at, closing, n);
    const int field = table ? table->FindField(name.c_str()) : -1;
    // Also reached when there is no current table, so the code below can use `table` without a
    // test.
    if (field < 0) {
      out += u'-';
      continue;
    }
    std::u16string value;
    GetTemplateValue(*table, field, record, n, value, next == u'{');
    if (next != u'(') {
      AppendTemplateText(out, value, escape);
      continue;
    }
    if (value.empty()) continue;
    // One pair of enclosing quotes is removed, since a quoted name would not be found as a file.
    if (value.front() == u'"') {
      value.erase(0, 1);
      if (!value.empty() && value.back() == u'"') value.pop_back();
    }
    const std::u16string path = ResolveTemplatePath(table, value);
    // The resolved path is what gets written unless a temporary copy succeeds below; a picture
    // that is refused or cannot be loaded ends up this way too.
    std::u16string reference = path;
    const std::u16string ext = ExtensionOf(path);
    // Only pictures inside the project's folders (or the data folders) are copied out.
    KvtMgr* owner = ProjectOf(OwnerLayer(table));
    // A table that belongs to no layer still has a project through its own manager, and the folder
    // check needs one to accept files of the project.
    if (!owner) owner = table->GetMgr();
    // Read as the very file the road checked and holds open.
    const HxRoadFile source = !(options & kTemplateKeepFiles) && IsPictureExtension(ext)
                                  ? OpenRelatedFile(path, owner)
                                  : HxRoadFile();
    auto image = std::make_unique<KvtImage>();
    if (source && image->LoadFile(source.WidePath())) {
      // The BMP option wins over the source's format. Otherwise .jpg and .png are kept and other
      // formats, such as .tif, are saved as .png.
      const std::u16string saveExt = (options & kTemplateBmp)                                        ? u".bmp"
                                     : HxEqualsNoCase(ext, u".jpg") || HxEqualsNoCase(ext, u".png") ? ext
                                                                                                    : u".png";
      TempPicture temp;
      // Three outcomes: a saved picture is linked, a reserved name whose save failed is unlinked
      // again, and without a reserved name there is nothing to undo.
      if (MakeTempPicture(folder, saveExt, temp) && image->Save(temp.SaveName())) {
        // Recorded only after the save, so the list names finished pictures that FitAttrPictures
        // can open and shrink.
        if (pictures) pictures->push_back(temp.path);
        reference = MakeGetFileLink(temp.path);
      } else if (!temp.name.empty()) {
        ::unlinkat(temp.folder.Folder(), HxUtf8FromU16(temp.name).c_str(), 0);
      }
    }
    AppendHtmlText(out, reference);
  }
  return out;
}

// The last step of the ResolveRelFile chain. When nothing is found, `path` still receives the
// expanded name, and the functions that end here pass it on with their false result.
bool ResolveRelFileByModule(const std::u16string& name, std::u16string& path) {
  const std::u16string expanded = ExpandAllowedVariables(name);
  if (FindBeside(expanded, HxModulePath(u"kvt", u".ini", 0), path)) return true;
  path = expanded;
  return false;
}

bool ResolveRelFileByMgr(const std::u16string& name, KvtMgr* project, std::u16string& path) {
  const std::u16string expanded = ExpandAllowedVariables(name);
  if (project && FindBeside(expanded, project->GetPathName(), path)) return true;
  // Passes on the original name, because the next step expands it itself. Handing over `expanded`
  // would expand a second time any reference that a variable's value contains.
  return ResolveRelFileByModule(name, path);
}

bool ResolveRelFileByLayer(const std::u16string& name, KvtLayer* layer, std::u16string& path) {
  const std::u16string expanded = ExpandAllowedVariables(name);
  if (layer && FindBeside(expanded, layer->GetPathName(), path)) return true;
  return ResolveRelFileByMgr(name, ProjectOf(layer), path);
}

// The full chain: the name itself, then beside the table, its layer, the project and the module's
// file. A null table, layer or project just skips its step.
bool ResolveRelFileByDb(const std::u16string& name, KvtDb* table, std::u16string& path) {
  const std::u16string expanded = ExpandAllowedVariables(name);
  if (table && FindBeside(expanded, table->GetPathName(), path)) return true;
  return ResolveRelFileByLayer(name, OwnerLayer(table), path);
}

bool LoadTemplateFile(const std::u16string& name, KvtLayer* layer, KvtMgr* project, std::u16string& text) {
  if (name.empty()) return false;
  std::u16string path;
  bool found = layer && ResolveRelFileByLayer(name, layer, path);
  // The layer's chain has by now tried the layer's own project and the module, so a file beside
  // the module is taken before one beside a different `project`.
  if (!found && project) found = ResolveRelFileByMgr(name, project, path);
  if (!found) found = ResolveRelFileByModule(name, path);
  // Template files are the project's own: one outside its folders is refused.
  KvtMgr* owner = project ? project : ProjectOf(layer);
  // The check applies to the one file found; if it is refused, no further place is tried.
  const HxRoadFile file = found ? OpenRelatedFile(path, owner) : HxRoadFile();
  if (!file) return false;
  std::u16string content;
  // Fails only if the reader returns 0 and there is no text; `text` is left alone on each failure.
  if (HxReadTextFileW(file.WidePath().c_str(), content) == 0 && content.empty()) return false;
  // A byte order mark would otherwise be written into the page as the template's first character.
  if (!content.empty() && content.front() == u'\xFEFF') content.erase(0, 1);
  text = content;
  return true;
}

// Gives the full path of a file that was found and allowed, the expanded name if no file was
// found, and an empty string if the project, layer, table, field or value is missing or the file
// is refused.
std::u16string GetRelFilePath(const AttrQuery& q, int record, int layerId, int kind, int slot, int field) {
  if (!q.project) return {};
  // With a slot, the layer that slot - 1 loads for the entry index `layerId`.
  const std::shared_ptr<KvtLayer> layer = ResolveItemLayer(q.project, layerId, slot);
  // For a slot hit `layer` shares ownership of the loaded layer, so it has to stay in scope for as
  // long as the table is used.
  KvtDb* table = layer ? layer->GetDb(kind) : nullptr;
  if (!table || !table->GetField(field)) return {};
  std::vector<char16_t> buffer(1025, u'\0');
  if (!table->GetText(field, record, buffer.data(), 1024, 1)) return {};
  std::u16string path;
  // Returned before the folder check, as a name and not as a file: callers cannot take a non-empty
  // result to mean that the file exists.
  if (!ResolveRelFileByDb(buffer.data(), table, path)) return path;
  // A related file outside the project's folders and the data folders is refused.
  if (!IsRelatedFileAllowed(path, layer->GetMgr() ? layer->GetMgr() : q.project)) return {};
  return path;
}

// Shrinks pictures in place, so links already written to them stay valid. Smaller pictures are
// never enlarged, a limit of 0 or less turns the step off, and a file that cannot be loaded is
// skipped without stopping the others.
void FitAttrPictures(const std::vector<std::u16string>& pictures, int limit) {
  if (limit <= 0) return;
  for (const std::u16string& file : pictures) {
    auto image = std::make_unique<KvtImage>();
    if (!image->LoadFile(file)) continue;
    const int w = image->GetWidth(), h = KvtImage::GetHeight(image.get());
    if (w <= 0 || h <= 0 || (w <= limit && h <= limit)) continue;
    // The width is set to the limit first: 2000x1000 with limit 500 gives 500x250. For 1000x2000
    // the height would be 1000, so the height is set to 500 and the width becomes 250. The
    // products are 64-bit so that large sizes do not overflow.
    int nw = limit, nh = static_cast<int>(static_cast<int64_t>(limit) * h / w);
    if (nh > limit) {
      nh = limit;
      nw = static_cast<int>(static_cast<int64_t>(limit) * w / h);
    }
    // Very long, thin pictures round down to 0 on one side, as 5000x2 with limit 100 does, so each
    // side is kept at 1 or more.
    std::unique_ptr<KvtImage> small(image->Resize(std::max(nw, 1), std::max(nh, 1), 0, nullptr));
    if (small) small->Save(file);
  }
}
