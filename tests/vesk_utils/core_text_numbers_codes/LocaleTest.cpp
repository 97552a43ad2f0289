// The suite runs under LC_ALL=C and under LC_ALL=tr_TR.UTF-8 (see CMakeLists.txt). These tests
// prove that the locale the run names is really in effect in the process, that the helpers'
// results do not follow it, and that StrToFloat_Universal reads its decimal separator.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "TestSupport.h"
#include "vesk_utils/core/NumberHelpers.h"
#include "vesk_utils/core/NumberText.h"
#include "vesk_utils/core/SystemLocale.h"

namespace {

using testsupport::EnvironmentLocaleName;
using testsupport::U8;
using vesk::NumberHelpers;

bool RunIsTurkish() { return EnvironmentLocaleName().rfind("tr_TR", 0) == 0; }

TEST(LocaleTest, TheNamedLocaleIsInEffect) {
    const std::string name = EnvironmentLocaleName();
    const std::lconv* conv = std::localeconv();
    ASSERT_NE(conv, nullptr);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    if (RunIsTurkish()) {
        // The process really formats the Turkish way (the locale is installed and active).
        EXPECT_STREQ(conv->decimal_point, ",") << "locale " << name << " is not installed or not in effect";
        EXPECT_STREQ(buf, "1,5");
    } else {
        EXPECT_STREQ(conv->decimal_point, ".") << "locale " << name;
        EXPECT_STREQ(buf, "1.5");
    }
}

TEST(LocaleTest, SystemDecimalSeparatorFollowsTheEnvironment) {
    EXPECT_EQ(vesk::SystemDefaultDecimalSeparator(), RunIsTurkish() ? u',' : u'.') << EnvironmentLocaleName();
}

TEST(LocaleTest, StrToFloatUniversalReadsTheSystemSeparator) {
    struct Case {
        std::u16string text, commaSystem, pointSystem;
    };
    const Case cases[] = {
        {u"1.234,56", u"1234.56", u"1234,56"},
        {u"1,234.56", u"1234.56", u"1234.56"},
        {u"12,5 TL", u"12.5", u"12,5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.text));
        EXPECT_EQ(NumberHelpers::StrToFloat_Universal(c.text), RunIsTurkish() ? c.commaSystem : c.pointSystem);
    }
}

TEST(LocaleTest, FormattingIgnoresTheProcessLocale) {
    // Under either locale the helpers write exactly what the format settings say.
    EXPECT_EQ(vesk::numtext::FloatToStr(1.5, testsupport::PointSettings()), u"1.5");
    EXPECT_EQ(vesk::numtext::FloatToStr(1.5, testsupport::TurkishSettings()), u"1,5");
    EXPECT_EQ(vesk::numtext::FormatNumber(1234.5, 2, testsupport::PointSettings()), u"1,234.50");
    double v = 0;
    EXPECT_TRUE(vesk::numtext::TryStrToFloat(u"2.25", v, testsupport::PointSettings()));
    EXPECT_DOUBLE_EQ(v, 2.25);
    EXPECT_FALSE(vesk::numtext::TryStrToFloat(u"2,25", v, testsupport::PointSettings()));
}

}  // namespace
