/*
 * Turns server text and values into the bytes of a backup script. The splitting and search
 * functions read a text through ScanSql, except SplitLines, which knows nothing of quotes, and
 * they return views, so the source text must outlive the result. Finished lines go to
 * TDumpLineWriter, which converts them to the chosen encoding and gathers them in one buffer, or
 * appends them to a list when no stream is set. The stream and encoding have to be set before the
 * byte order mark, and the mark before the first line; a last Flush hands over what is still
 * buffered.
 */
#include "dump/DumpText.h"

#include <cstdio>

#include "platform/Errors.h"
#include "platform/Text.h"

namespace dump {

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(text.substr(start, i - start));
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    // After a closing break start equals the size, so "a\n" yields one line and no empty second
    // one.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

TSqlLines SplitSqlLines(std::string_view text, bool backslashEscapes) {
    TSqlLines result;
    std::size_t start = 0;
    std::size_t skip = std::string_view::npos;  // the LF of a CR LF pair already taken as the break
    bool comment = false;  // the line being read holds a "-- " or "#" comment
    // Breaks inside block comments split lines too; just those in quotes are kept, because
    // splitting there would alter a string or name. For "a\r\nb" the CR at 1 ends the line, skip
    // becomes 2 and start 3, so the LF is not taken for a second, empty line.
    ScanSql(text, backslashEscapes, [&](std::size_t i, TSqlPlace place) {
        const char c = text[i];
        if (i == skip) return;
        if ((c != '\r' && c != '\n') || place == TSqlPlace::spQuoted) {
            comment = comment || place == TSqlPlace::spLineComment;
            return;
        }
        result.lines.push_back(text.substr(start, i - start));
        // Stored at each break as well as at the end: for "x -- c\n" nothing follows the break,
        // yet the last line still holds a comment and a delimiter appended to it would be lost.
        result.endsInLineComment = comment;
        comment = false;
        start = i + 1;
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            skip = i + 1;
            start = i + 2;
        }
    });
    if (start < text.size()) {
        result.lines.push_back(text.substr(start));
        result.endsInLineComment = comment;
    }
    return result;
}

bool OccursInCode(std::string_view text, std::string_view token, bool backslashEscapes) {
    // An empty token would otherwise match at the first code byte.
    if (token.empty()) return false;
    bool found = false;
    ScanSql(text, backslashEscapes, [&](std::size_t i, TSqlPlace place) {
        // Only the token's first byte is checked for its place. The scan cannot stop early, so
        // found keeps later bytes from being compared.
        if (!found && place == TSqlPlace::spCode && text.compare(i, token.size(), token) == 0) found = true;
    });
    return found;
}

std::string CommentText(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        // Bytes from 0x80 up pass unchanged, which leaves multi-byte characters whole. The byte
        // 0x1F becomes "\x1F".
        if (b >= 0x20 && b != 0x7F) {
            out += ch;
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\r') {
            out += "\\r";
        } else if (ch == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            out += kDigits[b >> 4];
            out += kDigits[b & 0x0F];
        }
    }
    return out;
}

std::string VersionComment(std::string_view version, std::string_view statement) {
    if (statement.find("*/") != std::string_view::npos) return std::string(statement);
    std::string out = "/*!";
    out += version;
    out += ' ';
    out += statement;
    out += " */";
    return out;
}

bool SqlModeHas(std::string_view sqlMode, std::string_view mode) {
    std::size_t start = 0;
    // The bound includes the size so that the last entry, which has no comma after it, is
    // compared. Entries are matched whole and without trimming: "ANSI" is not found in
    // "ANSI_QUOTES".
    while (start <= sqlMode.size()) {
        std::size_t end = sqlMode.find(',', start);
        if (end == std::string_view::npos) end = sqlMode.size();
        if (platform::SameTextAscii(sqlMode.substr(start, end - start), mode)) return true;
        start = end + 1;
    }
    return false;
}

// Arguments are copied without being scanned again, so a "%s" inside a table name stays as it is.
// A "%" before any other character is plain text, and surplus arguments are ignored.
std::string FormatTemplate(std::string_view templ, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(templ.size() + 32);
    auto arg = args.begin();
    for (std::size_t i = 0; i < templ.size(); ++i) {
        if (templ[i] == '%' && i + 1 < templ.size() && templ[i + 1] == 's') {
            if (arg != args.end()) out += *arg++;
            ++i;
        } else {
            out += templ[i];
        }
    }
    return out;
}

namespace {
constexpr std::size_t kFlushSize = 1 << 16;
}

void TDumpLineWriter::WriteByteOrderMark() {
    // List output holds decoded lines, so it gets no mark.
    if (!stream_) return;
    switch (encoding_) {
        case TDumpEncoding::deUtf8: buffer_ += "\xEF\xBB\xBF"; break;
        case TDumpEncoding::deUtf16LE: buffer_ += "\xFF\xFE"; break;
        case TDumpEncoding::deAnsi: break;
    }
}

void TDumpLineWriter::WriteLine(std::string_view bytes) {
    if (!stream_) {
        if (lines_)
            lines_->push_back(unicodeSource_ ? platform::Utf8ToUtf16(bytes) : platform::Latin1ToUtf16(bytes));
        return;
    }
    if (encoding_ == TDumpEncoding::deUtf16LE) {
        const std::u16string units = platform::Utf8ToUtf16(bytes);
        buffer_.reserve(buffer_.size() + units.size() * 2 + 4);
        for (char16_t u : units) {
            buffer_ += static_cast<char>(u & 0xFF);
            buffer_ += static_cast<char>(u >> 8);
        }
        // The explicit length is needed because the literal contains zero bytes; without it the
        // append would stop after the CR.
        buffer_.append("\r\0\n\0", 4);
    } else {
        buffer_ += bytes;
        buffer_ += "\r\n";
    }
    // Tested after the whole line is in, so the buffer can exceed the limit by part of a line, and
    // a long row reaches the stream in one write.
    if (buffer_.size() >= kFlushSize) Flush();
}

void TDumpLineWriter::Flush() {
    if (!stream_ || buffer_.empty()) return;
    stream_->write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    written_ += buffer_.size();
    // Cleared before the stream is tested, so the Flush that ProcessBackup runs while cleaning up
    // after an error does not send or raise the same failure again.
    buffer_.clear();
    if (!*stream_) throw platform::EFileError("Cannot write to the dump stream");
}

TDumpEncoding ChooseEncoding(bool useUnicode, std::string_view charset) {
    if (useUnicode) return TDumpEncoding::deUtf16LE;
    // "utf8mb4" does not match, so its bytes are written unconverted and without a mark.
    return platform::SameTextAscii(charset, "utf8") ? TDumpEncoding::deUtf8 : TDumpEncoding::deAnsi;
}

// Empty input gives a bare "0x", which is no valid literal; AppendFieldValue therefore writes ''
// for an empty value. The bytes "A\n" give 0x410A.
void AppendHex(std::string& out, std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out.reserve(out.size() + 2 + bytes.size() * 2);
    out += "0x";
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
}

// A type left out here and in IsDateTimeType is escaped and quoted by AppendFieldValue.
bool IsBareNumberType(int typeCode) {
    switch (typeCode) {
        case db::ftDecimal: case db::ftTiny: case db::ftShort: case db::ftLong: case db::ftFloat:
        case db::ftDouble: case db::ftLongLong: case db::ftInt24: case db::ftYear: case db::ftNewDecimal:
            return true;
        default:
            return false;
    }
}

bool IsDateTimeType(int typeCode) {
    switch (typeCode) {
        case db::ftTimestamp: case db::ftDate: case db::ftTime: case db::ftDateTime: case db::ftNewDate:
            return true;
        default:
            return false;
    }
}

bool IsHexBlobColumn(const db::TFieldInfo& field) {
    switch (field.typeCode) {
        case db::ftVarChar: case db::ftVarString: case db::ftString:
        case db::ftTinyBlob: case db::ftMediumBlob: case db::ftLongBlob: case db::ftBlob:
            // Text and binary columns share these type codes; the field's binary flag alone
            // separates them.
            return field.binary;
        case db::ftGeometry:
            return true;
        default:
            return false;
    }
}

std::string_view InsertHead(TMySQLInsertType type, bool delayed) {
    switch (type) {
        case itInsert: return delayed ? "INSERT DELAYED INTO " : "INSERT INTO ";
        case itInsertIgnore: return delayed ? "INSERT DELAYED IGNORE INTO " : "INSERT IGNORE INTO ";
        case itReplaceInto: return delayed ? "REPLACE DELAYED INTO " : "REPLACE INTO ";
    }
    // Reachable because SetProp casts a plain integer to the enum without a range check.
    throw platform::EAssertionFailed("Unknown insert type " + std::to_string(static_cast<int>(type)));
}

// A count of zero gives 99 instead of dividing by zero. Row 1 of 3 gives 33 and row 199 of 200
// gives 99; WriteTableData reports 100 itself once the block is finished.
int RowPercent(std::uint64_t recNo, std::uint64_t count) {
    if (count == 0) return 99;
    const double p = static_cast<double>(recNo) / static_cast<double>(count) * 100.0;
    if (p >= 99.0) return 99;
    return static_cast<int>(p);
}

std::string ScriptDateText(const std::tm& t) {
    char buf[64];
    // std::tm counts months from 0 and years from 1900, so tm_mon 0 with tm_year 126 prints as
    // 01.2026.
    if (t.tm_hour == 0 && t.tm_min == 0 && t.tm_sec == 0)
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    else
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1,
                      t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

}  // namespace dump
