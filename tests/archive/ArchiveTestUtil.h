// A fresh folder per test and the small helpers the archive tests share.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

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

// A backup-like script of about `bytes` bytes (INSERT lines with CR LF, Turkish text, numbers).
inline std::string SampleScript(std::size_t bytes, unsigned seed = 1) {
    std::string s = "-- sample\r\nCREATE TABLE t (id INT, ad VARCHAR(40), tutar DECIMAL(10,2));\r\n";
    std::uint32_t x = seed;
    while (s.size() < bytes) {
        x = x * 1664525u + 1013904223u;
        s += "INSERT INTO t VALUES (" + std::to_string(x % 100000) + ",'Müşteri Şirketi " + std::to_string(x % 977) +
             "'," + std::to_string(x % 10000) + "." + std::to_string(x % 100) + ");\r\n";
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
