/*
 * Checks the four command-line parameters and turns them into the job record. MakeParam repeats
 * none of the checks, so CheckParameters has to accept the arguments first. Both read a missing
 * argument as empty text, which no check accepts.
 */
#include "dorsan/Param.h"

#include "dorsan/Naming.h"
#include "dorsan/Texts.h"
#include "platform/Text.h"

namespace dorsan {
namespace {

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

std::optional<ParameterProblem> CheckParameters(const std::vector<std::string>& args) {
    auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
    const std::string p1 = arg(0), p2 = arg(1), p3 = arg(2), p4 = arg(3);
    if (p1 != "-E" && p1 != "-H") return ParameterProblem{1, texts::kParam1};
    if (p2 != "-B" && p2 != "-R") return ParameterProblem{2, texts::kParam2};
    if (!StartsWith(p3, "-D") && p3 != "-T") return ParameterProblem{3, texts::kParam3};
    if (!StartsWith(p4, "-L") && !StartsWith(p4, "-C")) return ParameterProblem{4, texts::kParam4};
    return std::nullopt;
}

TParam MakeParam(const std::vector<std::string>& args, const std::filesystem::path& programFolder) {
    auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
    TParam p;
    p.ydkYol = (programFolder / "Yedekler").string();
    p.OtomatikYedekParam = arg(0);
    p.GorevParam = arg(1);
    p.DbParam = arg(2);
    // The name is cut off before DbParam shrinks to its bare switch: "-Dlumora_db" gives DbAd
    // "lumora_db" and DbParam "-D". With "-T" DbAd stays empty.
    if (StartsWith(p.DbParam, "-D")) {
        p.DbAd = p.DbParam.substr(2);
        p.DbParam = "-D";
    }
    p.LokasyonParam = arg(3);
    if (StartsWith(p.LokasyonParam, "-C")) p.LokasyonAd = platform::AsciiLower(p.LokasyonParam.substr(2));
    // For a backup, "-L" text stays whole in LokasyonParam and LokasyonAd stays empty.
    if (p.GorevParam == "-R" && StartsWith(p.LokasyonParam, "-L")) {
        p.LokasyonAd = platform::AsciiLower(p.LokasyonParam.substr(2));
        p.LokasyonParam = "-L";
    }
    return p;
}

}  // namespace dorsan
