/*
 * Runs one child process with a pipe as its standard input and turns its end into a ClientRun.
 * RunClient creates the pipe, describes the child's descriptors and folder in SpawnFileActions,
 * spawns, feeds the text through WriteAll and collects the status in WaitFor. The parent must
 * close its read end before writing and its write end before waiting, or either step could block
 * forever. A failed start comes back as a result, while pipe, setup, write and wait errors are
 * thrown as std::system_error.
 */
#include "pellark/ClientProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace pellark {

namespace {

// Takes the error number as a parameter because the posix_spawn family returns it instead of
// setting errno.
[[noreturn]] void ThrowErrno(int error, const char* what) {
    throw std::system_error(error, std::generic_category(), what);
}

// A descriptor closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Close(); }
    int get() const { return fd_; }
    // Resetting to -1 makes a second call harmless: the destructor after an explicit Close would
    // otherwise close a number the system may have given to another file.
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

class SpawnFileActions {
public:
    SpawnFileActions() {
        if (const int rc = posix_spawn_file_actions_init(&actions_); rc != 0)
            ThrowErrno(rc, "posix_spawn_file_actions_init");
    }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* get() { return &actions_; }
    void Check(int rc, const char* what) {
        if (rc != 0) ThrowErrno(rc, what);
    }

private:
    posix_spawn_file_actions_t actions_;
};

// Blocks SIGPIPE on the calling thread for its lifetime, so that writing to a pipe whose reader has
// gone gives EPIPE instead of ending the process. A SIGPIPE raised meanwhile is taken off the
// thread's pending set before the old mask comes back.
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &old_);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        // Remembers a SIGPIPE that was already waiting, so that the destructor doesn't swallow a
        // signal that WriteAll didn't cause.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;
    ~SigpipeBlock() {
        if (!wasPending_ && sigismember(&old_, SIGPIPE) != 1) {
            sigset_t pending;
            sigemptyset(&pending);
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                sigset_t pipeOnly;
                sigemptyset(&pipeOnly);
                sigaddset(&pipeOnly, SIGPIPE);
                const timespec none{0, 0};
                // The zero timeout makes this a poll: it takes the pending signal or returns at
                // once, and repeats only when interrupted.
                while (sigtimedwait(&pipeOnly, nullptr, &none) < 0 && errno == EINTR) {
                }
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t old_;
    bool wasPending_ = false;
};

// Writes all of `input` to `fd`. Returns 0, or the error number of the failed write (EPIPE when
// the reader ended first).
int WriteAll(int fd, std::string_view input) {
    SigpipeBlock block;
    while (!input.empty()) {
        const ssize_t n = ::write(fd, input.data(), input.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A pipe may accept only part of the data: if 65536 of 100000 bytes are taken, the next
        // round writes the remaining 34464.
        input.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

ClientRun WaitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) ThrowErrno(errno, "waitpid");
    }
    if (WIFSIGNALED(status)) return {ClientRun::Outcome::Signaled, WTERMSIG(status)};
    return {ClientRun::Outcome::Exited, WEXITSTATUS(status)};
}

}  // namespace

ClientRun RunClient(const std::filesystem::path& program, const std::vector<std::string>& args,
                    std::string_view input) {
    int ends[2];
    // Close-on-exec keeps both ends out of other programs started meanwhile; the copy that dup2
    // makes for the child's standard input doesn't inherit the flag.
    if (::pipe2(ends, O_CLOEXEC) != 0) ThrowErrno(errno, "pipe2");
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);

    const std::string programText = program.string();
    const std::string folder = program.parent_path().string();

    SpawnFileActions actions;
    actions.Check(posix_spawn_file_actions_adddup2(actions.get(), readEnd.get(), STDIN_FILENO),
                  "posix_spawn_file_actions_adddup2");
    // Actions run in the order they were added, so this must follow the dup2, which still needs
    // the pipe's read end.
    actions.Check(posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1),
                  "posix_spawn_file_actions_addclosefrom_np");
    // The folder changes before the program is executed, so a relative path with a folder part
    // would be looked up from inside that folder; pass a full path.
    if (!folder.empty()) {
        actions.Check(posix_spawn_file_actions_addchdir_np(actions.get(), folder.c_str()),
                      "posix_spawn_file_actions_addchdir_np");
    }

    std::vector<char*> argv;
    // Two extra slots hold argv[0] and the closing null pointer: four arguments give six entries.
    // The pointers refer to programText and args, which must stay unchanged until the spawn.
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(programText.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, programText.c_str(), actions.get(), nullptr, argv.data(), environ);
    if (rc != 0) return {ClientRun::Outcome::NotStarted, rc};

    // While the parent held a read end, a child that ended early would not cause EPIPE, and the
    // write could block on a full pipe.
    readEnd.Close();
    const int writeError = WriteAll(writeEnd.get(), input);
    writeEnd.Close();
    const ClientRun run = WaitFor(pid);
    // Checked only after the wait, so that the child is reaped even when writing failed.
    if (writeError != 0 && writeError != EPIPE) ThrowErrno(writeError, "write to the client");
    return run;
}

}  // namespace pellark
