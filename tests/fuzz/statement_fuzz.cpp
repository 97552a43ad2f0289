// Fuzz target over the reading of a backup script's statements: the classification of a statement
// and the splitting of a create statement into the table without its secondary keys and the ALTER
// TABLE that adds them. The input's bytes are the statement's characters. Checked: nothing fails,
// and a split gives an ALTER TABLE and a create statement that is the input with pieces left out.
// A failed check aborts (a finding).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dump/DumpStatements.h"

namespace {

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "statement_fuzz: check failed: %s\n", what);
    std::abort();
}

// Whether `part` is `whole` with characters left out (in order, none added or moved).
bool IsSubsequence(const std::u16string& part, const std::u16string& whole) {
    std::size_t j = 0;
    for (std::size_t i = 0; i < whole.size() && j < part.size(); ++i)
        if (whole[i] == part[j]) ++j;
    return j == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i) text.push_back(static_cast<char16_t>(data[i]));
    const dump::TDumpStatement s = dump::ClassifyDumpStatement(text);
    (void)s;
    if (const auto split = dump::DeferSecondaryKeys(text)) {
        Check(split->AddKeys.rfind(u"ALTER TABLE ", 0) == 0, "the keys are added by an ALTER TABLE");
        Check(split->Create.size() < text.size(), "the create statement lost its keys");
        Check(IsSubsequence(split->Create, text), "the create statement is the input with pieces left out");
    }
    return 0;
}
