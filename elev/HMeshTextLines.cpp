/*
 * Pulls a whole file into a string and cuts text into lines, tokens or CSV fields. Lines and
 * tokens are views into the caller's text, so the string behind them must outlive them and stay
 * unchanged. CSV fields are copies, because doubled quotes have to be collapsed.
 */
#include "elev/HMeshTextLines.h"

#include "util/HxFileBase.h"

int HMeshReadAllText(CFile* file, std::string* text) {
  if (!file) return 0;
  try {
    const uint64_t length = file->GetLength();
    if (length > (1ull << 30)) return 0;
    file->SeekToBegin();
    text->resize(static_cast<size_t>(length));
    size_t done = 0;
    // Read may deliver less than asked, so it is repeated until the text is full or nothing more
    // comes. The size cap above keeps the remainder within unsigned.
    while (done < text->size()) {
      const unsigned n = file->Read(text->data() + done, static_cast<unsigned>(text->size() - done));
      if (n == 0) break;
      done += n;
    }
    text->resize(done);
    return 1;
  } catch (const CFileException&) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

std::vector<std::string_view> HMeshSplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    // The LF of a CR LF pair is skipped, or each such pair would add an empty line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string_view> HMeshSplitTokens(std::string_view line, std::string_view separators) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && separators.find(line[i]) != std::string_view::npos) ++i;
    const size_t start = i;
    while (i < line.size() && separators.find(line[i]) == std::string_view::npos) ++i;
    if (i > start) tokens.emplace_back(line.substr(start, i - start));
  }
  return tokens;
}

std::vector<std::string> HMeshCsvFields(std::string_view line) {
  std::vector<std::string> fields;
  size_t i = 0;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::string field;
    // Text after the closing quote is still appended up to the comma, so "a"b gives ab.
    if (i < line.size() && line[i] == '"') {
      for (++i; i < line.size(); ++i) {
        if (line[i] != '"') {
          field += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          ++i;
          break;
        }
      }
    }
    while (i < line.size() && line[i] != ',') field += line[i++];
    fields.push_back(std::move(field));
    // A line ending in a comma runs once more and yields a last empty field; an empty line yields
    // one.
    if (i >= line.size()) break;
    ++i;  // the comma
  }
  return fields;
}
