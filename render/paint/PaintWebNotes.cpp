/*
 * Searches the notes by client pointer before appending, and gives an empty reason a stock wording
 * so that each line of the text says something.
 */
#include "render/paint/PaintWebNotes.h"

void PaintWebNotes::Note(const void* client, const std::u16string& who, const std::u16string& reason) {
  for (const PaintWebNote& n : m_notes)
    if (n.client == client) return;
  m_notes.push_back({client, who, reason.empty() ? std::u16string(u"no picture came back") : reason});
}

std::u16string PaintWebNotes::Text() const {
  std::u16string out;
  for (const PaintWebNote& n : m_notes) {
    if (!out.empty()) out += u'\n';
    out += n.who + u": " + n.reason;
  }
  return out;
}
