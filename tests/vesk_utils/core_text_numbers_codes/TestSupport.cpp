#include "TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace testsupport {

vesk::TVeskUtilCore& Util() {
    static vesk::TVeskUtilCore util(u"/opt/dorsan/Dorsan");
    return util;
}

std::string EnvironmentLocaleName() {
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return {};
}

namespace {

// Puts the whole process into the environment's locale before any test runs (as a host program
// that calls setlocale(LC_ALL, "") would be), then makes the utility object.
class LocaleEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::setlocale(LC_ALL, "");
        Util();
    }
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new LocaleEnvironment);

}  // namespace

}  // namespace testsupport
