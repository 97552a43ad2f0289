// Conversions between the text types of the code base.
//
//   16-bit text   std::u16string (UTF-16 code units)
//   8-bit text    std::string of bytes
//
// Three 8-bit encodings occur:
//   UTF-8         server texts in Unicode mode, files and console lines on Linux
//   Latin-1       the byte-transparent single-byte decoding used for scripts without a byte order
//                 mark: each byte becomes the code unit of the same value and back
//   Windows-1254  the Turkish ANSI code page, for the utility library's single-byte algorithms
#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-8 -> UTF-16. A byte sequence that is not valid UTF-8 gives U+FFFD for each bad byte.
std::u16string Utf8ToUtf16(std::string_view utf8);
// The same decoding into `out`, which has room for utf8.size() code units (never more are
// written); returns the number of code units written. Runs of ASCII bytes are widened in bulk.
std::size_t Utf8ToUtf16(std::string_view utf8, char16_t* out);
// Length (1 to 4) of the valid UTF-8 sequence that begins at utf8[i], 0 when the byte there does
// not begin one (a stray continuation byte, an overlong form, a surrogate, a code point above
// U+10FFFF, or a sequence cut by the end of the text).
//   Utf8SequenceLength("\xC3\xA7", 0) == 2;   Utf8SequenceLength("\xC3", 0) == 0
std::size_t Utf8SequenceLength(std::string_view utf8, std::size_t i);
// UTF-16 -> UTF-8. A lone surrogate is written as U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Byte-transparent single-byte decoding: byte b -> code unit b.
std::u16string Latin1ToUtf16(std::string_view bytes);
// Code unit u (<= 0xFF) -> byte u. Returns false (and leaves `out` partly filled) when a code unit
// above 0xFF occurs.
bool Utf16ToLatin1(std::u16string_view text, std::string& out);

// Windows-1254 <-> UTF-16. Bytes without a character (0x81, 0x8D, 0x8E, 0x8F, 0x90, 0x9D, 0x9E)
// map to the code unit of the same value and back; a character outside the code page becomes '?'.
std::u16string Cp1254ToUtf16(std::string_view bytes);
// ISO-8859-9 (Latin-5): Latin-1 with six Turkish letters in place of Icelandic ones.
std::u16string Iso88599ToUtf16(std::string_view bytes);
std::string Utf16ToCp1254(std::u16string_view text);

// ---- ASCII case -------------------------------------------------------------------------------
// Only the 26 ASCII letters change; every other character or byte (Turkish letters, UTF-8
// sequences) stays as it is, whatever the locale.
//   AsciiUpper("lumora_\xC4\xB0") == "LUMORA_\xC4\xB0";  AsciiLower(u"İSTANBUL") == u"İstanbul"
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }
constexpr char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }
std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);
std::u16string AsciiUpper(std::u16string_view text);
std::u16string AsciiLower(std::u16string_view text);

// Equal when the texts differ at most in the case of ASCII letters (other characters compare as
// they are).
bool SameTextAscii(std::string_view a, std::string_view b);
bool SameTextAscii(std::u16string_view a, std::u16string_view b);

// ---- trimming -----------------------------------------------------------------------------------
// The text without blanks at both ends; a blank is every character up to ' ' (the space, tabs,
// line ends and the other control characters). The result views `text`.
//   TrimBlanks("\t a b \r\n") == "a b";  TrimBlanks(std::string_view("\0PC", 3)) == "PC"
std::string_view TrimBlanks(std::string_view text);
std::u16string_view TrimBlanks(std::u16string_view text);
// The text without the characters of `set` at both ends.
//   TrimChars(" \ta=b\x01 ", " \t") == "a=b\x01"
std::string_view TrimChars(std::string_view text, std::string_view set);

}  // namespace platform
