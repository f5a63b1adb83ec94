// Writes the page reference of the three automation classes (Markdown) from
// their member tables, with the one-line descriptions of a tab-separated file
// (class, member, description). Every member of the tables needs a
// description and every described member must exist: either gap fails the
// run, so the reference cannot drift from the code.
//   kvtpageref <descriptions.tsv> <reference.md to write>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "platform/com/OleDispatch.h"
#include "server/CKvtSvAuto.h"
#include "server/CKvtSvAutoEx.h"
#include "server/CKvtSvAutoRv.h"
#include "util/HxWideText.h"

namespace {

// Joins two sources on the pair of class and member name: the dispatch tables of the automation
// classes and the descriptions read from the tab-separated file. The descriptions are loaded
// first; then the tables are walked, the Markdown is built in memory and each name is noted in a
// set, and last the descriptions are searched for names that set lacks. Gaps are reported and
// counted without ending the run, so one run lists them all. The output is opened only when the
// count is zero, so a failed check leaves an earlier reference untouched.
struct ClassTable {
  const char* progId;
  // Held by reference, so the table must outlive this entry.
  const DispTable& table;
};

const char* TypeName(VARTYPE type) {
  // The by-reference bit is masked off here and put into words by Type: VT_BYREF | VT_BSTR becomes
  // "string (by reference)". A type not listed gives "?" and does not count as a failure.
  switch (type & ~VT_BYREF) {
    case VT_VOID: return "";
    case VT_I4: return "long";
    case VT_I8: return "long long";
    case VT_R8: return "double";
    case VT_BSTR: return "string";
    case VT_BOOL: return "BOOL";
    case VT_VARIANT: return "VARIANT";
    case VT_DISPATCH: return "object";
    case VT_UNKNOWN: return "object";
    case VT_ERROR: return "HRESULT";
    default: return "?";
  }
}

std::string Type(VARTYPE type) {
  std::string name = TypeName(type);
  if (type & VT_BYREF) name += " (by reference)";
  return name;
}

const char* KindName(DispKind kind) {
  switch (kind) {
    case DispKind::Method: return "method";
    case DispKind::Property: return "property";
    case DispKind::ReadOnlyProperty: return "read-only property";
  }
  // Reached only by a value outside the enumerators; without a default label a compiler can warn
  // when a new kind is not handled.
  return "?";
}

// The parameter list ends at the first VT_EMPTY or after 16 entries. Optional parameters are the
// last ones: with count 3 and optional 1, only index 2 is marked.
std::string Arguments(const DispMember& m) {
  int count = 0;
  while (count < 16 && m.params[count] != VT_EMPTY) ++count;
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (!out.empty()) out += ", ";
    if (i >= count - m.optional) out += "[optional] ";
    out += Type(m.params[i]);
  }
  return out.empty() ? "-" : out;
}

// A description may hold a `|`: escaped for the table.
std::string Cell(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kvtpageref <descriptions.tsv> <reference.md>\n");
    return 2;
  }
  // These names are half of the lookup key, so the first column of the descriptions must match
  // them exactly.
  const ClassTable classes[] = {{"KvtSv1.Auto", KvtSvAutoTable()},
                                {"KvtSv1.AutoEx", KvtSvAutoExTable()},
                                {"KvtSv1.AutoRv", KvtSvAutoRvTable()}};

  std::map<std::pair<std::string, std::string>, std::string> described;
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "kvtpageref: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string line;
  int lineNo = 0, failures = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // The line number has already advanced, so skipped blank and # lines still count in the
    // messages.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string progId, member, text;
    // The first two fields end at a tab, the third runs to the end of the line, so a description
    // may itself contain tabs.
    if (!std::getline(fields, progId, '\t') || !std::getline(fields, member, '\t') ||
        !std::getline(fields, text) || text.empty()) {
      std::fprintf(stderr, "%s:%d: expected class, member and description separated by tabs\n", argv[1], lineNo);
      ++failures;
      continue;
    }
    // emplace keeps the first text of a repeated key and reports the second as a failure.
    if (!described.emplace(std::make_pair(progId, member), text).second) {
      std::fprintf(stderr, "%s:%d: %s.%s is described twice\n", argv[1], lineNo, progId.c_str(), member.c_str());
      ++failures;
    }
  }

  std::ostringstream out;
  out << "# Page reference\n\n"
         "<!-- Made by tools/kvtpageref from the member tables of server/ and docs/reference/members.tsv;\n"
         "     edit the descriptions there and run `make page-reference`. -->\n\n"
         "Every member of the three automation classes a page creates with `Server.CreateObject`.\n"
         "A property with arguments is read as a call, `obj.layerDispFlag(\"World\")`, and put with\n"
         "`let`: the property's name, its arguments, then the new value, `obj.let(\"layerDispFlag\",\n"
         "\"World\", 0)`. A member that fails answers its failure value (0, FALSE, an empty string)\n"
         "and leaves its reason for `GetMessage` where the class has one; no member throws to a page.\n";
  std::set<std::pair<std::string, std::string>> seen;
  for (const ClassTable& c : classes) {
    out << "\n## " << c.progId << " (" << HxUtf8FromU16(c.table.interfaceName) << ", " << c.table.count
        << " members)\n\n| id | member | kind | arguments | answer | what it does |\n|---|---|---|---|---|---|\n";
    for (size_t i = 0; i < c.table.count; ++i) {
      const DispMember& m = c.table.members[i];
      const std::string name = HxUtf8FromU16(m.name);
      const auto key = std::make_pair(std::string(c.progId), name);
      seen.insert(key);
      // find is used because operator[] would add an empty description for the missing member.
      const auto found = described.find(key);
      if (found == described.end()) {
        std::fprintf(stderr, "%s: %s.%s has no description\n", argv[1], c.progId, name.c_str());
        ++failures;
      }
      // A void result gives an empty string, shown as "-" in the row.
      const std::string answer = Type(m.result);
      out << "| " << m.id << " | `" << name << "` | " << KindName(m.kind) << " | " << Arguments(m) << " | "
          << (answer.empty() ? "-" : answer) << " | " << (found == described.end() ? "" : Cell(found->second))
          << " |\n";
    }
  }
  // The opposite check: a renamed member fails twice, once for the new name without a description
  // and once for the old name left here.
  for (const auto& [key, text] : described) {
    if (!seen.count(key)) {
      std::fprintf(stderr, "%s: %s.%s is described but is no member of the class\n", argv[1], key.first.c_str(),
                   key.second.c_str());
      ++failures;
    }
  }
  if (failures) return 1;
  // Binary mode keeps the line ends as plain newlines on every platform.
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << out.str();
  // Closing flushes the buffer, so the test below also catches a write that fails only then, as
  // well as a failed open.
  file.close();
  if (!file) {
    std::fprintf(stderr, "kvtpageref: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
