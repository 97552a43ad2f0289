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
