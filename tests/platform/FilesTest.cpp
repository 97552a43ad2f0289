// Owned files (new, 0600, locked), the no-replace rename, and the files removed on a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/OwnedFile.h"
#include "platform/SignalCleanup.h"

namespace {

namespace fs = std::filesystem;

// A folder of the test's own, named after the test and the process so that test programs running
// side by side do not share it. Leftovers under the same name are cleared first.
class Folder {
public:
    Folder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() / ("platform_files_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path operator/(const std::string& n) const { return path_ / n; }

private:
    fs::path path_;
};

void Touch(const fs::path& p, const std::string& text = "x") { std::ofstream(p) << text; }

TEST(OwnedFile, NewOwnerOnlyAndLockedWhileOpen) {
    Folder d;
    std::error_code ec;
    auto f = platform::TOwnedFile::Create(d / "a.tmp", ec);
    ASSERT_TRUE(f) << ec.message();
    struct stat st {};
    ASSERT_EQ(::stat((d / "a.tmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Never an existing file.
    EXPECT_FALSE(platform::TOwnedFile::Create(d / "a.tmp", ec));
    EXPECT_EQ(ec, std::errc::file_exists);
    // In use: not removed; once closed: abandoned.
    EXPECT_FALSE(platform::RemoveIfAbandoned(d / "a.tmp"));
    EXPECT_TRUE(fs::exists(d / "a.tmp"));
    EXPECT_FALSE(f->Close());
    EXPECT_TRUE(platform::RemoveIfAbandoned(d / "a.tmp"));
    EXPECT_FALSE(fs::exists(d / "a.tmp"));
    EXPECT_FALSE(platform::RemoveIfAbandoned(d / "a.tmp"));  // gone
    // A missing folder: the reason comes back.
    EXPECT_FALSE(platform::TOwnedFile::Create(d / "no/such/folder.tmp", ec));
    // ec still held file_exists from the refusal above, so the failed Create must have set it
    // anew.
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    EXPECT_EQ(platform::SystemErrorText(ENOSPC), "No space left on device");
}

TEST(OwnedFile, RenameNeverReplaces) {
    Folder d;
    Touch(d / "from", "new");
    Touch(d / "to", "old");
    std::error_code ec;
    // A plain rename would replace the target without an error; the old text is read back below to
    // prove that it was left alone.
    platform::RenameNoReplace(d / "from", d / "to", ec);
    EXPECT_EQ(ec, std::errc::file_exists);
    std::ifstream to(d / "to");
    std::string text;
    to >> text;
    EXPECT_EQ(text, "old");
    platform::RenameNoReplace(d / "from", d / "free", ec);
    // ec went in holding file_exists, so success has to clear it.
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_TRUE(fs::exists(d / "free"));
    EXPECT_FALSE(fs::exists(d / "from"));
}

struct SignalCase {
    const char* name;
    int signal;
    bool ignoredBefore;  // the process ignored the signal before listing (nohup)
    bool released;       // the file was taken off the list before the signal
    bool fileRemains;
    bool killed;
};

TEST(RemoveOnSignal, ListedFilesGoBeforeTheProcessEnds) {
    // In the last row the signal is ignored, raise returns and the child leaves through _exit(7),
    // which runs no destructors, so the files remain. In the row before it the files are off the
    // list, yet the signal still ends the child.
    const SignalCase cases[] = {
        {"SIGTERM", SIGTERM, false, false, false, true},
        {"SIGINT", SIGINT, false, false, false, true},
        {"SIGHUP", SIGHUP, false, false, false, true},
        {"released before the signal", SIGTERM, false, true, true, true},
        {"SIGHUP ignored (nohup)", SIGHUP, true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder d;
        Touch(d / "one.tmp");
        Touch(d / "two.tmp");
        // The signal is raised in a child because it would end the test program. The child must
        // not return from the test: Folder's destructor would then remove the files the parent is
        // about to look for.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // This has to come before the listing, since the case is about a signal that was
            // already ignored when the files were listed.
            if (c.ignoredBefore) ::signal(c.signal, SIG_IGN);
            platform::TRemoveOnSignal one(d / "one.tmp");
            platform::TRemoveOnSignal two(d / "two.tmp");
            if (c.released) {
                one.Release();
                two.Release();
            }
            ::raise(c.signal);
            ::_exit(7);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.killed) {
            // The child has to die of the signal itself and not exit with a code, so that whoever
            // waits for it sees the true cause.
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), c.signal);
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), 7);
        }
        EXPECT_EQ(fs::exists(d / "one.tmp"), c.fileRemains);
        EXPECT_EQ(fs::exists(d / "two.tmp"), c.fileRemains);
    }
}

}  // namespace
