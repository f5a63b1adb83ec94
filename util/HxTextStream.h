// Whole texts between files and memory (the byte-order mark chooses the
// encoding), chunked file-to-file converters between UTF-16, UTF-8 and the
// narrow code page (constant memory, characters never split between chunks),
// and the 92-byte LOGFONTW record.
#pragma once

#include <cstdint>
#include <string>

#include "util/HxFileBase.h"

int HxReadTextFile(const char16_t* path, std::u16string& out);
int HxReadTextFromFile(CFile* file, std::u16string& out);
// kind 1: UTF-8 with its mark; 2: UTF-16 LE with its mark; else the ANSI code page.
int HxWriteTextFile(const char16_t* path, const std::u16string& text, int kind);
int HxWriteTextToFile(CFile* file, const std::u16string& text, int kind);

uint64_t HxStreamWideToUtf8(CFile* in, uint64_t length, CFile* out);
uint64_t HxStreamUtf8ToWide(CFile* in, uint64_t length, CFile* out);
uint64_t HxStreamNarrowToWide(CFile* in, uint64_t length, CFile* out);
uint64_t HxStreamNarrowToUtf8(CFile* in, uint64_t length, CFile* out);
uint64_t HxStreamUtf8ToNarrow(CFile* in, uint64_t count, CFile* out);
uint64_t HxStreamWideToNarrow(CFile* in, uint64_t count, CFile* out);

int HxReadLogFont(CFile* file, void* logFont92);
void HxWriteLogFont(CFile* file, const void* logFont92);
