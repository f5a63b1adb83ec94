// Outside libraries that only some operations need (HTTP transfers, ODBC,
// JPEG 2000, TIFF, zip archives, the pull XML reader, digests, ICU's
// regular expressions, collators, normalisers, dates and character
// properties, fontconfig's font search), opened with dlopen at
// their first use instead of by the loader at every start of the host or the
// module. The functions the engine calls are defined in platform/lazy under
// their own names and forward to the library's; a library that cannot be
// opened makes each of them return its failure value (a null handle, an
// error code), and its reason is kept here for the caller's message.
#pragma once

#include <mutex>
#include <string>

class LazyLibrary {
 public:
  // `file` is the library's file name as the loader finds it ("libcurl.so.4"),
  // `purpose` what it is needed for, for the message.
  LazyLibrary(const char* file, const char* purpose) : m_file(file), m_purpose(purpose) {}
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  // Opens the library once (the first call of any thread); false when it
  // cannot be opened. Safe from any thread.
  bool Load();
  // The library's function of that name, or null when the library or the
  // function is missing.
  void* Symbol(const char* name);
  // Why the library is missing ("libcurl.so.4 (HTTP and HTTPS transfers)
  // cannot be opened: ..."), opening it first if need be; empty when it opens.
  std::string Error();
  const char* File() const { return m_file.c_str(); }

  // Before the first use only: open another file instead (tests use a
  // missing one to see the failure road).
  void SetFileBeforeUse(const std::string& file);

 private:
  std::string m_file;
  const char* m_purpose;
  std::once_flag m_once;
  void* m_handle = nullptr;
  std::string m_error;
};

// The libraries opened on first use.
LazyLibrary& LazyCurl();
LazyLibrary& LazyOdbc();
LazyLibrary& LazyOdbcInstaller();
LazyLibrary& LazyOpenJpeg();
LazyLibrary& LazyTiff();
LazyLibrary& LazyMinizip();
LazyLibrary& LazyXml2();
LazyLibrary& LazyCrypto();
LazyLibrary& LazyFontconfig();
// ICU's common library (character properties, locales, normalisers) and its
// internationalisation library (regular expressions, collators, dates), of
// the version the build compiled against; the second brings the first.
LazyLibrary& LazyIcuUc();
LazyLibrary& LazyIcuI18n();

// Defines `name` with the library's signature (from its own header, included
// before) forwarding to the library's function; `fail` is returned when it is
// missing (empty for a function without a result; it may use the arguments).
// A name its header renames (ICU's "u_tolower" is "u_tolower_72") is looked
// up as renamed.
#define KVT_LAZY_NAME_TEXT(name) #name
#define KVT_LAZY_NAME(name) KVT_LAZY_NAME_TEXT(name)
#define KVT_LAZY_FORWARD(library, fail, ret, name, params, args)              \
  extern "C" ret name params {                                                \
    static const auto real = reinterpret_cast<decltype(&name)>(library.Symbol(KVT_LAZY_NAME(name))); \
    if (!real) return fail;                                                   \
    return real args;                                                         \
  }
