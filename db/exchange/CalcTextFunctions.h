// Text functions of the field calculation language ("rrggbb", "Replace",
// "TokenReplace") and the growable UTF-16 buffer in which bulk transfers
// collect their lines.
#pragma once

#include <memory>
#include <string>
#include <string_view>

// A colour 0x00BBGGRR from six hexadecimal digits (other characters count as
// 0); 0xFFFFFF when the text is not exactly six characters long.
unsigned ParseRrggbb(std::u16string_view text);
// Every occurrence of `search` (case counts, not overlapping) replaced; an
// empty search text leaves the text as it is.
void ReplaceText(std::u16string_view text, std::u16string_view search, std::u16string_view replacement,
                 std::u16string& result);
// The pieces between runs of delimiter characters, joined by `joiner`
// (no empty pieces: leading, trailing and repeated delimiters vanish).
void TokenReplace(std::u16string_view text, std::u16string_view delimiters, std::u16string_view joiner,
                  std::u16string& result);

// Length and capacity in UTF-16 units; the text is not NUL-terminated.
class TextBuffer {
public:
  // Growth step of the capacity beyond twice its size.
  static constexpr int kGrowth = 0x100000;

  int Append(const char16_t* characters, int n);
  // Room for n more units; 0 (the buffer unchanged) when memory runs out.
  int Reserve(int n);
  void Clear() { m_nLength = 0; }
  void Free();
  int GetLength() const { return m_nLength; }
  int GetCapacity() const { return m_nCapacity; }
  const char16_t* GetData() const { return m_pData.get(); }
  std::u16string_view View() const { return {m_pData.get(), static_cast<size_t>(m_nLength)}; }

private:
  int m_nLength = 0;
  int m_nCapacity = 0;
  std::unique_ptr<char16_t[]> m_pData;
};
