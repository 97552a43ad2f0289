// sqlsplit FILE
//
// Reads FILE through the splitter's stream path (byte order marks: FF FE UTF-16LE, EF BB BF UTF-8,
// none: each byte one character) and prints one JSON object per statement handed on, in order, each
// on its own line:
//
//   {"sql": TEXT, "omit": BOOL, "type": N, "startPos": N, "endPos": N, "startLine": N, "endLine": N}
//
// TEXT is the statement as it would be sent (a script without a byte order mark: its bytes as they
// stand in the file; otherwise UTF-8), decoded as UTF-8 for JSON; a byte that is not valid UTF-8 is
// written as the escape \u00XX of its value.
//
// Exit codes: 0 done; 1 lexer error (message on standard error); 2 usage error or unreadable file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "script/ScriptProcessor.h"

namespace {

void AppendJsonString(std::string& out, const std::string& bytes) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x80) {
            const std::size_t len = platform::Utf8SequenceLength(bytes, i);
            if (len > 0) {
                out.append(bytes, i, len);
                i += len;
            } else {
                out += "\\u00";
                out += hex[b >> 4];
                out += hex[b & 0xF];
                ++i;
            }
            continue;
        }
        switch (b) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (b < 0x20) {
                    out += "\\u00";
                    out += hex[b >> 4];
                    out += hex[b & 0xF];
                } else {
                    out += static_cast<char>(b);
                }
        }
        ++i;
    }
    out += '"';
}

class SplitOwner : public script::TScriptProcessorOwner {
public:
    explicit SplitOwner(std::istream& in) : in_(in) {}

    const std::vector<std::u16string>& SQLLines() const override { return lines_; }
    std::istream* Stream() const override { return &in_; }
    script::TBaseScriptProcessor* Processor() const override { return processor; }

    void ExecuteStatementHook(script::TBaseScriptProcessor& p, const std::u16string& sql, int type,
                              script::TScriptParams*, bool&, bool& omit) override {
        const auto enc = p.GetEncoding();
        std::string bytes;
        if (enc == script::TEncoding::Default) {
            bytes.reserve(sql.size());
            for (char16_t c : sql) bytes.push_back(static_cast<char>(c & 0xFF));  // every unit is <= 0xFF here
        } else {
            bytes = platform::Utf16ToUtf8(sql);
        }
        line_.clear();
        line_ += "{\"sql\": ";
        AppendJsonString(line_, bytes);
        line_ += ", \"omit\": ";
        line_ += omit ? "true" : "false";
        line_ += ", \"type\": " + std::to_string(type);
        line_ += ", \"startPos\": " + std::to_string(FStartPos);
        line_ += ", \"endPos\": " + std::to_string(FEndPos);
        line_ += ", \"startLine\": " + std::to_string(FStartLine);
        line_ += ", \"endLine\": " + std::to_string(FEndLine);
        line_ += "}\n";
        std::fwrite(line_.data(), 1, line_.size(), stdout);
    }

    script::TBaseScriptProcessor* processor = nullptr;

private:
    std::istream& in_;
    std::vector<std::u16string> lines_;
    std::string line_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sqlsplit FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "sqlsplit: cannot open %s: %s\n", argv[1], std::strerror(errno));
        return 2;
    }
    static char outBuf[1 << 16];
    std::setvbuf(stdout, outBuf, _IOFBF, sizeof outBuf);
    SplitOwner owner(in);
    script::TMySQLScriptProcessor processor(owner);
    owner.processor = &processor;
    try {
        processor.Init(in);
        while (processor.ExecuteNextStatement()) {
        }
    } catch (const script::EParserError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "sqlsplit: %s\n", e.what());
        return 2;
    }
    if (std::fflush(stdout) != 0) return 2;
    return 0;
}
