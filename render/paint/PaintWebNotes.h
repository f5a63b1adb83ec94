// What the web map layers of one paint could not draw: one reason per
// client (the first one met), in the order they were met. The painter's
// session owns it, so concurrent paints of one project never share it; the
// automation objects read it after the paint for the page and the daily log.
#pragma once

#include <string>
#include <vector>

struct PaintWebNote {
  const void* client = nullptr;  // the client the reason belongs to (compared, never used)
  std::u16string who;            // "WMS <address>" and the like
  std::u16string reason;
};

class PaintWebNotes {
public:
  // Keeps the reason unless the client already has one this paint.
  void Note(const void* client, const std::u16string& who, const std::u16string& reason);
  const std::vector<PaintWebNote>& All() const { return m_notes; }
  bool Empty() const { return m_notes.empty(); }
  // "who: reason", one line a client.
  std::u16string Text() const;
  void Clear() { m_notes.clear(); }

private:
  std::vector<PaintWebNote> m_notes;
};
