// Text pieces of the backup script that need no server: line splitting, the line writer with its
// three target encodings, value texts of row lines, statement heads and sizing, progress percents.
#pragma once

#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "db/MySQL.h"

namespace dump {

// Splits a text into lines: each CR LF pair, each lone CR and each lone LF ends a line. A break at
// the very end adds no empty line; an empty text gives no line.
//   SplitLines("a\nb\r\n") == {"a", "b"}      SplitLines("a\n\n") == {"a", ""}
std::vector<std::string_view> SplitLines(std::string_view text);

// Where a byte of a SQL text stands, as the server and its client read the text.
enum class TSqlPlace {
    spCode,          // outside quotes and comments (an executable "/*!" comment counts as code)
    spQuoted,        // inside '...', "..." or `...`, the quote characters included
    spLineComment,   // from "-- " or "#" up to the line break
    spBlockComment,  // "/* ... */" (not "/*!" or "/*M!"), its markers included
};

// Reads a SQL text the way the server does and tells where each byte stands: visit(index, place)
// is called for every byte in order. With `backslashEscapes` a backslash inside '...' and "..."
// escapes the next byte (the server's default; off for the NO_BACKSLASH_ESCAPES mode). Returns the
// place at the end of the text: spLineComment when the text ends inside a "-- " or "#" comment.
template <class Visit>
TSqlPlace ScanSql(std::string_view text, bool backslashEscapes, Visit&& visit) {
    TSqlPlace place = TSqlPlace::spCode;
    char quote = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        switch (place) {
            case TSqlPlace::spCode:
                if (c == '\'' || c == '"' || c == '`') {
                    place = TSqlPlace::spQuoted;
                    quote = c;
                } else if (c == '#' ||
                           (c == '-' && i + 1 < n && text[i + 1] == '-' &&
                            (i + 2 >= n || static_cast<unsigned char>(text[i + 2]) <= ' '))) {
                    place = TSqlPlace::spLineComment;
                } else if (c == '/' && i + 1 < n && text[i + 1] == '*' &&
                           !(i + 2 < n && (text[i + 2] == '!' || (text[i + 2] == 'M' && i + 3 < n && text[i + 3] == '!')))) {
                    visit(i, TSqlPlace::spBlockComment);
                    ++i;
                    place = TSqlPlace::spBlockComment;
                    visit(i, place);
                    continue;
                }
                visit(i, place);
                break;
            case TSqlPlace::spQuoted:
                visit(i, place);
                if (c == '\\' && quote != '`' && backslashEscapes) {
                    if (i + 1 < n) visit(++i, place);
                } else if (c == quote) {
                    place = TSqlPlace::spCode;  // a doubled quote opens again at the next byte
                }
                break;
            case TSqlPlace::spLineComment:
                visit(i, place);
                if (c == '\n' || c == '\r') place = TSqlPlace::spCode;
                break;
            case TSqlPlace::spBlockComment:
                visit(i, place);
                if (c == '*' && i + 1 < n && text[i + 1] == '/') {
                    visit(++i, place);
                    place = TSqlPlace::spCode;
                }
                break;
        }
    }
    return place;
}

// A server text (create statement, routine body, grant) split into script lines: each CR LF pair,
// lone CR and lone LF outside quotes ends a line, as SplitLines does; a line break inside quotes
// stays in its line as the server sent it. `endsInLineComment` tells that the last line holds a
// "-- " or "#" comment, so a terminator appended to it would be part of the comment.
struct TSqlLines {
    std::vector<std::string_view> lines;
    bool endsInLineComment = false;
};
TSqlLines SplitSqlLines(std::string_view text, bool backslashEscapes);

// True when `token` occurs in the text outside quotes and comments (executable comments count as
// code), that is where the client would take it for a statement delimiter.
bool OccursInCode(std::string_view text, std::string_view token, bool backslashEscapes);

// A text for a "-- " comment line: every control character (below 0x20 and 0x7F) becomes a visible
// escape ("\n", "\r", "\t", or "\x" and two hexadecimal digits), so the text can never end its line.
//   CommentText("a\nb") == "a\\nb"
std::string CommentText(std::string_view text);

// A statement in a version-conditional comment, "/*!" + version + " " + statement + " */", or the
// bare statement when its text holds "*/" (a name may; it would close the comment early).
//   VersionComment("40000", "ALTER TABLE t DISABLE KEYS") == "/*!40000 ALTER TABLE t DISABLE KEYS */"
std::string VersionComment(std::string_view version, std::string_view statement);

// True when an SQL mode text (comma-separated) holds `mode`.
bool SqlModeHas(std::string_view sqlMode, std::string_view mode);

// Replaces each "%s" of the template by the next argument (missing arguments give "").
std::string FormatTemplate(std::string_view templ, std::initializer_list<std::string_view> args);

// How the script's bytes are written.
enum class TDumpEncoding {
    deAnsi,     // no conversion: the bytes of the connection's character set, no byte order mark
    deUtf8,     // UTF-8, byte order mark EF BB BF
    deUtf16LE,  // UTF-16 little-endian, byte order mark FF FE; lines are UTF-8 before conversion
};

// Writes lines, each ending with CR LF, either into a stream in one of the encodings or into a
// list of 16-bit lines (decoded from UTF-8 in Unicode mode, otherwise byte by byte). Output to a
// stream is buffered; Flush() hands the buffer to the stream and raises platform::EFileError when
// the stream fails.
class TDumpLineWriter {
public:
    void SetStream(std::ostream* stream) { stream_ = stream; }
    void SetLines(std::vector<std::u16string>* lines) { lines_ = lines; }
    void SetEncoding(TDumpEncoding encoding) { encoding_ = encoding; }
    void SetUnicodeSource(bool unicode) { unicodeSource_ = unicode; }
    TDumpEncoding Encoding() const { return encoding_; }
    bool HasStream() const { return stream_ != nullptr; }

    void WriteByteOrderMark();
    void WriteLine(std::string_view bytes);
    void Flush();
    // Number of bytes handed to the stream or waiting in the buffer since SetStream.
    std::uint64_t BytesWritten() const { return written_ + buffer_.size(); }

private:
    std::ostream* stream_ = nullptr;
    std::vector<std::u16string>* lines_ = nullptr;
    TDumpEncoding encoding_ = TDumpEncoding::deAnsi;
    bool unicodeSource_ = false;
    std::string buffer_;
    std::uint64_t written_ = 0;
};

// Chooses the encoding of a stream target: Unicode mode -> UTF-16LE; character set "utf8"
// (compared in lower case) -> UTF-8; anything else -> no conversion.
TDumpEncoding ChooseEncoding(bool useUnicode, std::string_view charset);

// "0x" and the bytes in upper-case hexadecimal.
void AppendHex(std::string& out, std::string_view bytes);

// True for the column types whose server text is written bare (numbers and years).
bool IsBareNumberType(int typeCode);
// True for the date and time types, written in single quotes without escaping.
bool IsDateTimeType(int typeCode);
// True for a binary string or binary large object, which HexBlob writes as a hexadecimal literal.
bool IsHexBlobColumn(const db::TFieldInfo& field);

// Appends one value's text. `quote` escapes and quotes bytes (the connection's QuoteString).
//   NULL -> NULL; HexBlob binary -> 0x.. ('' when empty); numbers bare; dates quoted as sent;
//   everything else escaped and quoted.
template <class QuoteFn>
void AppendFieldValue(std::string& out, const db::TFieldInfo& field, bool isNull, std::string_view value,
                      bool hexBlob, QuoteFn&& quote) {
    if (isNull) {
        out += "NULL";
    } else if (hexBlob && IsHexBlobColumn(field)) {
        if (value.empty())
            out += "''";
        else
            AppendHex(out, value);
    } else if (IsBareNumberType(field.typeCode)) {
        out += value;
    } else if (IsDateTimeType(field.typeCode)) {
        out += '\'';
        out += value;
        out += '\'';
    } else {
        out += quote(value);
    }
}

enum TMySQLInsertType : int { itInsert, itInsertIgnore, itReplaceInto };

// "INSERT INTO ", "INSERT DELAYED IGNORE INTO ", "REPLACE INTO " ... by type and DELAYED.
// Any other type is a programming error (platform::EAssertionFailed).
std::string_view InsertHead(TMySQLInsertType type, bool delayed);

// Running length of an extended INSERT statement (16384 rule).
class TStatementSizer {
public:
    static constexpr std::int64_t kLimit = 16384;
    // Starts a statement with the given head length (characters).
    void Start(std::size_t headLength) { length_ = static_cast<std::int64_t>(headLength) + 2; }
    // Adds a row text of `rowLength` bytes; true when the statement ends with this row.
    bool AddRow(std::size_t rowLength) {
        const auto len = static_cast<std::int64_t>(rowLength);
        length_ += len + 2;
        return length_ > kLimit - 2 * len;
    }

private:
    std::int64_t length_ = 0;
};

// Percent after row `recNo` (1-based) of `count`: trunc(recNo / count * 100), at most 99.
int RowPercent(std::uint64_t recNo, std::uint64_t count);

// "dd.MM.yyyy hh:nn:ss" of a local time; the time is left out at exactly midnight.
std::string ScriptDateText(const std::tm& local);

}  // namespace dump
