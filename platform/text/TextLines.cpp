/*
 * Splits text into lines and measures each one in pixels. TextBreakLines cuts the text into
 * paragraphs and hands them to BreakParagraph, which shapes a paragraph once through Positions and
 * then measures every candidate line as the difference of two pen positions. The character tests
 * decide where a break is permitted. Offsets stay local to the paragraph until a line is pushed,
 * when the paragraph's start is added.
 */
#include "platform/text/TextLines.h"

#include "platform/text/TextShape.h"

namespace {

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == 0x3000; }

bool NoBreakBefore(char16_t c) {
  static constexpr std::u16string_view k =
      u"\u3001\u3002\uFF0C\uFF0E\uFF09\u300D\u300F\u3011\u3009\u300B\uFF01\uFF1F\u30FC\u3041\u3043\u3045"
      u"\u3047\u3049\u3063\u3083\u3085\u3087\u30A1\u30A3\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7\u309D"
      u"\u309E\u30FD\u30FE\u3005\uFF1A\uFF1B\u30FB),.!?:;]}";
  return k.find(c) != std::u16string_view::npos;
}

bool NoBreakAfter(char16_t c) {
  static constexpr std::u16string_view k = u"\uFF08\u300C\u300E\u3010\u3008\u300A([{";
  return k.find(c) != std::u16string_view::npos;
}

// A line may break between text[i - 1] and text[i].
bool CanBreakAt(std::u16string_view t, size_t i) {
  const char16_t a = t[i - 1], b = t[i];
  // Spaces are tested before punctuation: no break falls in front of a space, so a run of spaces
  // stays with the line it ends.
  if (IsSpace(b)) return false;
  if (IsSpace(a)) return true;
  if (NoBreakBefore(b) || NoBreakAfter(a)) return false;
  // One upright neighbour is enough, so Latin next to CJK may break. A surrogate half is in no
  // upright range, so a pair is never split.
  return TextIsUpright(a) || TextIsUpright(b);
}

// The pen position at the start of every UTF-16 offset of a paragraph.
std::vector<double> Positions(const TextFace& face, std::u16string_view para) {
  const TextRun run = TextShape(face, para);
  std::vector<double> pos(para.size() + 1, -1);
  for (const TextGlyph& g : run.glyphs)
    if (g.cluster < para.size() && pos[g.cluster] < 0) pos[g.cluster] = g.x;
  pos[para.size()] = run.advance;
  // Offsets inside a cluster take the next known position, so the walk starts from the end, which
  // is already set. Clusters at 0 and 2 with x 0 and 20 and an advance of 30 over three units give
  // 0, 20, 20, 30.
  for (size_t k = para.size(); k-- > 0;)
    if (pos[k] < 0) pos[k] = pos[k + 1];
  if (!para.empty() && !run.glyphs.empty()) pos[0] = 0;
  return pos;
}

void BreakParagraph(const TextFace& face, std::u16string_view text, size_t from, size_t to, double maxWidth,
                    bool bWordBreak, std::vector<TextLine>& out) {
  const std::u16string_view para = text.substr(from, to - from);
  const std::vector<double> pos = Positions(face, para);
  auto trimmedEnd = [&](size_t s, size_t e) {
    while (e > s && IsSpace(para[e - 1])) --e;
    return e;
  };
  if (!bWordBreak) {
    out.push_back({from, para.size(), pos[para.size()]});
    return;
  }
  size_t s = 0;
  while (true) {
    size_t best = 0;
    for (size_t i = s + 1; i <= para.size(); ++i) {
      if (i < para.size() && !CanBreakAt(para, i)) continue;
      // Trailing spaces do not count against the width. With 10 pixels per character and maxWidth
      // 25, "ab cd" gives "ab" (20 wide, best = 3); the next candidate is 50 wide and ends the
      // search.
      const size_t e = trimmedEnd(s, i);
      if (pos[e] - pos[s] > maxWidth + 1e-6 && best) break;
      best = i;
      if (pos[e] - pos[s] > maxWidth + 1e-6) break;  // a word wider than the line stays whole
    }
    // best is still 0 only for an empty paragraph, which yields one empty line, so blank lines
    // keep their place.
    if (!best) best = para.size();
    const size_t e = trimmedEnd(s, best);
    out.push_back({from + s, e - s, pos[e] - pos[s]});
    s = best;
    while (s < para.size() && IsSpace(para[s])) ++s;
    if (s >= para.size()) break;
  }
}

}  // namespace

std::vector<TextLine> TextBreakLines(const TextFace& face, std::u16string_view text, double maxWidth,
                                     bool bWordBreak, bool bSingleLine) {
  std::vector<TextLine> out;
  if (bSingleLine) {
    BreakParagraph(face, text, 0, text.size(), maxWidth, false, out);
    return out;
  }
  size_t start = 0;
  // The loop runs one past the last unit to close the final paragraph; text that ends in a line
  // end therefore gets an empty last line.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u'\r' && text[i] != u'\n') continue;
    BreakParagraph(face, text, start, i, maxWidth, bWordBreak, out);
    if (i < text.size() && text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  return out;
}
