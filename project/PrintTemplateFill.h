// Template printing: a sheet design held as a project of its own (its base
// layer in paper mode) is loaded with its key table, measured for its page
// margins and filled for one print: texts with their keywords expanded,
// pictures re-pointed by the key table and the source project's keys,
// view-area pictures aimed at the print area, degree ticks on the map frame
// ("@DegTick") and the declination and true-north marks ("@MDeg").
#pragma once

#include <memory>
#include <string>

#include "util/HxRecords.h"

class KvtDb;
class KvtMgr;

// The template at `path`, found beside `basePath` (a document path); null
// unless it loads and its base layer is in paper mode.
std::unique_ptr<KvtMgr> LoadTemplateProject(const std::u16string& path, const std::u16string& basePath);
// The key table at `path` found beside `basePath` (a document path), loaded
// beneath the folder it was found below; null when it is not found there or
// does not load.
std::unique_ptr<KvtDb> LoadKeyTableBeside(const std::u16string& path, const std::u16string& basePath);
// The key table at `path` beside the first, else the second document, its
// record `record` copied into record 0; null when it does not load or lacks the record.
std::unique_ptr<KvtDb> LoadTemplateKeyDb(const std::u16string& path, int record, const std::u16string& first,
                                         const std::u16string& second);
// The sheet extent of the template in millimetres (bit 0 of flags: in the
// world units of the frame it came from); 0 and the zero rectangle when empty.
int GetTemplateExtent(KvtMgr& templ, _FRECT& out, int flags);
// How far the sheet reaches beyond the paper on each side, raised to the
// template's margin keys; 0 when the template has no extent.
int ReadPageMargins(KvtMgr& templ, double margins[4]);
// Fills the template for one print of `source`; 0 without a template or base layer.
int FillPrintTemplate(KvtMgr* templ, KvtMgr& source, double scale, const HxRotRect& area, KvtDb* keyTable,
                      const std::u16string& layoutTitle, const HxRotRect& frame);
void RepointTemplatePictures(KvtMgr& templ, KvtDb& keyTable);

// Entries beside the print job's own road (PrintTemplateEntries.cpp).
// The template at `path` for `project`: fetched from the project's network
// source when it is network-linked, else found beside the project's document.
std::unique_ptr<KvtMgr> LoadTemplateProjectFrom(const std::u16string& path, KvtMgr& project);
// The table at `path` for `project`: from its network source first when it is
// network-linked, else (or when that fails) beside the project's document.
std::unique_ptr<KvtDb> LoadKeyDbFrom(const std::u16string& path, KvtMgr& project);
// LoadKeyDbFrom for the first, then the second project; the record is copied
// into record 0 when it exists, and the table is kept even when it does not.
std::unique_ptr<KvtDb> LoadTemplateKeyDbFrom(const std::u16string& path, int record, KvtMgr& first, KvtMgr& second);
// The paper size of the template's base layer in x2, y2; 0 without a paper frame.
int GetTemplatePaperSize(KvtMgr& templ, _FRECT& out);
// Left + right and top + bottom of ReadPageMargins; both 0 when it fails.
void GetPageMarginSums(KvtMgr& templ, double& width, double& height);
// The same for a template file the caller names (a local path without ".."
// steps, taken as it stands); 0 or zeros when it does not load as a template.
int GetTemplatePaperSizeOfFile(const std::u16string& path, _FRECT& out);
void GetPageMarginSumsOfFile(const std::u16string& path, double& width, double& height);
int ReadPageMarginsOfFile(const std::u16string& path, double margins[4]);
