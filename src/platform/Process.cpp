/*
 * Splits command lines, spawns and reaps child processes, and lists running ones from /proc. Start
 * hands each child it creates to exactly one waiter: its own blocking wait, its polling loop, or,
 * when the child outlives the wait, a detached thread. A child must be reaped once, because its
 * pid may be reused afterwards. Snapshot reads processes that can end at any moment, so it treats
 * unreadable entries as gone rather than as errors.
 */
#include "platform/Process.h"

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace platform::process {

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> words;
    std::string word;
    // Kept apart from the word's text so that "" yields an empty argument instead of nothing.
    bool inWord = false;
    bool quoted = false;
    std::size_t i = 0;
    const std::size_t n = commandLine.size();
    while (i < n) {
        const char c = commandLine[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
            ++i;
            continue;
        }
        inWord = true;
        if (c == '\\') {
            std::size_t slashes = 0;
            while (i < n && commandLine[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < n && commandLine[i] == '"') {
                // Three backslashes before a quote give one backslash and a literal quote. Two
                // give one backslash, and the quote stays unread, so the next round takes it as a
                // delimiter.
                word.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    word.push_back('"');
                    ++i;
                }
            } else {
                word.append(slashes, '\\');
            }
            continue;
        }
        if (c == '"') {
            // Quoting goes on after the pair: "a""b" is the single word a"b.
            if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
                word.push_back('"');
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        word.push_back(c);
        ++i;
    }
    if (inWord) words.push_back(word);
    return words;
}

namespace {

// Reaps `pid` when it ends, so that a process left running never stays a zombie.
void ReapInBackground(int pid) {
    // The lambda copies the pid, as the thread outlives the call that started it.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Non-blocking check; true when the child ended (and was reaped).
bool Reaped(int pid, int& exitCode) {
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid) {
        // A child ended by a signal has no exit code and reports -1.
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }
    // ECHILD: someone else reaped it; it has ended all the same.
    return r < 0 && errno == ECHILD;
}

}  // namespace

Started Start(const std::vector<std::string>& argv, int waitMs, const std::string& workDir) {
    Started s;
    if (argv.empty() || argv[0].empty()) return s;
    std::vector<char*> args;
    // The pointers borrow the strings of argv, which stay alive throughout the call; the cast only
    // satisfies the signature of posix_spawnp.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Carried out in the child, so the caller's own descriptors stay open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // The signal mask and ignored signals survive an exec. The child therefore starts with nothing
    // blocked and with SIGPIPE back at its default, even if this program ignores it.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return s;
    s.pid = pid;

    if (waitMs == kWaitForever) {
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        // Set even when waitpid fails, for example because the child was reaped elsewhere;
        // exitCode then stays -1.
        s.ended = true;
        if (r == pid && WIFEXITED(status)) s.exitCode = WEXITSTATUS(status);
        return s;
    }
    if (waitMs > 0) {
        // A steady clock keeps the limit right when the system time is changed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        auto pause = std::chrono::milliseconds(1);
        while (true) {
            if (Reaped(pid, s.exitCode)) {
                s.ended = true;
                return s;
            }
            const auto now = std::chrono::steady_clock::now();
            // Tested after the reaping check, so the child is looked at once more after the last
            // sleep.
            if (now >= deadline) break;
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
            // The pauses run 1, 2, 4, 8, 16 and then 20 ms: short commands return quickly and long
            // waits cost little. The sleep above is cut to the time left.
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
    }
    ReapInBackground(pid);
    return s;
}

bool Kill(int pid) {
    // kill treats 0 and negative numbers as process groups, and 0 would include this program
    // itself.
    if (pid <= 0) return false;
    return ::kill(pid, SIGKILL) == 0;
}

int CurrentPid() { return static_cast<int>(::getpid()); }

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Process state letter from /proc/<pid>/stat (after the parenthesised name), or 0.
char StateOf(const std::string& stat) {
    // The name may itself contain blanks and parentheses, so the last one counts: in "12 (a) b) S
    // 1" the state S stands two places after it.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return 0;
    return stat[close + 2];
}

}  // namespace

std::vector<Entry> Snapshot() {
    std::vector<Entry> out;
    DIR* d = ::opendir("/proc");
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const std::string base = "/proc/" + name;
        const char state = StateOf(ReadFile(base + "/stat"));
        if (state == 0 || state == 'Z' || state == 'X') continue;  // gone, or ended and not yet reaped
        Entry entry;
        entry.pid = std::atoi(name.c_str());
        char buf[PATH_MAX];
        // readlink writes no terminating zero, so the returned length is used. It fails for kernel
        // threads and often for other users' processes.
        const ssize_t n = ::readlink((base + "/exe").c_str(), buf, sizeof buf - 1);
        if (n > 0) {
            entry.exe.assign(buf, static_cast<std::size_t>(n));
            // Linux adds this to the link when the executable was removed or replaced while
            // running; the plain path is kept.
            const std::string deleted = " (deleted)";
            if (entry.exe.size() > deleted.size() && entry.exe.ends_with(deleted))
                entry.exe.resize(entry.exe.size() - deleted.size());
        } else {
            const std::string cmd = ReadFile(base + "/cmdline");
            // Arguments are separated by zero bytes, so this keeps the first. Kernel threads have
            // none and fall back to the short name.
            entry.exe = cmd.substr(0, cmd.find('\0'));
            if (entry.exe.empty()) {
                entry.exe = ReadFile(base + "/comm");
                while (!entry.exe.empty() && entry.exe.back() == '\n') entry.exe.pop_back();
            }
        }
        if (!entry.exe.empty()) out.push_back(std::move(entry));
    }
    ::closedir(d);
    // readdir promises no order.
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.pid < b.pid; });
    return out;
}

}  // namespace platform::process
