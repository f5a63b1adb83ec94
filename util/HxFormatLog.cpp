/*
 * Turns a wide printf-style format and its arguments into UTF-16 text. HxLogFormatV copies plain
 * characters and rebuilds each numeric conversion as a narrow spec, which snprintf prints into a
 * fixed buffer and Widen brings back to 16 bits. Strings and characters go straight to the output,
 * so their wide text is kept. A null format gives an empty string.
 */
#include "util/HxFormatLog.h"

#include <cstdio>
#include <string>

namespace {
std::u16string Widen(const char* s) {
  std::u16string out;
  // The step through unsigned char keeps bytes above 127 from being sign-extended: 0xE9 becomes
  // U+00E9, not 0xFFE9.
  for (; *s; ++s) out += static_cast<char16_t>(static_cast<unsigned char>(*s));
  return out;
}
}  // namespace

std::u16string HxLogFormatV(const char16_t* f, va_list args) {
  std::u16string out;
  if (!f) return out;
  while (*f) {
    if (*f != u'%') {
      out += *f++;
      continue;
    }
    ++f;
    if (*f == u'%') {
      out += *f++;
      continue;
    }
    std::string spec = "%";
    while (*f && std::u16string_view(u"-+ #0").find(*f) != std::u16string_view::npos) spec += static_cast<char>(*f++);
    // A star is replaced by the digits of its argument, so %*d with 6 becomes %6d and snprintf
    // needs no extra argument.
    auto number = [&](void) {
      if (*f == u'*') {
        spec += std::to_string(va_arg(args, int));
        ++f;
      }
      while (*f >= u'0' && *f <= u'9') spec += static_cast<char>(*f++);
    };
    number();
    if (*f == u'.') {
      spec += '.';
      ++f;
      number();
    }
    // Size letters stay out of spec; the integer cases add their own ll when size is 3.
    int size = 0;  // 1 = h, 2 = l, 3 = 64-bit
    for (;;) {
      if (*f == u'h') { size = 1; ++f; }
      else if (*f == u'l' && f[1] == u'l') { size = 3; f += 2; }
      else if (*f == u'l') { size = 2; ++f; }
      else if (*f == u'I' && f[1] == u'6' && f[2] == u'4') { size = 3; f += 3; }
      else if (*f == u'z') { size = 3; ++f; }
      else break;
    }
    // A format that ends inside a conversion gives 0 here without stepping past its terminator.
    char16_t conv = *f ? *f++ : u'\0';
    char buf[512];
    switch (conv) {
      case u's':
      case u'S': {
        std::u16string text;
        if (size == 1) {
          const char* s = va_arg(args, const char*);
          text = Widen(s ? s : "(null)");
        } else {
          const char16_t* s = va_arg(args, const char16_t*);
          text = s ? s : u"(null)";
        }
        // Width and precision apply to the wide text.
        std::snprintf(buf, sizeof buf, (spec + "s").c_str(), "");
        // An empty string printed with the spec is pure padding, so its length is the field width:
        // %8.3s gives 8.
        size_t width = std::string(buf).size();
        size_t dot = spec.find('.');
        // The leading 0 lets a bare point mean precision 0, while .3 still gives 3.
        if (dot != std::string::npos) text = text.substr(0, std::stoul("0" + spec.substr(dot + 1)));
        if (text.size() < width) {
          if (spec.find('-') != std::string::npos) text.append(width - text.size(), u' ');
          else text.insert(0, width - text.size(), u' ');
        }
        out += text;
        continue;
      }
      case u'c': {
        out += static_cast<char16_t>(va_arg(args, int));
        continue;
      }
      case u'd':
      case u'i':
        if (size == 3) std::snprintf(buf, sizeof buf, (spec + "lld").c_str(), va_arg(args, long long));
        else std::snprintf(buf, sizeof buf, (spec + "d").c_str(), va_arg(args, int));
        break;
      case u'u':
      case u'x':
      case u'X':
      case u'o':
        if (size == 3) std::snprintf(buf, sizeof buf, (spec + "ll" + static_cast<char>(conv)).c_str(), va_arg(args, unsigned long long));
        else std::snprintf(buf, sizeof buf, (spec + static_cast<char>(conv)).c_str(), va_arg(args, unsigned));
        break;
      case u'f':
      case u'g':
      case u'e':
      case u'G':
      case u'E':
        std::snprintf(buf, sizeof buf, (spec + static_cast<char>(conv)).c_str(), va_arg(args, double));
        break;
      case u'p':
        std::snprintf(buf, sizeof buf, "%p", va_arg(args, void*));
        break;
      default:
        // The append after the switch reads buf, so it must hold a string even when nothing was
        // printed.
        buf[0] = '\0';
        break;
    }
    out += Widen(buf);
  }
  return out;
}

std::u16string HxLogFormat(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string s = HxLogFormatV(format, args);
  va_end(args);
  return s;
}
