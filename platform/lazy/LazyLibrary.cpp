/*
 * Opens each outside library at most once per process and hands out addresses of its functions. An
 * accessor such as LazyCurl() owns one LazyLibrary in a local static; building it records only the
 * file name and the purpose. The first Symbol() or Error() call goes through Load(), which runs
 * dlopen under a once_flag and leaves either a handle or an error text behind. Later calls reuse
 * that outcome, so a library that failed to open stays missing until the process ends. Handles are
 * not closed here, which keeps the function pointers cached by the forwarders valid.
 */
#include "platform/lazy/LazyLibrary.h"

#include <dlfcn.h>
#include <unicode/uvernum.h>

#include <cstdio>

// Threads that arrive during the first open wait in call_once until it has finished, so the handle
// and the error text can be read afterwards without a lock. The lambda returns normally on failure
// too, which marks the flag as done and rules out a second attempt.
bool LazyLibrary::Load() {
  std::call_once(m_once, [this] {
    // RTLD_NOW resolves the library's own undefined symbols here, so an unusable library fails at
    // this point, where it can be reported, and not in the middle of a later call. RTLD_LOCAL
    // keeps its names out of the global scope, where the forwarders carry the same names.
    m_handle = ::dlopen(m_file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle) return;
    // dlerror describes the latest failure and clears it when read, so it is fetched once,
    // straight after dlopen, and its text is copied into m_error. It may return null, hence the
    // fallback wording.
    const char* why = ::dlerror();
    m_error = m_file + " (" + m_purpose + ") cannot be opened: " + (why ? why : "not found");
    // Said once on the process's error stream, which the host logs; the
    // operation that needed it reports its own failure besides.
    fprintf(stderr, "%s\n", m_error.c_str());
  });
  return m_handle != nullptr;
}

// The search starts at this library's handle, so it finds the library's function and not the
// forwarder of the same name. Null covers both a library that did not open and a name it lacks;
// only the first case leaves a text in m_error.
void* LazyLibrary::Symbol(const char* name) { return Load() ? ::dlsym(m_handle, name) : nullptr; }

// Load's result can be ignored because m_error is filled on failure alone. Calling it first also
// makes sure that no other thread is still writing the text when it is copied.
std::string LazyLibrary::Error() {
  Load();
  return m_error;
}

// Writes m_file without a lock, so it must not run alongside a first use. After Load has run, the
// open library stays as it is and only File() shows the new name.
void LazyLibrary::SetFileBeforeUse(const std::string& file) { m_file = file; }

// The local static is built on the first call, in a thread-safe way, so code that runs during
// static initialisation can use it too. The accessors below follow the same pattern. The number in
// the file name is the library's binary interface version, which has to fit the headers the
// forwarders were compiled with.
LazyLibrary& LazyCurl() {
  static LazyLibrary library("libcurl.so.4", "HTTP and HTTPS transfers");
  return library;
}

LazyLibrary& LazyOdbc() {
  static LazyLibrary library("libodbc.so.2", "outside databases through ODBC");
  return library;
}

LazyLibrary& LazyOdbcInstaller() {
  static LazyLibrary library("libodbcinst.so.2", "ODBC data sources");
  return library;
}

LazyLibrary& LazyOpenJpeg() {
  static LazyLibrary library("libopenjp2.so.7", "JPEG 2000 pictures");
  return library;
}

LazyLibrary& LazyTiff() {
  static LazyLibrary library("libtiff.so.6", "TIFF pictures");
  return library;
}

LazyLibrary& LazyMinizip() {
  static LazyLibrary library("libminizip.so.1", "zip archives");
  return library;
}

LazyLibrary& LazyXml2() {
  static LazyLibrary library("libxml2.so.2", "XML reading");
  return library;
}

LazyLibrary& LazyCrypto() {
  static LazyLibrary library("libcrypto.so.3", "digests and key derivation");
  return library;
}

LazyLibrary& LazyFontconfig() {
  static LazyLibrary library("libfontconfig.so.1", "installed fonts for faces the font map does not name");
  return library;
}

LazyLibrary& LazyIcuUc() {
  // U_ICU_VERSION_SHORT is a string literal that joins the one before it: with ICU 72 headers the
  // name is "libicuuc.so.72". The same headers rename the functions with that number
  // (u_tolower_72), so a library of another major version would not offer the names that are
  // looked up.
  static LazyLibrary library("libicuuc.so." U_ICU_VERSION_SHORT, "character properties and normal forms");
  return library;
}

LazyLibrary& LazyIcuI18n() {
  static LazyLibrary library("libicui18n.so." U_ICU_VERSION_SHORT, "regular expressions, collation and dates");
  return library;
}
