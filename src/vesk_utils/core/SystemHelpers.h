// System and process helpers of the utility object (no GUI): starting and ending programs, finding
// processes, files, versions and the answers of Windows services that have no counterpart here.
//
// Command lines are split the way Windows programs split theirs (platform/Process.h) and the first
// word names the program, searched on PATH when it has no "/". Processes that the helpers do not
// wait for run on on their own and never linger as zombies.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/Errors.h"

namespace vesk {

// The file could not be opened for reading ("Error: Can't open file!").
class EFOpenError : public platform::EFileError {
public:
    using platform::EFileError::EFileError;
};
// The file could not be created ("Error: Can't create file!").
class EFCreateError : public platform::EFileError {
public:
    using platform::EFileError::EFileError;
};

class SystemHelpers {
public:
    // Opens `FileName` with its default action, passing `Params` (split like a command line) and the
    // working folder `DefaultDir` (the caller's when empty); texts are passed whole, of any length.
    // An executable file is started directly; any other existing file or a URL is handed to
    // xdg-open. `ShowCmd` has no meaning here. Returns 42 on success (greater than 32, as the shell
    // does), 2 when the file does not exist, 3 when `DefaultDir` is not a folder, 31 when nothing
    // can open the file.
    std::int32_t ExecuteFile(const std::u16string& FileName, const std::u16string& Params,
                             const std::u16string& DefaultDir, std::int32_t ShowCmd) const;

    // Starts the command line; with `doWait` waits (without a limit) for its end. True when the
    // process was created. `Hidden` has no meaning here.
    bool ExecFileAndWait(const std::u16string& aCmdLine, bool Hidden, bool doWait) const;
    // The same; the new process's id, 0 when it could not be created.
    std::uint32_t ExecFileAndWaitpID(const std::u16string& aCmdLine, bool Hidden, bool doWait) const;
    // Starts the command line and waits at most `doWait` milliseconds (0: not at all) for its end;
    // returns the process id whether or not it has ended, 0 when it could not be created.
    std::uint32_t ExecFileAndWaitTime(const std::u16string& aCmdLine, bool Hidden, std::uint32_t doWait) const;

    // Ends process `PID` (SIGKILL). 0, and ids that are not a single positive process id, are ignored.
    void KillProcess(std::uint32_t PID) const;
    // Ends (SIGKILL) every process whose executable matches `ExeFileName` (its bare name or its whole
    // path, ignoring case) — this program too, last, when its own name is given. Nonzero when the
    // last attempt succeeded, 0 when nothing matched.
    std::int32_t StopProcess(const std::u16string& ExeFileName) const;
    // True when a process whose executable matches as above is running.
    bool processExists(const std::u16string& exeFileName) const;

    // Answers of Windows services without a counterpart here.
    std::u16string GetOSVersion() const { return {}; }      // this system is not in the version table
    bool IsUACActive() const { return false; }              // no UAC
    bool IsWordInstalled() const { return false; }          // no word-processor automation object
    // The process's session id (getsid), 0 when the query fails.
    std::uint32_t GetCurrentSessionId() const;
    // No short (8.3) names: `APath` itself as 8-bit text (UTF-8).
    std::string GetShortDir(const std::u16string& APath) const;
    // The folder of the system's programs: "/usr/bin".
    std::u16string SystemDir() const { return u"/usr/bin"; }

    // Deletes the files of folder `Path` (ending with "/") that match `Mask` ("*" and "?" wildcards,
    // case ignored, "*.*" matches every name), hidden ones included; a file that cannot be deleted
    // is skipped. With `recursive`, does the same in every subfolder (symbolic links to folders are
    // not followed). Folders are never removed.
    void DeleteFiles(const std::u16string& Path, const std::u16string& Mask, bool recursive) const;

    // Copies `FileName` to `DestName` (replaced when it exists) in blocks of 8192 bytes; time stamps
    // and permissions are not copied. Throws EFOpenError "Error: Can't open file!" when the source
    // cannot be opened, EFCreateError "Error: Can't create file!" when the destination cannot be
    // created — also when it is the source file itself, which would otherwise be emptied. A read
    // error ends the copy at that block without an error.
    void CopyFile(const std::u16string& FileName, const std::u16string& DestName) const;

    // The last-write time of `TheFile` in local time at the two-second resolution of a DOS
    // date-time, as days since 30 December 1899. Throws platform::EFileError for a missing file or
    // a folder (the caller decides what happens next).
    double FileLastModified(const std::u16string& TheFile) const;

    // Version resource of a Windows executable (PE file): the value `gValue` ("FileVersion",
    // "CompanyName"...) of its first translation; "" when there is none. For this program's own
    // file: "FileVersion" and "ProductVersion" give the build's version, other keys "".
    std::u16string FileVersionInfo(const std::u16string& sAppNamePath, const std::u16string& gValue) const;
    std::u16string FileVersionInfo2(const std::u16string& sAppNamePath, const std::u16string& gValue) const {
        return FileVersionInfo(sAppNamePath, gValue);
    }
    // "v" minor "." release "." build from the fixed version of a PE file's version resource (or of
    // the build's version for this program's own file); "" when there is none.
    //   a file of version 3.4.5.6 -> "v4.5.6"
    std::u16string FileVersion(const std::u16string& FileName) const;
    // The build's version of the running program: major "." minor "." release ("3.0.0").
    std::u16string GetBuildInfoAsString() const;

    // 12 upper-case hexadecimal digits from the last six bytes of a new random GUID.
    std::u16string GetRandomAddress() const;
};

}  // namespace vesk
