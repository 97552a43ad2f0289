// Connection settings and built-in credentials: build settings with environment overrides.
//
//   DORSAN_DB_HOST, DORSAN_DB_PORT, DORSAN_DB_USER, DORSAN_DB_PASSWORD, DORSAN_RESTORE_SAFETY_COPY
//   PELLARK_SUPPORT_PASSWORD, PELLARK_LOCAL_PASSWORD, PELLARK_AGENT_PASSWORD,
//   PELLARK_NET_PASSWORD, PELLARK_ADMIN_PASSWORD
//
// Passwords are always in the credential codec's stored form; decode them just before use.
// DORSAN_DB_PASSWORD and PELLARK_NET_PASSWORD share one build setting, so a default build of the
// two programs agrees on the tervana_net password.
#pragma once

#include <string>

namespace platform {

struct DbSettings {
    std::string host;
    int port = 0;
    std::string user;
    std::string storedPassword;
};

// Dorsan's connection settings (environment first, then the build's defaults).
DbSettings DorsanDbSettings();

// Whether a restore first backs up the databases it replaces: DORSAN_RESTORE_SAFETY_COPY; "0",
// "no", "off" or "false" (any case) turn it off, anything else (or unset) leaves it on.
bool DorsanRestoreSafetyCopy();

enum class PellarkAccount { Support, Local, Agent, Net, Admin };
// Stored form of one of Pellark's five passwords.
std::string PellarkStoredPassword(PellarkAccount account);

// Value of an environment variable, or `fallback` when it is not set.
std::string EnvOr(const char* name, const std::string& fallback);

}  // namespace platform
