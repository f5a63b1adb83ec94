// The bytes of a font file, mapped read-only once for every face made from
// it: FreeType reads its faces from them and HarfBuzz shapes with one face per
// font index of them, made once and shared by every size (a HarfBuzz face does
// not change once made and may be used from any thread). The file stays
// mapped while a face made from it lives; a file replaced or rewritten on disk
// is mapped afresh for the faces made after. The mapping is a view of the
// file system layer (WinFileView): a font file cut short by another program
// while it is mapped reads as zeros past its new end instead of ending the
// process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class WinFileView;
typedef struct hb_face_t hb_face_t;

class TextFontBytes {
 public:
  ~TextFontBytes();
  TextFontBytes(const TextFontBytes&) = delete;
  TextFontBytes& operator=(const TextFontBytes&) = delete;

  // The bytes of the font file at `path`, shared with every other holder of
  // them; null when the file cannot be opened or is empty.
  static std::shared_ptr<const TextFontBytes> Of(const std::string& path);

  const unsigned char* Data() const { return m_data; }
  size_t Size() const { return m_size; }
  // The HarfBuzz face of font `index` of the file (the caller does not own
  // it: hb_font_create takes a reference of its own).
  hb_face_t* HbFace(int index) const;

 private:
  TextFontBytes() = default;
  // What names the file as it was mapped: device, inode, size, modification time.
  struct Identity {
    uint64_t dev = 0, ino = 0;
    int64_t size = 0, sec = 0, nsec = 0;
    bool operator==(const Identity&) const = default;
  };
  Identity m_identity;
  const unsigned char* m_data = nullptr;
  size_t m_size = 0;
  std::unique_ptr<WinFileView> m_view;  // null: m_data was read into memory owned here
  mutable std::mutex m_lock;
  mutable std::map<int, hb_face_t*> m_faces;
};
