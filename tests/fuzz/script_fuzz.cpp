// Fuzz target over the lexer and the statement splitter.
//
// The first input byte chooses what is checked on the rest:
//   mode 0  in-memory lexer (each byte one character): the lexems, blanks and comments kept,
//           concatenate back to the input (up to the character of an unknown-symbol error);
//   mode 1  stream lexer with a small block size and an encoding chosen by the input: the same
//           tokens, lexems and positions as the in-memory lexer over the decoded text;
//   mode 2  splitter over the text in memory and over a stream (byte order marks applied): each
//           statement's text is the script between its start and end positions, statements come
//           in order and the delimiter is never part of them.
// A failed check aborts (a finding).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "script/ScriptProcessor.h"

using namespace script;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "script_fuzz: check failed: %s\n", what);
    std::abort();
}

void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

void ScriptOptions(TParser& p) {
    p.SetOmitBlank(false);
    p.SetOmitComment(false);
    p.SetUppered(false);
    p.SetQuotedString(true);
    p.SetAdvancedStringParsing(true);
}

struct Token {
    int code;
    std::u16string lexem;
    std::int64_t prevPos, currPos, line, col;
    bool operator==(const Token&) const = default;
};

// All tokens; `failedAt` gets the position of an unknown-symbol error (-1 when none). With
// `backEvery` > 0 every so many tokens are un-read with Back and read again, which must give the
// same token.
std::vector<Token> Lex(TParser& p, std::int64_t& failedAt, int backEvery = 0) {
    std::vector<Token> out;
    failedAt = -1;
    try {
        for (int n = 1;; ++n) {
            int c = p.GetNextToken();
            if (backEvery > 0 && n % backEvery == 0 && c != TokenEnd) {
                const Token first{c, p.Lexem(), p.PrevPos(), p.CurrPos(), p.CurrLine(), p.CurrCol()};
                p.Back();
                c = p.GetNextToken();
                Check(first == Token{c, p.Lexem(), p.PrevPos(), p.CurrPos(), p.CurrLine(), p.CurrCol()},
                      "a token read again after Back is the same");
            }
            if (c == TokenEnd) break;
            out.push_back({c, p.Lexem(), p.PrevPos(), p.CurrPos(), p.CurrLine(), p.CurrCol()});
            Check(p.PrevPos() + static_cast<std::int64_t>(out.back().lexem.size()) == p.CurrPos(),
                  "a lexem spans exactly from its start to the next position");
        }
    } catch (const EParserError&) {
        failedAt = p.CurrPos();
    }
    return out;
}

void LexInMemory(const std::string& bytes) {
    const std::u16string text = platform::Latin1ToUtf16(bytes);
    TMySQLParser p(text);
    ScriptOptions(p);
    std::int64_t failedAt = -1;
    const auto tokens = Lex(p, failedAt);
    std::u16string joined;
    for (const auto& t : tokens) joined += t.lexem;
    if (failedAt < 0) {
        Check(joined == text, "lexems concatenate to the input");
    } else {
        Check(joined == text.substr(0, static_cast<std::size_t>(failedAt)), "lexems concatenate to the input up to the error");
        const char16_t ch = text[static_cast<std::size_t>(failedAt)];
        Check(ch < 0x20 && ch != u'\t' && ch != u'\r' && ch != u'\n', "only control characters are unknown symbols");
    }
}

std::u16string Decode(const std::string& bytes, TEncoding enc) {
    switch (enc) {
        case TEncoding::UTF8: return platform::Utf8ToUtf16(bytes);
        case TEncoding::UTF16LE: {
            std::u16string s;
            for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
                s.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  (static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8)));
            return s;
        }
        case TEncoding::Default: break;
    }
    return platform::Latin1ToUtf16(bytes);
}

void LexStream(const std::string& bytes, std::uint8_t selector) {
    const TEncoding enc = selector % 3 == 0 ? TEncoding::Default : selector % 3 == 1 ? TEncoding::UTF8 : TEncoding::UTF16LE;
    const std::size_t block = 8 + 2 * static_cast<std::size_t>((selector / 3) % 16);
    const std::u16string text = Decode(bytes, enc);
    TMySQLParser memory(text);
    ScriptOptions(memory);
    std::int64_t memFail = -1;
    const auto expected = Lex(memory, memFail);

    std::istringstream in(bytes);
    TMySQLParser stream(in, -1, enc, block);
    ScriptOptions(stream);
    std::int64_t streamFail = -1;
    const auto got = Lex(stream, streamFail, 1 + selector % 5);
    Check(got == expected, "stream tokens equal in-memory tokens");
    Check(streamFail == memFail, "stream error position equals in-memory error position");
    if (memFail < 0) Check(stream.StreamLength() == static_cast<std::int64_t>(text.size()), "stream length exact at the end");
}

class Owner : public TScriptProcessorOwner {
public:
    std::u16string text;
    std::vector<std::u16string> lines;
    std::istream* stream = nullptr;
    std::int64_t lastEnd = -1;

    const std::vector<std::u16string>& SQLLines() const override { return lines; }
    std::u16string SQLText() const override { return text; }
    std::istream* Stream() const override { return stream; }

    void ExecuteStatementHook(TBaseScriptProcessor&, const std::u16string& sql, int, TScriptParams*, bool&,
                              bool&) override {
        Check(FStartPos >= 0 && FEndPos >= FStartPos - 1, "positions in order");
        Check(FStartPos > lastEnd, "statements in order, not overlapping");
        Check(static_cast<std::size_t>(FEndPos + 1) <= text.size(), "end position inside the script");
        Check(text.compare(static_cast<std::size_t>(FStartPos), static_cast<std::size_t>(FEndPos - FStartPos + 1), sql) == 0,
              "statement text is the script between its start and end positions");
        Check(FStmtOffset == FStartPos, "statement offset is its start");
        lastEnd = FEndPos;
    }
};

void SplitAll(TMySQLScriptProcessor& p) {
    try {
        for (int guard = 0; guard < 1000000 && p.ExecuteNextStatement(); ++guard) {
        }
    } catch (const EParserError&) {
    }
}

void Split(const std::string& bytes) {
    {
        Owner owner;
        owner.text = platform::Latin1ToUtf16(bytes);
        std::size_t n = owner.text.size();
        while (n > 0 && (owner.text[n - 1] == u' ' || owner.text[n - 1] == u'\t' || owner.text[n - 1] == u'\r' ||
                         owner.text[n - 1] == u'\n'))
            --n;
        owner.text.resize(n);  // the in-memory path removes trailing blanks
        TMySQLScriptProcessor p(owner);
        SplitAll(p);
    }
    {
        std::istringstream in(bytes);
        Owner owner;
        owner.stream = &in;
        TEncoding enc = TEncoding::Default;
        std::size_t skip = 0;
        if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
            enc = TEncoding::UTF16LE;
            skip = 2;
        } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
                   static_cast<unsigned char>(bytes[1]) == 0xBB) {
            enc = TEncoding::UTF8;
            skip = 3;
        }
        owner.text = Decode(bytes.size() > skip ? bytes.substr(skip) : std::string(), enc);
        TMySQLScriptProcessor p(owner);
        SplitAll(p);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: LexInMemory(bytes); break;
        case 1: LexStream(bytes, static_cast<std::uint8_t>(data[0] / 3)); break;
        default: Split(bytes); break;
    }
    return 0;
}
