#include "platform/text/TextFontBytes.h"

#include "platform/win/WinFileView.h"

#include <fcntl.h>
#include <hb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

struct Registry {
  std::mutex lock;
  std::map<std::string, std::weak_ptr<const TextFontBytes>> files;
};

Registry& Files() {
  static Registry& r = *new Registry();
  return r;
}

// Reads the whole of an open file into a fresh block (for a file system that
// cannot map it); null on a short read.
unsigned char* ReadWhole(int fd, size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size));
  if (!block) return nullptr;
  for (size_t done = 0; done < size;) {
    const ssize_t n = pread(fd, block + done, size - done, static_cast<off_t>(done));
    if (n <= 0) {
      std::free(block);
      return nullptr;
    }
    done += static_cast<size_t>(n);
  }
  return block;
}

}  // namespace

TextFontBytes::~TextFontBytes() {
  for (auto& [index, face] : m_faces) hb_face_destroy(face);
  if (!m_view) std::free(const_cast<unsigned char*>(m_data));
}

std::shared_ptr<const TextFontBytes> TextFontBytes::Of(const std::string& path) {
  Registry& r = Files();
  std::lock_guard<std::mutex> hold(r.lock);
  auto& slot = r.files[path];
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  const bool stated = fstat(fd, &st) == 0;
  // The bytes already mapped serve while the path names that very file as it
  // was (a font replaced or rewritten since is mapped afresh).
  const Identity now{uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size), int64_t(st.st_mtim.tv_sec),
                     int64_t(st.st_mtim.tv_nsec)};
  if (auto kept = slot.lock(); kept && stated && kept->m_identity == now) {
    close(fd);
    return kept;
  }
  std::shared_ptr<TextFontBytes> bytes(new TextFontBytes());
  bytes->m_identity = now;
  // HarfBuzz counts a blob's bytes in 32 bits.
  if (stated && S_ISREG(st.st_mode) && st.st_size > 0 && uint64_t(st.st_size) <= UINT32_MAX) {
    bytes->m_size = static_cast<size_t>(st.st_size);
    bytes->m_view = WinFileView::Map(fd, 0, bytes->m_size, path);
    bytes->m_data = bytes->m_view ? bytes->m_view->Data() : ReadWhole(fd, bytes->m_size);
  }
  close(fd);
  if (!bytes->m_data) return nullptr;
  slot = bytes;
  return bytes;
}

hb_face_t* TextFontBytes::HbFace(int index) const {
  std::lock_guard<std::mutex> hold(m_lock);
  hb_face_t*& face = m_faces[index];
  if (!face) {
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(m_data), static_cast<unsigned>(m_size),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    face = hb_face_create(blob, static_cast<unsigned>(index));
    hb_blob_destroy(blob);
  }
  return face;
}
