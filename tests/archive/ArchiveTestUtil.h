// A fresh folder per test and the small helpers the archive tests share.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>

namespace archive::testing {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string name = "archive_test";
        if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
            name += std::string("_") + info->test_suite_name() + "_" + info->name();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        static int counter = 0;
        path_ = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

inline std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const fs::path& p, const std::string& content) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command; its exit code.
inline int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Renames every entry named `from` to `to` (of the same length) in the local headers and the central
// directory of the zip file `zip`, so that an archive can hold one name twice, which no writer makes.
// Returns the number of headers changed.
inline int RenameEntry(std::string& zip, const std::string& from, const std::string& to) {
    EXPECT_EQ(from.size(), to.size());
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(zip[at]) | static_cast<unsigned char>(zip[at + 1]) << 8);
    };
    int changed = 0;
    // (signature, offset of the name's length, offset of the name) of a local header and of a
    // central directory entry.
    for (const auto& [signature, lengthAt, nameAt] :
         {std::tuple{std::string("PK\x03\x04", 4), 26u, 30u}, std::tuple{std::string("PK\x01\x02", 4), 28u, 46u}}) {
        for (std::size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 4)) {
            if (at + nameAt + from.size() > zip.size() || u16(at + lengthAt) != from.size()) continue;
            if (zip.compare(at + nameAt, from.size(), from) != 0) continue;
            zip.replace(at + nameAt, from.size(), to);
            ++changed;
        }
    }
    return changed;
}

// A backup-like script of exactly `bytes` bytes: rows of a movements table, 50 to an INSERT framed
// by BEGIN and COMMIT, as the dump writer writes them (sequential keys, amounts, dates, notes; a
// NULL every fourth row, Turkish letters in the notes).
inline std::string SampleScript(std::size_t bytes) {
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::string s = "-- sample\r\nCREATE TABLE hareket (id INT, musteri_id INT, tutar DECIMAL(12,2), tarih DATE, not_ VARCHAR(40));\r\n";
    for (std::uint64_t i = 1; s.size() < bytes;) {
        s += "BEGIN;\r\nINSERT INTO hareket VALUES\r\n";
        for (int k = 0; k < 50; ++k, ++i) {
            int day = static_cast<int>(i % 365), month = 0;
            while (day >= kMonthDays[month]) day -= kMonthDays[month++];
            char date[32];
            std::snprintf(date, sizeof date, "2026-%02d-%02d", month + 1, day + 1);
            char amount[32];
            std::snprintf(amount, sizeof amount, "%llu.%02llu", static_cast<unsigned long long>(i % 100000 / 100),
                          static_cast<unsigned long long>(i % 100));
            const std::string note = i % 4 == 0 ? "NULL" : "'şube " + std::to_string(i) + "'";
            s += " (" + std::to_string(i) + "," + std::to_string(1 + i % 12000) + "," + amount + ",'" + date + "'," + note + ")" +
                 (k < 49 ? ",\r\n" : ";\r\n");
        }
        s += "COMMIT;\r\n";
    }
    s.resize(bytes);
    return s;
}

// Bytes that do not compress.
inline std::string RandomBytes(std::size_t bytes, unsigned seed = 7) {
    std::string s(bytes, '\0');
    std::uint64_t x = seed;
    for (auto& c : s) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x & 0xFF);
    }
    return s;
}

}  // namespace archive::testing
