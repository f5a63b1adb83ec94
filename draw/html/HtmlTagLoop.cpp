// The tag loop of the HTML label drawer: one text segment read run by run
// and tag by tag, with the style tags, fonts, links, rules, line breaks and
// tabs.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "draw/html/HtmlDrawer.h"
#include "draw/html/HtmlScan.h"
#include "util/HxWideText.h"

namespace html {

namespace {

// The next attribute of a tag: its name (from the next token character to a
// space or '=') and the value after an optional '='. False at the tag's end.
bool NextAttribute(std::u16string_view tag, size_t& pos, std::u16string& name, std::u16string& value) {
  if (!SkipToToken(tag, pos, false)) return false;
  const size_t start = pos;
  ScanToAny(tag, pos, u" =");
  name.assign(tag.substr(start, pos - start));
  value = ReadValueAfter(tag, pos, u'=', u" ");
  return true;
}

// The codes are those ParseTextTransform gives: 1 upper, 2 lower, 3 capitals. Capitals start from
// a lower-cased run, so "hELLO wORLD" becomes "Hello World". Only a to z are raised, by 32, and
// only at the run's start or after a space. Each run counts on its own, so a word cut by a tag
// gets a capital on both sides of it.
void TransformRun(std::u16string& run, int transform) {
  if (transform == 1) {
    HxMakeUpper(run);
  } else if (transform == 2 || transform == 3) {
    HxMakeLower(run);
    if (transform == 3)
      for (size_t i = 0; i < run.size(); ++i)
        if ((i == 0 || run[i - 1] == u' ') && run[i] >= u'a' && run[i] <= u'z') run[i] = char16_t(run[i] - 32);
  }
}

}  // namespace

// Gives back the text up to the next tag and puts the tag, without its brackets, into the second
// argument. From "Hi<b>you" the first call returns "Hi" with the tag "b" and leaves the position
// at 5; the second returns "you" with an empty tag. Each call consumes at least one character
// while text is left, so a caller's loop comes to an end.
std::u16string CPPHtmlDrawer::GetNextToken(std::u16string_view text, std::u16string& tag, size_t& pos) const {
  std::u16string run;
  tag.clear();
  while (pos < text.size()) {
    const size_t start = pos;
    ScanToAny(text, pos, u"<\n\r\t");
    run.append(text.substr(start, pos - start));
    if (pos >= text.size()) return run;
    const char16_t c = text[pos];
    if (c != u'<') {
      ++pos;
      // With this switch on, a line feed, carriage return or tab is handed out as a tag of one
      // character, which HandleTag knows by that character.
      if (m_bBreakChars) {
        tag.assign(1, c);
        return run;
      }
      // Otherwise the character is dropped and the run goes on across it: "a\nb" comes out as the
      // single run "ab".
      continue;
    }
    if (pos + 1 >= text.size() || text[pos + 1] == u'<') {  // "<<" or a last '<' is a literal '<'
      run.push_back(u'<');
      // A '<' that is the last character has no second one to skip, hence the cap at the text's
      // end.
      pos = std::min(pos + 2, text.size());
      continue;
    }
    // A tag without '>' takes all the remaining text as its content and ends the reading.
    const size_t close = text.find(u'>', pos + 1);
    const size_t end = close == std::u16string_view::npos ? text.size() : close;
    tag.assign(text.substr(pos + 1, end - pos - 1));
    pos = close == std::u16string_view::npos ? text.size() : close + 1;
    return run;
  }
  return run;
}

// Runs one segment through the tag loop, for measuring or for drawing, and returns the size it
// takes. Wrapping the text in a body tag applies the body class through the same path as the other
// style tags and closes it again at the end. Both passes move the pen alike, apart from rules with
// a percentage width, so a tag handler must advance it whether it measures or draws.
SIZE CPPHtmlDrawer::LayoutText(std::u16string_view segment, const RECT& rect, bool measure) {
  m_rcOutput = rect;
  m_szResult = SIZE{0, 0};
  if (segment.empty()) return SIZE{0, 0};
  std::u16string text = u"<body>";
  text.append(segment);
  // A '<' at the segment's end is a literal '<': doubled, so that it does not
  // swallow the closing body tag and draw it as text.
  size_t open = 0;
  while (open < segment.size() && segment[segment.size() - 1 - open] == u'<') ++open;
  // Only an odd number needs this: "a<" is extended to "a<<", which reads as a literal '<', while
  // "a<<" is a finished pair already.
  if (open % 2 == 1) text.push_back(u'<');
  text += u"</body>";
  const int firstLine = m_nLine;
  POINT pen{rect.left, rect.top};
  BeginLine(pen, measure);
  size_t pos = 0;
  std::u16string tag;
  while (pos < text.size()) {
    std::u16string run = GetNextToken(text, tag, pos);
    // The run stood before the tag, so it is drawn first, still in the style that was in force
    // before the tag changes it.
    if (!run.empty()) DrawRun(std::move(run), pen, measure);
    if (!tag.empty()) HandleTag(tag, pen, measure);
  }
  // The last line has no break of its own. This one closes it, so that the pen's distance from the
  // top below gives the whole height.
  BreakLine(pen, 1, measure);
  // The line the last break opened holds nothing: the next segment opens its own.
  if (measure && m_nLine >= 0 && m_Lines.size() > static_cast<size_t>(m_nLine)) m_Lines.resize(m_nLine);
  SIZE result{m_szResult.cx, pen.y - rect.top};
  // Percentage rules had no width to refer to while measuring, so their share is added now. With a
  // width of 200, a line of 40 and a 100 percent rule needs 40 + 200 = 240, and the result grows
  // to 240; with 50 percent it needs 140 and nothing changes. Lines further down take their share
  // of the width as grown so far.
  for (int i = firstLine; i < m_nLine && static_cast<size_t>(i) < m_Lines.size(); ++i) {
    const HtmlLine& line = m_Lines[i];
    if (line.nPercentWidth == 0) continue;
    // Computed in 64 bits, as width times percentage can exceed an int; the 50 rounds to the
    // nearest pixel. The next line caps the result before it is narrowed again.
    const long long grown = line.nWidth + (static_cast<long long>(result.cx) * line.nPercentWidth + 50) / 100;
    result.cx = static_cast<LONG>(std::max<long long>(result.cx, std::min<long long>(grown, 0x3FFFFFFF)));
  }
  return result;
}

// Takes the run by value because the transform rewrites it, and it must be transformed before it
// is measured, since capitals can be wider than small letters. Measuring notes only the alignment;
// drawing also records the link area and puts out the text.
void CPPHtmlDrawer::DrawRun(std::u16string run, POINT& pen, bool measure) {
  TransformRun(run, m_Style.nTextTransform);
  const SIZE extent = m_pSurface->TextExtent(run);
  const POINT at = PlaceRun(pen, extent.cy, measure);
  if (measure) {
    m_Line.nAlign = m_Style.nAlign;
  } else {
    AddLinkArea(RECT{at.x, at.y, at.x + extent.cx, at.y + extent.cy});
    m_pSurface->DrawRun(at.x, at.y, run);
    // The overline is a line of its own, drawn at the pen's height and not at the placed position
    // of the run. It is 2 thick from weight 700 on.
    if (m_Style.bOverline)
      m_pSurface->DrawLine(pen.x, pen.y, pen.x + extent.cx, pen.y, m_Style.crText, m_Style.nFontWeight >= 700 ? 2 : 1,
                           kBorderSolid);
  }
  pen.x += extent.cx;
}

// Called for each run and picture drawn, so one link can leave several areas. They share the
// link's number and target. Outside a link the kind is 0 and nothing is recorded.
void CPPHtmlDrawer::AddLinkArea(const RECT& rect) {
  if (m_Style.nLinkKind == 0) return;
  HtmlLinkArea area;
  area.rcArea = rect;
  area.strLinkTarget = m_Style.strLinkTarget;
  area.nLinkKind = m_Style.nLinkKind;
  // LinkTag has already counted the current link, so this is that link's own number.
  area.nLink = m_nLinkCount;
  m_LinkAreas.push_back(std::move(area));
}

// Reads the tag's name and hands the rest to the matching handler. Keywords are compared in a
// lower-cased copy, but links and pictures get the text as written, since their targets and file
// names keep their case. The position found in the copy is used in the original as well, so
// lowering must not change the length.
void CPPHtmlDrawer::HandleTag(std::u16string_view asWritten, POINT& pen, bool measure) {
  const std::u16string tag = Lowered(asWritten);
  m_Style.strTag.clear();
  size_t pos = 0;
  std::u16string name = ReadToken(tag, pos);
  if (name.empty()) return;
  // The slash is taken off, so both forms of a tag meet the same branch. Branches that do not look
  // at this flag, such as the line break and the rule, act alike for "br" and "/br".
  const bool closing = name[0] == u'/';
  if (closing) name.erase(0, 1);

  // A style change: push or pop, then the font of the new style.
  auto step = [&](const char16_t* strTag, auto&& change) {
    // The change runs only for an opening tag and only after the push, so that it touches the new
    // style and not the saved one. If the stack refuses the step, style and font stay as they are.
    m_Style.strTag = strTag;
    if (!StyleStackStep(closing)) return;
    if (!closing) change();
    SelectCurrentFont();
  };

  if (name == u"b") {
    // Doubles the weight up to 900: 400 becomes 800, and a second bold inside it stops at 900.
    step(u"bold", [&] { m_Style.nFontWeight = std::min(m_Style.nFontWeight * 2, 900); });
  } else if (name == u"i" || name == u"em") {
    // Italic, underline and strikeout are toggled, not set: an italic tag inside text that is
    // already italic gives upright text.
    step(u"italic", [&] { m_Style.bItalic = !m_Style.bItalic; });
  } else if (name == u"u") {
    step(u"underline", [&] { m_Style.bUnderline = !m_Style.bUnderline; });
  } else if (name == u"s" || name == u"strike") {
    step(u"strikeout", [&] { m_Style.bStrikeOut = !m_Style.bStrikeOut; });
  } else if (name == u"font") {
    step(u"font", [&] { FontTag(tag, pos); });
  } else if (name == u"left" || name == u"center" || name == u"right") {
    const int align = name == u"left" ? kAlignLeft : name == u"center" ? kAlignCenter : kAlignRight;
    step(name == u"left" ? u"left" : name == u"center" ? u"center" : u"right", [&] { m_Style.nAlign = align; });
  } else if (name == u"baseline") {
    step(u"baseline", [&] { m_Style.nVAlign = kVAlignBaseline; });
  } else if (name == u"top") {
    step(u"top", [&] { m_Style.nVAlign = kVAlignTop; });
  } else if (name == u"middle" || name == u"vcenter") {
    step(u"vcenter", [&] { m_Style.nVAlign = kVAlignMiddle; });
  } else if (name == u"bottom") {
    step(u"bottom", [&] { m_Style.nVAlign = kVAlignBottom; });
  } else if (name == u"body" || name == u"code" || name == u"pre" || name == u"big" || name == u"small" ||
             name == u"sub" || name == u"sup" ||
             (name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'6')) {
    // These tags have no effect of their own here; their look comes wholly from the class of the
    // same name, such as "h1" or "sub".
    const std::u16string cls = name;
    m_Style.strTag = cls;
    if (StyleStackStep(closing)) {
      if (!closing) ApplyClass(cls, m_Style);
      SelectCurrentFont();
    }
  } else if (name == u"span") {
    m_Style.strTag = u"span";
    if (closing) {
      if (StyleStackStep(true)) SelectCurrentFont();
      return;
    }
    std::u16string attr, value;
    // Only a span whose first attribute is a class opens a style. The class is looked up with a
    // dot in front, so class=note applies ".note", which keeps it apart from classes named after
    // tags.
    if (NextAttribute(tag, pos, attr, value) && attr == u"class") {
      StyleStackStep(false);
      ApplyClass(u"." + value, m_Style);
      SelectCurrentFont();
    }
  } else if (name == u"a") {
    step(u"link", [&] { LinkTag(asWritten, pos); });
  } else if (name == u"hr") {
    RuleTag(tag, pos, pen, measure);
  } else if (name == u"br" || name == u"\n") {
    double factor = 1;
    if (name == u"br") {
      std::u16string value = ReadValueAfter(tag, pos, u'=', u" ");
      // An empty value leaves the factor at 1, "2" gives 2 and "150%" gives 1.5. A factor above
      // the limit is flagged here and passed on as read.
      factor = ParseSize(value, 1, 0, Values().units);
      if (factor > m_Limits.maxBreak) m_bClipped = true;
    }
    BreakLine(pen, factor, measure);
  } else if (name == u"img" || name == u"bmp") {
    ImageTag(asWritten, pos, pen, measure);  // the file name as written
  } else if (name == u"icon") {
    IconTag(asWritten, pos, pen, measure);
  } else if (name == u"ilst") {
    StripTag(asWritten, pos, pen, measure);
  } else if (name == u"t" || name == u"\t") {
    int count = 1;
    if (name == u"t") {
      std::u16string value = ReadValueAfter(tag, pos, u'=', u" ");
      // The count defaults to 1 and is cut to a whole number; a tab character from the text comes
      // here with the default.
      count = TruncSize(ParseSize(value, 1, 0, Values().units));
      if (count > m_Limits.maxBreak) m_bClipped = true;
    }
    AdvanceTab(pen, count);
  }
  // Any other tag (tables are split off before; a carriage return) is read and
  // ignored; so is "string", whose texts come from the string tables of the
  // program and of modules, which a server does not have.
}

// Runs inside the style step, after the push and before the font is selected, so all its changes
// end with the closing tag. Attributes take effect in the order written and unknown ones are
// passed over.
void CPPHtmlDrawer::FontTag(std::u16string_view tag, size_t pos) {
  std::u16string attr, value;
  const HtmlValueContext values = Values();
  while (NextAttribute(tag, pos, attr, value)) {
    if (attr == u"face") {
      if (!value.empty()) m_Style.strFontFace = value;
    } else if (attr == u"size") {
      // Plain numbers from 1 to 7 are steps, not sizes: size=3 gives 12, size=7 gives 36, while
      // size=8 stays 8.
      m_Style.nFontSize = TruncSize(ParseSize(value, m_Style.nFontSize, kSizeFontSteps, values.units));
    } else if (attr == u"width") {
      m_Style.nFontWidth = TruncSize(ParseSize(value, m_Style.nFontWidth, kSizeFontSteps, values.units));
    } else if (attr == u"color") {
      if (!m_bIgnoreTextColor) m_Style.crText = ParseColor(value, m_Style.crText, *values.colors);
    } else if (attr == u"style") {
      ParseFontFlags(value, m_Style);
    } else if (attr == u"weight") {
      m_Style.nFontWeight = ParseFontWeight(value);
    } else if (attr == u"bkgnd") {
      ParseBackground(value, m_Style, *values.colors);
    }
  }
}

// Kind 1 is a link with an address in href, kind 2 one with a msg value or with neither. When both
// attributes are present the last one written decides kind and target.
void CPPHtmlDrawer::LinkTag(std::u16string_view asWritten, size_t pos) {
  m_Style.nLinkKind = 2;
  m_Style.strLinkTarget.clear();
  std::u16string attr, value;
  while (NextAttribute(asWritten, pos, attr, value)) {
    // Only the attribute's name is lowered; the target keeps its case.
    HxMakeLowerAscii(attr);
    if (attr == u"href") {
      m_Style.nLinkKind = 1;
      m_Style.strLinkTarget = value;
    } else if (attr == u"msg") {
      m_Style.nLinkKind = 2;
      m_Style.strLinkTarget = value;
    }
  }
  // Counted before the comparison, so that the hot link is tested against the same number
  // AddLinkArea will store. Links are numbered in the order they are read, so both passes must see
  // the same tags.
  ++m_nLinkCount;
  ApplyClass(m_nLinkCount == m_nHotLink ? u"a:hover" : u"a:link", m_Style);
}

void CPPHtmlDrawer::RuleTag(std::u16string_view tag, size_t pos, POINT& pen, bool measure) {
  // Works on a copy, so that the class, thickness and colour of the rule do not leak into the text
  // after it.
  HtmlStyle rule = m_Style;
  rule.nBorderWidth = 1;
  ApplyClass(u"hr", rule);
  // Without a width attribute the rule takes 100 percent of the output rectangle.
  int width = 100;
  bool percent = true;
  std::u16string attr, value;
  const HtmlValueContext values = Values();
  while (NextAttribute(tag, pos, attr, value)) {
    if (attr == u"width") {
      percent = IsPercent(value);
      const double size = ParseSize(value, width, 0, values.units);
      // ParseSize gives a percentage as a fraction, so "50%" arrives as 0.5 and is kept as 50.
      width = percent ? TruncSize(size * 100) : TruncSize(size);
    } else if (attr == u"size") {
      rule.nBorderWidth = TruncSize(ParseSize(value, rule.nBorderWidth, 0, values.units));
    } else if (attr == u"color") {
      rule.crText = ParseColor(value, rule.crText, *values.colors);
    }
  }
  ClampStyle(rule);
  if (width < 0 || width > (percent ? m_Limits.maxPercent : m_Limits.maxExtent)) m_bClipped = true;
  // The limit depends on the unit: percentages and pixels have their own. Anything outside is cut
  // to the range and flagged as clipped just above.
  width = std::clamp(width, 0, percent ? m_Limits.maxPercent : m_Limits.maxExtent);
  if (measure) {
    if (percent) {
      // The final width is not known while measuring. The share is collected on the line for
      // LayoutText to resolve, and the pen stays where it is.
      m_Line.nPercentWidth = std::min(m_Line.nPercentWidth + width, m_Limits.maxPercent);
      width = 0;
    }
    // Leaves 8 pixels of room besides the rule's thickness: a rule of 1 needs a line at least 9
    // high.
    m_Line.nHeight = std::max(m_Line.nHeight, rule.nBorderWidth + 8);
    m_Line.nAlign = m_Style.nAlign;
  } else {
    // When drawing, the percentage is taken of the output rectangle: 50 percent of 300 is (15000 +
    // 50) / 100 = 150.
    if (percent)
      width = static_cast<int>(std::min<long long>(
          (static_cast<long long>(m_rcOutput.right - m_rcOutput.left) * width + 50) / 100, m_Limits.maxExtent));
    const int y = pen.y + m_Line.nHeight / 2;
    m_pSurface->DrawLine(pen.x, y, pen.x + width, y, rule.crText, rule.nBorderWidth, kBorderSolid);
  }
  pen.x += width;
}

// Looks the picture up in the cache and loads it on first use. A failed load is stored as an empty
// picture, so the loader is not asked again for that name, and null is returned. The pointer leads
// into m_Pictures, so the caller must not free it.
const HtmlPicture* CPPHtmlDrawer::Picture(const std::u16string& name) {
  auto it = m_Pictures.find(name);
  if (it == m_Pictures.end()) {
    HtmlPicture picture;
    if (!m_pImageLoader || !m_pImageLoader->Load(name, picture)) picture = HtmlPicture();
    it = m_Pictures.emplace(name, std::move(picture)).first;
  }
  return it->second.pixels.empty() ? nullptr : &it->second;
}

const HtmlPicture* CPPHtmlDrawer::IconPicture(const std::u16string& name, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  // Icons are kept apart from pictures of the same name, one a size.
  const std::u16string key = u"\1" + HxU16FromUtf8(std::to_string(width) + "x" + std::to_string(height)) + u"\1" + name;
  auto it = m_Pictures.find(key);
  if (it == m_Pictures.end()) {
    HtmlPicture picture;
    if (!m_pImageLoader || !m_pImageLoader->LoadIcon(name, width, height, picture)) picture = HtmlPicture();
    it = m_Pictures.emplace(key, std::move(picture)).first;
  }
  return it->second.pixels.empty() ? nullptr : &it->second;
}

// Writes only what the tag names, so defaults the caller put into the structure beforehand
// survive. That is how icons and strips start from their own sizes.
void CPPHtmlDrawer::ParseImageAttributes(std::u16string_view tag, size_t pos, HtmlImageInfo& info) const {
  const HtmlValueContext values = Values();
  auto number = [&](std::u16string& v) { return TruncSize(ParseSize(v, 0, 0, values.units)); };
  std::u16string attr, value;
  // The tag as written: names and values are read lower-cased, as in every
  // other tag, but file names keep their case.
  while (NextAttribute(tag, pos, attr, value)) {
    HxMakeLowerAscii(attr);
    if (attr == u"file" || attr == u"src") {
      info.strSrc = value;
      continue;
    }
    if (attr == u"srcdll") {
      info.strSrcDll = value;
      continue;
    }
    // Has to come after the file name branches, which leave the loop early to keep their case; the
    // keywords below are compared in lower case.
    HxMakeLowerAscii(value);
    if (attr == u"index") info.nIndex = number(value);
    else if (attr == u"idres") info.nIdRes = number(value);
    else if (attr == u"iddll") info.nIdDll = number(value);
    else if (attr == u"handle") info.hHandle = number(value);
    else if (attr == u"cx") info.nItemCX = number(value);
    else if (attr == u"cy") info.nItemCY = number(value);
    else if (attr == u"width" || attr == u"height") {
      const bool percent = IsPercent(value);
      const double size = ParseSize(value, 0, 0, values.units);
      // A percentage is stored as a whole number with its flag, "50%" as 50 and true; PictureSide
      // later takes that share of the picture's own side.
      const int n = percent ? TruncSize(size * 100) : TruncSize(size);
      (attr == u"width" ? info.nWidth : info.nHeight) = n;
      (attr == u"width" ? info.bWidthPercent : info.bHeightPercent) = percent;
    } else if (attr == u"mask") {
      info.crMask = ParseColor(value, info.crMask, *values.colors);
      info.bUseMask = 1;
    } else if (attr == u"style") {
      // Sets the hovered look too, so a hotstyle must follow the style to make a difference:
      // "style=g hotstyle=l" is grey and turns light under the mouse, in reverse order it is grey
      // in both states.
      info.nStyle = info.nHotStyle = ParseImageEffects(value, m_nShadowDX, m_nShadowDY, m_bShadowGradient);
    } else if (attr == u"hotstyle") {
      info.nHotStyle = ParseImageEffects(value, m_nShadowDX, m_nShadowDY, m_bShadowGradient);
    }
  }
}

// Turns a width or height attribute into pixels: 50 percent of an own side of 64 is 32, while 50
// without percent is just 50. Negative values become 0. The upper limit also bounds the buffers
// that DrawPicture and DrawPictureShadow allocate.
int CPPHtmlDrawer::PictureSide(int own, int n, bool percent) {
  const long long v = percent ? static_cast<long long>(own) * std::max(n, 0) / 100 : std::max(n, 0);
  if (v > m_Limits.maxPictureSide) m_bClipped = true;
  return static_cast<int>(std::min<long long>(v, m_Limits.maxPictureSide));
}

// Program resources, modules and handles have nothing to load on a server:
// of the sources of an image tag only a file name gives a picture, and only
// when no resource id comes before it.
void CPPHtmlDrawer::ImageTag(std::u16string_view tag, size_t pos, POINT& pen, bool measure) {
  HtmlImageInfo info;
  ParseImageAttributes(tag, pos, info);
  if (info.nIdRes != 0 || info.strSrc.empty()) return;
  const HtmlPicture* picture = Picture(info.strSrc);
  // A picture that did not load takes no room: the pen does not move in either pass.
  if (!picture) return;
  const int w = PictureSide(picture->width, info.nWidth, info.bWidthPercent);
  const int h = PictureSide(picture->height, info.nHeight, info.bHeightPercent);
  PlacePicture(*picture, w, h, info, pen, measure);
}

void CPPHtmlDrawer::IconTag(std::u16string_view tag, size_t pos, POINT& pen, bool measure) {
  HtmlImageInfo info;
  // Must be set before the attributes are read, so that an icon without a size is drawn at
  // kHtmlIconSize pixels and not at a share of anything.
  info.nWidth = info.nHeight = kHtmlIconSize;
  info.bWidthPercent = info.bHeightPercent = 0;
  ParseImageAttributes(tag, pos, info);
  if (info.nIdRes != 0 || info.strSrc.empty()) return;
  // The icon is loaded at the asked size: a share of the icon size for a percentage.
  const int w = PictureSide(kHtmlIconSize, info.nWidth, info.bWidthPercent);
  const int h = PictureSide(kHtmlIconSize, info.nHeight, info.bHeightPercent);
  const HtmlPicture* picture = IconPicture(info.strSrc, w, h);
  if (!picture) return;
  PlacePicture(*picture, w, h, info, pen, measure);
}

// Cuts one image out of a picture that holds a grid of equal cells, then places it like any other
// picture. Width and height scale the drawn cell; cx and cy say how large a cell is in the strip.
void CPPHtmlDrawer::StripTag(std::u16string_view tag, size_t pos, POINT& pen, bool measure) {
  HtmlImageInfo info;
  info.nItemCX = info.nItemCY = kHtmlIconSize;
  ParseImageAttributes(tag, pos, info);
  // Without a source the tag would take the drawer's image list, which no caller gives.
  if (info.nIdRes != 0 || info.strSrc.empty()) return;
  const HtmlPicture* strip = Picture(info.strSrc);
  if (!strip || info.nItemCX <= 0 || info.nItemCY <= 0) return;
  const int w = PictureSide(info.nItemCX, info.nWidth, info.bWidthPercent);
  const int h = PictureSide(info.nItemCY, info.nHeight, info.bHeightPercent);
  // Whole cells only: a remainder at the right or bottom edge is not counted. The check below then
  // keeps the copy inside the strip.
  const int cols = strip->width / info.nItemCX, rows = strip->height / info.nItemCY;
  if (cols == 0 || rows == 0 || info.nIndex < 0 || info.nIndex >= cols * rows) return;
  // The image of the strip, row by row.
  HtmlPicture item;
  item.width = info.nItemCX;
  item.height = info.nItemCY;
  item.pixels.reserve(static_cast<size_t>(item.width) * item.height);
  // Cells are numbered from 0. In a strip 96 wide with cells of 32 there are 3 columns, so index 4
  // is column 1 of row 1, with its corner at 32, 32.
  const int left = info.nIndex % cols * info.nItemCX, top = info.nIndex / cols * info.nItemCY;
  for (int y = 0; y < item.height; ++y) {
    const COLORREF* row = strip->pixels.data() + static_cast<size_t>(top + y) * strip->width + left;
    item.pixels.insert(item.pixels.end(), row, row + item.width);
  }
  PlacePicture(item, w, h, info, pen, measure);
}

// The common end of the image, icon and strip tags: picks the effects, reserves the box on the
// line and draws into it.
void CPPHtmlDrawer::PlacePicture(const HtmlPicture& picture, int w, int h, const HtmlImageInfo& info, POINT& pen,
                                 bool measure) {
  // Inside a link the newest link number is the current link, so comparing it with the hot link
  // tells whether this picture is hovered.
  const int effects = m_Style.nLinkKind != 0 && m_nLinkCount == m_nHotLink ? info.nHotStyle : info.nStyle;
  // Either style having a shadow is enough, so the box has the same size hovered or not and the
  // text around it does not jump. A 32 by 32 picture with a shadow offset of 4 takes 36 by 36 in
  // both states.
  const bool shadow = ((info.nStyle | info.nHotStyle) & (kEffectHardShadow | kEffectSoftShadow)) != 0;
  SIZE box{w, h};
  if (w != 0 && h != 0 && shadow) box = SIZE{w + m_nShadowDX, h + m_nShadowDY};
  const POINT at = PlaceBox(pen, box.cy, measure);
  if (measure) {
    m_Line.nAlign = m_Style.nAlign;
  } else if (w != 0 && h != 0) {
    // The link covers the whole box, shadow room included.
    AddLinkArea(RECT{at.x, at.y, at.x + box.cx, at.y + box.cy});
    POINT p = at;
    if (shadow) {
      // The shadow is drawn first, so that the picture lies over it.
      if (effects & (kEffectHardShadow | kEffectSoftShadow))
        DrawPictureShadow(picture, at.x + m_nShadowDX, at.y + m_nShadowDY, w, h, (effects & kEffectSoftShadow) != 0,
                          info);
      else
        p = POINT{at.x + m_nShadowDX, at.y + m_nShadowDY};  // the hovered form without its shadow sits where it fell
    }
    DrawPicture(picture, p.x, p.y, w, h, effects, info);
  }
  pen.x += box.cx;
}

void CPPHtmlDrawer::DrawPicture(const HtmlPicture& p, int x, int y, int w, int h, int effects,
                                const HtmlImageInfo& info) {
  // Scaled to the drawn size (nearest pixel), the effects applied, and put
  // as one block (bands of rows for a picture larger than a label shows), so
  // that a turned label turns the picture whole: where the mask colour or an
  // icon's mask leaves a pixel out, the block holds what was read back from
  // under it.
  const int band = HtmlBlockRows(w, h);
  // Sized for a full band and reused for each one; a shorter last band fills just the front part.
  std::vector<COLORREF> block(static_cast<size_t>(w) * band), under(block.size());
  std::vector<uint8_t> shows(block.size());
  for (int top = 0; top < h; top += band) {
    const int rows = std::min(band, h - top);
    const size_t n = static_cast<size_t>(w) * rows;
    bool whole = true;
    for (int j = 0; j < rows; ++j) {
      // Scales by position: drawn at 64 rows from a picture of 32, row 5 takes source row 2. As
      // the row is below h, the result stays below the picture's height. The product needs 64
      // bits.
      const int sy = static_cast<int>(static_cast<long long>(top + j) * p.height / h);
      for (int i = 0; i < w; ++i) {
        const int sx = static_cast<int>(static_cast<long long>(i) * p.width / w);
        const size_t s = static_cast<size_t>(sy) * p.width + sx, k = static_cast<size_t>(j) * w + i;
        COLORREF c = p.pixels[s];
        // Tested on the source colour, before any effect changes it, so that greying or darkening
        // does not alter which pixels are left out.
        shows[k] = !(info.bUseMask && c == (info.crMask & 0xFFFFFF)) && (p.clear.empty() || !p.clear[s]);
        whole = whole && shows[k];
        // The effects build on each other in this order: with all three set, the pixel is greyed,
        // then darkened, then lightened.
        if (effects & kEffectGrey) c = CPPDrawManager::GreyOf(c);
        if (effects & kEffectDarken) c = CPPDrawManager::Darken(c, 0.75);
        if (effects & kEffectLighten) c = CPPDrawManager::Lighten(c, 0.25);
        block[k] = c;
      }
    }
    // The background is read only when a pixel in this band is left out; a full picture goes
    // straight to drawing.
    if (!whole && m_pSurface->ReadPixels(x, y + top, w, rows, under.data())) {
      for (size_t k = 0; k < n; ++k)
        if (!shows[k]) block[k] = under[k];
      whole = true;
    }
    if (whole) {
      m_pSurface->DrawPixels(x, y + top, w, rows, block.data());
      continue;
    }
    // A device that cannot be read takes the runs of each row that show.
    for (int j = 0; j < rows; ++j) {
      const size_t row = static_cast<size_t>(j) * w;
      // Each stretch of shown pixels is put out by itself. For a row that shows 0 1 1 0 1 that is
      // a piece of 2 at column 1 and a piece of 1 at column 4.
      for (int i = 0; i < w;) {
        if (!shows[row + i]) {
          ++i;
          continue;
        }
        int end = i;
        while (end < w && shows[row + end]) ++end;
        m_pSurface->DrawPixels(x + i, y + top + j, end - i, 1, block.data() + row + i);
        i = end;
      }
    }
  }
}

}  // namespace html

namespace html {

// Darkens what is already on the surface rather than painting a colour: the background is read, a
// mask of the picture's shape is turned into one factor a pixel, and the darkened background is
// written back. The call must therefore come before the picture itself is drawn.
void CPPHtmlDrawer::DrawPictureShadow(const HtmlPicture& p, int x, int y, int w, int h, bool soft,
                                      const HtmlImageInfo& info) {
  const size_t n = static_cast<size_t>(w) * h;
  std::vector<COLORREF> target(n);
  // Without the background there is nothing to darken, so a surface that cannot be read gets no
  // shadow.
  if (!m_pSurface->ReadPixels(x, y, w, h, target.data())) return;
  // The shadow mask: the shadow colour where the picture shows, white elsewhere.
  const COLORREF shade = m_crShadow & 0xFFFFFF;
  std::vector<COLORREF> mask(n, 0xFFFFFF);
  int bx = m_nShadowBlurX, by = m_nShadowBlurY;
  // Setting the lowest bit makes a window odd, so 4 becomes 5. For a picture 10 wide a setting of
  // 50 is cut to 20 and becomes 21.
  if (soft) {
    // Odd windows; one wider than twice the picture darkens no more than that.
    bx = std::clamp(bx, 0, 2 * w) | 1;
    by = std::clamp(by, 0, 2 * h) | 1;
  }
  // A soft shadow's mask is shrunk by the blur before it is blurred.
  const int mx = soft ? bx / 2 : 0, my = soft ? by / 2 : 0;
  // With a width of 32 and a window of 5 the shape is scaled to 27 and starts at column 2, leaving
  // room around it for the blur. A window as wide as the picture or wider makes this 0 or
  // negative; the loops then do not run, nothing is divided by it and the mask stays white.
  const int mw = soft ? w - bx : w, mh = soft ? h - by : h;
  for (int j = 0; j < mh; ++j)
    for (int i = 0; i < mw; ++i) {
      const int sx = static_cast<int>(static_cast<long long>(i) * p.width / mw);
      const int sy = static_cast<int>(static_cast<long long>(j) * p.height / mh);
      const size_t s = static_cast<size_t>(sy) * p.width + sx;
      // The same test as in DrawPicture, so the shadow has the outline of the pixels that show.
      const bool shows = !(info.bUseMask && p.pixels[s] == (info.crMask & 0xFFFFFF)) && (p.clear.empty() || !p.clear[s]);
      if (shows) mask[static_cast<size_t>(j + my) * w + i + mx] = shade;
    }
  const std::vector<double> factors = CPPDrawManager::ShadowFactors(mask.data(), w, h, soft, bx, by);
  CPPDrawManager::DarkenByFactors(target.data(), factors.data(), n);
  m_pSurface->DrawPixels(x, y, w, h, target.data());
}

}  // namespace html
