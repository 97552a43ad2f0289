/*
 * Builds settings at each call from environment variables, with constants of the build as
 * defaults. Every lookup goes through EnvOr and nothing is cached, so a changed variable shows in
 * the next call. Passwords pass through undecoded.
 */
#include "platform/Config.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/BuildConfig.h"
#include "platform/Text.h"

namespace platform {

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as set, so the fallback is not used.
    return v ? std::string(v) : fallback;
}

DbSettings DorsanDbSettings() {
    DbSettings s;
    s.host = EnvOr("DORSAN_DB_HOST", kBuildDbHost);
    const std::string port = EnvOr("DORSAN_DB_PORT", kBuildDbPort);
    try {
        // stoi throws one exception type for text without a number and another for a number beyond
        // int; the handler turns both into one that names the variable.
        s.port = std::stoi(port);
    } catch (const std::exception&) {
        throw std::invalid_argument("DORSAN_DB_PORT is not a port number: " + port);
    }
    s.user = EnvOr("DORSAN_DB_USER", kBuildDbUser);
    s.storedPassword = EnvOr("DORSAN_DB_PASSWORD", kBuildNetPasswordStored);
    return s;
}

bool DorsanRestoreSafetyCopy() {
    const std::string v = EnvOr("DORSAN_RESTORE_SAFETY_COPY", "");
    for (const char* off : {"0", "no", "off", "false"})
        if (SameTextAscii(v, off)) return false;
    return true;
}

std::string PellarkStoredPassword(PellarkAccount account) {
    switch (account) {
        case PellarkAccount::Support: return EnvOr("PELLARK_SUPPORT_PASSWORD", kBuildSupportPasswordStored);
        case PellarkAccount::Local: return EnvOr("PELLARK_LOCAL_PASSWORD", kBuildLocalPasswordStored);
        case PellarkAccount::Agent: return EnvOr("PELLARK_AGENT_PASSWORD", kBuildAgentPasswordStored);
        case PellarkAccount::Net: return EnvOr("PELLARK_NET_PASSWORD", kBuildNetPasswordStored);
        case PellarkAccount::Admin: return EnvOr("PELLARK_ADMIN_PASSWORD", kBuildAdminPasswordStored);
    }
    // Reached only by a value outside the enumeration.
    return {};
}

}  // namespace platform
