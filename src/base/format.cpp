#include "base/format.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

namespace cf {
namespace {

struct Out {
  char* buffer;
  size_t size;
  size_t length = 0;
  void Put(char c) {
    if (length + 1 < size) buffer[length] = c;
    ++length;
  }
  void Put(const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) Put(text[i]);
  }
  void Repeat(char c, int n) {
    for (; n > 0; --n) Put(c);
  }
};

struct Spec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  int precision = -1;
};

// A field: sign or prefix, then zeros, then the body, padded to the width.
void Emit(Out& out, const Spec& spec, const char* prefix, int zeros, const char* body, size_t n) {
  const size_t prefixLength = std::strlen(prefix);
  const int used = static_cast<int>(prefixLength + n) + zeros;
  int pad = spec.width > used ? spec.width - used : 0;
  if (!spec.left && spec.zero) zeros += pad, pad = 0;
  if (!spec.left) out.Repeat(' ', pad);
  out.Put(prefix, prefixLength);
  out.Repeat('0', zeros);
  out.Put(body, n);
  if (spec.left) out.Repeat(' ', pad);
}

void Integer(Out& out, Spec spec, uint64_t value, bool negative, char conversion) {
  const unsigned base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
  const char* digits = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  char text[24];
  int n = 0;
  for (uint64_t v = value; v; v /= base) text[sizeof text - 1 - n++] = digits[v % base];
  const char* body = text + sizeof text - n;
  int zeros = 0;
  if (spec.precision >= 0) {
    spec.zero = false;
    zeros = spec.precision > n ? spec.precision - n : 0;
  } else if (n == 0) {
    zeros = 1;
  }
  const char* prefix = "";
  if (conversion == 'd' || conversion == 'i') {
    prefix = negative ? "-" : spec.plus ? "+" : spec.space ? " " : "";
  } else if (spec.alt && value != 0 && base == 16) {
    prefix = conversion == 'X' ? "0X" : "0x";
  } else if (spec.alt && base == 8 && zeros == 0) {
    zeros = 1;
  }
  Emit(out, spec, prefix, zeros, body, static_cast<size_t>(n));
}

// --- floating point -----------------------------------------------------------

constexpr int kMaxDigits = 19;  // what a 64-bit integer holds

long double Pow10(int k) {
  long double result = 1, square = 10;
  for (; k > 0; k >>= 1, square *= square)
    if (k & 1) result *= square;
  return result;
}

// v × 10^k with one division for negative k.
long double Scale(long double v, int k) { return k >= 0 ? v * Pow10(k) : v / Pow10(-k); }

// Rounds to the nearest integer, ties to even (x below 2^64).
uint64_t RoundEven(long double x) {
  uint64_t i = static_cast<uint64_t>(x);
  const long double fraction = x - static_cast<long double>(i);
  if (fraction > 0.5L || (fraction == 0.5L && (i & 1))) ++i;
  return i;
}

// The decimal exponent of v > 0: 10^e <= v < 10^(e+1).
int Exponent(long double v) {
  int e = 0;
  if (v >= 1) {
    while (Scale(v, -(e + 1)) >= 1) ++e;
  } else {
    while (Scale(v, -e) < 1) --e;
  }
  return e;
}

// v > 0 rounded to `count` (1..19) significant digits: the digits (with
// leading zeros cut) and the exponent of the first.
struct Digits {
  char text[kMaxDigits + 1];
  int count = 0;
  int exponent = 0;
};

Digits Significant(long double v, int count, int exponent) {
  Digits d;
  uint64_t n = RoundEven(Scale(v, count - 1 - exponent));
  uint64_t limit = 1;
  for (int i = 0; i < count; ++i) limit *= 10;
  if (n >= limit) {  // 9.99 rounded up to 10.0
    ++exponent;
    n = RoundEven(Scale(v, count - 1 - exponent));
    if (n >= limit) n = limit / 10;
  } else if (n < limit / 10 && v != 0) {  // the exponent was one too high
    --exponent;
    n = RoundEven(Scale(v, count - 1 - exponent));
    if (n >= limit) n = limit - 1;
  }
  d.count = count;
  d.exponent = exponent;
  for (int i = count - 1; i >= 0; --i, n /= 10) d.text[i] = static_cast<char>('0' + n % 10);
  d.text[count] = 0;
  return d;
}

// The digit of weight 10^w, '0' beyond the known ones.
char DigitAt(const Digits& d, int w) {
  const int i = d.exponent - w;
  return i >= 0 && i < d.count ? d.text[i] : '0';
}

// "ddd.ddd" of v >= 0 with `precision` decimals.
std::string Fixed(long double v, int precision, bool point) {
  Digits d;  // 0: no digits
  if (v != 0) {
    const int e = Exponent(v);
    const int wanted = e + 1 + precision;
    if (wanted <= 0) {
      // Below half a unit of the last decimal it is 0, else one unit.
      const uint64_t u = RoundEven(Scale(v, precision));
      d.count = u ? 1 : 0;
      d.text[0] = '1';
      d.exponent = -precision;
    } else {
      d = Significant(v, wanted < kMaxDigits ? wanted : kMaxDigits, e);
    }
  }
  std::string body;
  const int top = d.count && d.exponent > 0 ? d.exponent : 0;
  for (int w = top; w >= 0; --w) body += DigitAt(d, w);
  if (precision > 0 || point) body += '.';
  for (int w = -1; w >= -precision; --w) body += DigitAt(d, w);
  return body;
}

// "d.ddde+xx" of v >= 0 with `precision` decimals.
std::string Scientific(long double v, int precision, bool point, bool upper) {
  Digits d;  // 0: no digits
  if (v != 0) {
    const int count = precision + 1 < kMaxDigits ? precision + 1 : kMaxDigits;
    d = Significant(v, count, Exponent(v));
  }
  std::string body(1, DigitAt(d, d.exponent));
  if (precision > 0 || point) body += '.';
  for (int i = 1; i <= precision; ++i) body += DigitAt(d, d.exponent - i);
  body += upper ? 'E' : 'e';
  int e = d.exponent;
  body += e < 0 ? '-' : '+';
  if (e < 0) e = -e;
  if (e < 10) body += '0';
  body += std::to_string(e);
  return body;
}

void Floating(Out& out, Spec spec, long double v, char conversion) {
  const bool upper = conversion >= 'A' && conversion <= 'Z';
  const bool negative = __builtin_signbit(v);
  if (negative) v = -v;
  const char* prefix = negative ? "-" : spec.plus ? "+" : spec.space ? " " : "";
  if (v != v || v - v != 0) {  // NaN, infinity
    spec.zero = false;
    Emit(out, spec, prefix, 0, v != v ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf"), 3);
    return;
  }
  std::string body;
  const int precision = spec.precision < 0 ? 6 : spec.precision;
  const char lower = static_cast<char>(upper ? conversion - 'A' + 'a' : conversion);
  if (lower == 'f') {
    body = Fixed(v, precision, spec.alt);
  } else if (lower == 'e') {
    body = Scientific(v, precision, spec.alt, upper);
  } else {  // g
    const int p = precision == 0 ? 1 : precision;
    int e = 0;
    if (v != 0) e = Significant(v, p < kMaxDigits ? p : kMaxDigits, Exponent(v)).exponent;
    if (e >= -4 && e < p)
      body = Fixed(v, p - 1 - e, spec.alt);
    else
      body = Scientific(v, p - 1, spec.alt, upper);
    if (!spec.alt) {
      // Trailing zeros of the fraction go, and a point left bare.
      const size_t end = std::min(body.find_first_of("eE"), body.size());
      if (body.find('.') < end) {
        size_t cut = end;
        while (body[cut - 1] == '0') --cut;
        if (body[cut - 1] == '.') --cut;
        body.erase(cut, end - cut);
      }
    }
  }
  Emit(out, spec, prefix, 0, body.data(), body.size());
}

}  // namespace

int VFormat(char* buffer, size_t size, const char* format, va_list args) {
  Out out{buffer, size};
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      out.Put(*p);
      continue;
    }
    const char* start = p++;
    Spec spec;
    for (;; ++p) {
      if (*p == '-')
        spec.left = true;
      else if (*p == '+')
        spec.plus = true;
      else if (*p == ' ')
        spec.space = true;
      else if (*p == '#')
        spec.alt = true;
      else if (*p == '0')
        spec.zero = true;
      else
        break;
    }
    if (*p == '*') {
      spec.width = va_arg(args, int);
      if (spec.width < 0) spec.left = true, spec.width = -spec.width;
      ++p;
    } else {
      for (; *p >= '0' && *p <= '9'; ++p)
        if (spec.width < 100000) spec.width = spec.width * 10 + (*p - '0');
    }
    if (*p == '.') {
      ++p;
      spec.precision = 0;
      if (*p == '*') {
        spec.precision = va_arg(args, int);
        ++p;
      } else {
        for (; *p >= '0' && *p <= '9'; ++p)
          if (spec.precision < 100000) spec.precision = spec.precision * 10 + (*p - '0');
      }
    }
    if (spec.left) spec.zero = false;
    // Sizes: 'H' char, 'h' short, 'l' long, 'q' 64 bits, 'L' long double,
    // 'z' size_t (also ptrdiff_t).
    char length = 0;
    if (p[0] == 'h' && p[1] == 'h')
      length = 'H', p += 2;
    else if (p[0] == 'l' && p[1] == 'l')
      length = 'q', p += 2;
    else if (p[0] == 'I' && p[1] == '6' && p[2] == '4')
      length = 'q', p += 3;
    else if (p[0] == 'I' && p[1] == '3' && p[2] == '2')
      length = 0, p += 3;
    else if (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'q')
      length = *p++;
    else if (*p == 'j')
      length = 'q', ++p;
    else if (*p == 'z' || *p == 't')
      length = 'z', ++p;
    const char conversion = *p;
    switch (conversion) {
      case 'd':
      case 'i': {
        int64_t v;
        if (length == 'q')
          v = va_arg(args, long long);
        else if (length == 'l')
          v = va_arg(args, long);
        else if (length == 'z')
          v = static_cast<int64_t>(va_arg(args, ptrdiff_t));
        else
          v = va_arg(args, int);
        if (length == 'h') v = static_cast<short>(v);
        if (length == 'H') v = static_cast<signed char>(v);
        const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        Integer(out, spec, magnitude, v < 0, conversion);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        uint64_t v;
        if (length == 'q')
          v = va_arg(args, unsigned long long);
        else if (length == 'l')
          v = va_arg(args, unsigned long);
        else if (length == 'z')
          v = va_arg(args, size_t);
        else
          v = va_arg(args, unsigned);
        if (length == 'h') v = static_cast<unsigned short>(v);
        if (length == 'H') v = static_cast<unsigned char>(v);
        Integer(out, spec, v, false, conversion);
        break;
      }
      case 'c': {
        char c = '?';
        if (length == 'l') {
          const auto w = static_cast<wint_t>(va_arg(args, int));
          if (w < 128) c = static_cast<char>(w);
        } else {
          c = static_cast<char>(va_arg(args, int));
        }
        spec.zero = false;
        Emit(out, spec, "", 0, &c, 1);
        break;
      }
      case 's': {
        spec.zero = false;
        if (length == 'l') {
          const wchar_t* w = va_arg(args, const wchar_t*);
          if (!w) w = L"(null)";
          char narrow[256];
          size_t n = 0;
          for (; w[n] && n < sizeof narrow &&
                 (spec.precision < 0 || n < static_cast<size_t>(spec.precision));
               ++n)
            narrow[n] = static_cast<unsigned>(w[n]) < 128 ? static_cast<char>(w[n]) : '?';
          Emit(out, spec, "", 0, narrow, n);
        } else {
          const char* s = va_arg(args, const char*);
          if (!s) s = "(null)";
          size_t n = 0;
          while (s[n] && (spec.precision < 0 || n < static_cast<size_t>(spec.precision))) ++n;
          Emit(out, spec, "", 0, s, n);
        }
        break;
      }
      case 'p': {
        spec.precision = static_cast<int>(sizeof(void*) * 2);
        Integer(out, spec, reinterpret_cast<uintptr_t>(va_arg(args, void*)), false, 'X');
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G': {
        const long double v = length == 'L' ? va_arg(args, long double) : va_arg(args, double);
        Floating(out, spec, v, conversion);
        break;
      }
      case 'n':
        // Writing through a pointer taken from the arguments: never done.
        (void)va_arg(args, void*);
        break;
      case '%':
        out.Put('%');
        break;
      default:
        // Not a conversion: the text stays as written.
        out.Put(start, static_cast<size_t>(p - start) + (conversion ? 1 : 0));
        if (!conversion) --p;
        break;
    }
  }
  if (size) buffer[out.length < size ? out.length : size - 1] = 0;
  return out.length > INT_MAX ? INT_MAX : static_cast<int>(out.length);
}

int Format(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = VFormat(buffer, size, format, args);
  va_end(args);
  return n;
}

}  // namespace cf
