// A fresh folder per test (removed at the end), laid out like Dorsan's application folder on
// request: <root>/Yedekler and <root>/Logs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace dorsan::testing {

// Owns one folder on disk for its lifetime. Copying is deleted because two owners would each
// remove the same folder.
class TempFolder {
public:
    explicit TempFolder(bool appLayout = true) {
        std::string name = "dorsan_test";
        if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
            name += std::string("_") + info->test_suite_name() + "_" + info->name();
        }
        // Whatever is not a letter or digit becomes an underscore, so the slash in a parameterised
        // test name such as "Suite/0" cannot add a folder level.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        static int counter = 0;
        // The process id keeps parallel test programs apart, and the counter separates several
        // folders within one test.
        root_ = std::filesystem::temp_directory_path() /
                (name + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        // A leftover folder with the same name, possible once a process id comes round again,
        // would otherwise bring old files into the test.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        if (appLayout) {
            std::filesystem::create_directories(root_ / "Yedekler");
            std::filesystem::create_directories(root_ / "Logs");
        }
    }
    ~TempFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path backups() const { return root_ / "Yedekler"; }
    std::filesystem::path logs() const { return root_ / "Logs"; }

private:
    std::filesystem::path root_;
};

// A file that cannot be opened gives an empty string, just as an empty file does.
inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& content) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace dorsan::testing
