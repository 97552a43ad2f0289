/*
 * Streams one entry into a new zip archive, compressing on worker threads, and gives the archive
 * its name only when it is complete. Bytes written to the stream fill a block in Sink; full blocks
 * go to ParallelDeflate, and a second thread inside zip_close pulls the compressed data through
 * one callback and writes the archive to a temporary file through another. Commit must be called
 * after the last write: it ends the entry, waits for that thread, optionally reads the archive
 * back and renames it. Without a successful Commit the destructor stops the work and the temporary
 * file is removed.
 */
#include "archive/ArchiveWriter.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <streambuf>
#include <thread>
#include <vector>

#include "archive/EntryReader.h"
#include "archive/LibZip.h"
#include "archive/ParallelDeflate.h"
#include "platform/OwnedFile.h"
#include "platform/SignalCleanup.h"

namespace archive {

namespace fs = std::filesystem;
using detail::ParallelDeflate;
using detail::Translate;
using detail::ZipError;
using detail::ZipHandle;
using detail::ZipSourceHandle;

namespace {

// Shared by TemporaryPathFor and RemoveAbandonedTemporaries; both must use the same suffix, or
// leftovers would not be found.
constexpr const char* kTemporarySuffix = ".ziptmp";

std::string Quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

// The temporary file: created new and locked, listed for removal on a signal, and removed when
// this goes unless it was renamed to the archive.
class Temporary {
public:
    Temporary(const fs::path& archive, const fs::path& path) {
        std::error_code ec;
        std::optional<platform::TOwnedFile> file = platform::TOwnedFile::Create(path, ec);
        if (!file) {
            // The temporary name depends on the archive's name alone, so two writers of one
            // archive meet here and the second is refused.
            if (ec == std::errc::file_exists)
                throw ArchiveError(ErrorKind::NameTaken, "The archive " + Quoted(archive) + " is being written by another run");
            throw ArchiveError(ErrorKind::System, "Cannot create file " + Quoted(archive), ec.value());
        }
        file_ = std::move(*file);
        // Listed only after the file was created, so a signal cannot remove a file that belongs to
        // another writer.
        listed_ = std::make_unique<platform::TRemoveOnSignal>(path);
    }
    // The body runs before the members are destroyed, so the name goes while the file is still
    // open.
    ~Temporary() {
        if (!renamed_) ::unlink(file_.Path().c_str());
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    int Descriptor() const { return file_.Descriptor(); }
    const fs::path& Path() const { return file_.Path(); }
    // From here on the temporary name is free for another writer, so neither the destructor nor
    // the signal list may remove it any more.
    void Renamed() {
        renamed_ = true;
        listed_->Release();
    }
    std::error_code Close() { return file_.Close(); }

private:
    platform::TOwnedFile file_;
    std::unique_ptr<platform::TRemoveOnSignal> listed_;
    bool renamed_ = false;
};

}  // namespace

// Two threads share this object. The caller's thread fills sink_ and pushes blocks; closer_ runs
// zip_close, and with it both callbacks. failure_ has its own mutex, while the output state
// belongs to the closer thread once it runs, and Commit reads closed_ only after the join.
class ArchiveWriter::Impl {
public:
    Impl(const fs::path& archive, std::string entryName, WriterOptions options);
    ~Impl();

    std::ostream& Stream() { return stream_; }
    void Commit();
    const fs::path& ArchivePath() const { return archive_; }
    const fs::path& TemporaryPath() const { return temporary_.Path(); }
    // Adds the bytes still waiting in the buffer. With 65536-byte blocks and 100000 bytes written,
    // 65536 are pushed and 34464 pending. It reads both without a lock, so it belongs on the
    // writing thread.
    std::uint64_t BytesIn() const { return pushed_ + static_cast<std::uint64_t>(sink_.Pending()); }
    std::uint64_t ArchiveSize() const { return archiveSize_; }
    // The pointer stays valid after the lock is released, because Fail sets failure_ once and
    // nothing replaces it.
    const ArchiveError* Failure() const {
        std::lock_guard lock(failureMutex_);
        return failure_ ? &*failure_ : nullptr;
    }

private:
    // The stream's buffer: one block of input; a full block goes to the compressor.
    class Sink : public std::streambuf {
    public:
        Sink(Impl& owner, std::size_t blockBytes) : owner_(owner), blockBytes_(blockBytes) { Reset(); }
        std::size_t Pending() const { return static_cast<std::size_t>(pptr() - pbase()); }
        // Hands over what the buffer holds; `last` ends the entry.
        bool Hand(bool last) {
            // Cuts the block to the bytes really used, as the buffer is always allocated at full
            // size. An empty block is handed on too, which Commit needs to end an entry whose
            // buffer happens to be empty.
            block_.resize(Pending());
            // Kept before the move, since block_ has no dependable size afterwards.
            const std::size_t n = block_.size();
            const bool ok = owner_.Push(std::move(block_), last, n);
            Reset();
            return ok;
        }

    protected:
        // Called when a single character finds no room: the full block is handed on and the
        // character starts the next one. Returning eof makes the stream report a failed write.
        int_type overflow(int_type c) override {
            if (!Hand(false)) return traits_type::eof();
            if (!traits_type::eq_int_type(c, traits_type::eof())) {
                *pptr() = traits_type::to_char_type(c);
                pbump(1);
            }
            return traits_type::not_eof(c);
        }
        // Copies in pieces as large as the room left. With 65536-byte blocks, 150000 bytes into an
        // empty buffer go as 65536, 65536 and 18928, with two blocks handed on. A full block waits
        // until more data comes, and a count below n tells the stream that writing failed.
        std::streamsize xsputn(const char* s, std::streamsize n) override {
            std::streamsize done = 0;
            while (done < n) {
                if (pptr() == epptr() && !Hand(false)) return done;
                const auto room = static_cast<std::streamsize>(epptr() - pptr());
                const std::streamsize take = std::min(room, n - done);
                std::memcpy(pptr(), s + done, static_cast<std::size_t>(take));
                pbump(static_cast<int>(take));
                done += take;
            }
            return done;
        }

    private:
        // Hand has moved the old storage away, so a new block is allocated and the put pointers
        // must be set to it; the old ones no longer belong to this buffer.
        void Reset() {
            block_.assign(blockBytes_, '\0');
            setp(block_.data(), block_.data() + block_.size());
        }
        Impl& owner_;
        const std::size_t blockBytes_;
        std::string block_;
    };

    // Refuses data once a failure is recorded, so the caller's writes fail soon after the closer
    // thread does. pushed_ grows only for blocks the compressor accepted.
    bool Push(std::string block, bool last, std::size_t n) {
        if (Failure()) return false;
        if (!deflate_.Push(std::move(block), last)) return false;
        pushed_ += n;
        return true;
    }

    // The first error is kept, since later ones are often just consequences of the abort. Abort()
    // runs outside the lock, so failureMutex_ is never held during a call into the compressor.
    void Fail(const ArchiveError& e) {
        {
            std::lock_guard lock(failureMutex_);
            if (!failure_) failure_ = e;
        }
        deflate_.Abort();
    }
    // Needs failure_ to be set; Commit sees to that before calling.
    [[noreturn]] void ThrowFailure() {
        std::lock_guard lock(failureMutex_);
        throw *failure_;
    }

    // libzip writes the archive through this: buffered writes into the temporary file.
    static zip_int64_t OutputCallback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd);
    // libzip reads the entry's compressed data through this, block by block as it is made.
    static zip_int64_t EntryCallback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd);
    bool FlushOutput();
    void Close();

    fs::path archive_;
    std::string entryName_;
    WriterOptions options_;
    Temporary temporary_;
    // Taken once, so the time set on the entry and the time reported by EntryCallback agree.
    std::time_t created_ = std::time(nullptr);

    mutable std::mutex failureMutex_;
    std::optional<ArchiveError> failure_;

    // Output state (used by libzip's thread during zip_close).
    ZipError outputError_;
    // Bytes libzip has written that are not in the file yet; they always form one run starting at
    // outputStart_.
    std::vector<char> outputBuffer_;
    zip_uint64_t outputStart_ = 0;  // file offset of outputBuffer_[0]
    // The errno of a failed output call, kept so that Close can name the system's reason rather
    // than libzip's general one.
    int systemError_ = 0;

    ParallelDeflate deflate_;
    ZipError entryError_;
    std::uint64_t pushed_ = 0;
    std::uint64_t archiveSize_ = 0;

    Sink sink_;
    std::ostream stream_;
    // Declared after deflate_ and temporary_ so that it is destroyed before them: discarding the
    // archive may still call the callbacks, which use both.
    ZipHandle zip_;
    std::thread closer_;
    bool closed_ = false;     // zip_close succeeded
    bool committed_ = false;
};


namespace {

constexpr std::size_t kOutputBuffer = 256 * 1024;

}  // namespace

// temporary_ claims the name before the body runs. The last argument of deflate_ grows with the
// pool: 4 threads, if kMaxCompressors allows them, give 2 * 4 + 2 = 10. Blocks below 64 KiB are
// raised to that size. The thread must start last: an exception in a constructor skips ~Impl, so a
// thread already running would never be joined.
ArchiveWriter::Impl::Impl(const fs::path& archive, std::string entryName, WriterOptions options)
    : archive_(archive),
      entryName_(std::move(entryName)),
      options_(options),
      temporary_(archive, TemporaryPathFor(archive)),
      deflate_(options.pool ? *options.pool : WorkerPool::Shared(), options.level,
               2 * std::min((options.pool ? *options.pool : WorkerPool::Shared()).Threads(),
                            ParallelDeflate::kMaxCompressors) + 2),
      sink_(*this, std::max<std::size_t>(options.blockBytes, 64 * 1024)),
      stream_(&sink_) {
    // The name is ours only when no archive has it yet (the temporary file keeps other writers of
    // this class off it from now on).
    struct stat st {};
    // lstat does not follow links, so even a symbolic link that points nowhere counts as a taken
    // name.
    if (::lstat(archive_.c_str(), &st) == 0)
        throw ArchiveError(ErrorKind::NameTaken, "The archive " + Quoted(archive_) + " exists");
    outputBuffer_.reserve(kOutputBuffer);

    ZipError error;
    ZipSourceHandle output(zip_source_function_create(&Impl::OutputCallback, this, error.get()));
    if (!output) throw Translate(error.get(), "Cannot create file " + Quoted(archive_));
    // libzip takes the source over only on success; after a failure output still owns it and frees
    // it.
    zip_t* za = zip_open_from_source(output.get(), ZIP_CREATE | ZIP_TRUNCATE, error.get());
    if (!za) throw Translate(error.get(), "Cannot create file " + Quoted(archive_));
    output.release();  // the archive owns it now
    zip_.reset(za);

    ZipSourceHandle entry(zip_source_function(za, &Impl::EntryCallback, this));
    if (!entry) throw Translate(za, "Cannot create file " + Quoted(archive_));
    // The same ownership rule holds here: the entry handle lets go only after the index has been
    // checked. No entry data is needed until zip_close.
    const zip_int64_t index = zip_file_add(za, entryName_.c_str(), entry.get(), ZIP_FL_ENC_UTF_8);
    if (index < 0) throw Translate(za, "Cannot add " + entryName_ + " to " + Quoted(archive_));
    entry.release();
    constexpr zip_uint32_t kRegularFile = 0100000;
    // For Unix the mode sits in the upper 16 bits. Mode 0644 with the regular-file bit is 0100644,
    // or 0x81A4, which gives 0x81A40000 after the shift; the mask keeps other file-type bits out.
    if (zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         (kRegularFile | (options_.mode & 07777)) << 16) != 0 ||
        zip_file_set_mtime(za, static_cast<zip_uint64_t>(index), created_, 0) != 0)
        throw Translate(za, "Cannot add " + entryName_ + " to " + Quoted(archive_));

    // libzip writes the archive on its own thread, pulling the compressed blocks as they come.
    closer_ = std::thread([this] { Close(); });
}

// Abort() has to come before the join, because the closer thread may be waiting for blocks that
// nobody will push any more.
ArchiveWriter::Impl::~Impl() {
    if (!committed_) deflate_.Abort();
    if (closer_.joinable()) closer_.join();
    // zip_ (discarding the archive), the compressor and the temporary file go in that order.
}

// Runs on the closer thread for as long as the entry is being written. After a failed zip_close
// the handle keeps the archive, which is then discarded with it.
void ArchiveWriter::Impl::Close() {
    if (zip_close(zip_.get()) == 0) {
        zip_.release();  // zip_close freed it
        closed_ = true;
        return;
    }
    // A failure recorded earlier is the cause, so it is not replaced by what libzip makes of it.
    if (!Failure()) {
        if (systemError_) Fail(ArchiveError(ErrorKind::System, "Cannot write file " + Quoted(archive_), systemError_));
        else Fail(Translate(zip_.get(), "Cannot write file " + Quoted(archive_)));
    }
    // Needed when the failure was already recorded and Fail was not called here: the compressor
    // must stop in that case too.
    deflate_.Abort();
}

// Order matters: the last block lets zip_close finish, the join makes its result readable, and
// only then can the file be checked and renamed. A repeated call after success does nothing.
void ArchiveWriter::Impl::Commit() {
    if (committed_) return;
    const bool handed = sink_.Hand(true);
    if (closer_.joinable()) closer_.join();
    if (!handed || !closed_) {
        // Neither side may have left an error, so a general one is recorded to give ThrowFailure
        // something to throw.
        if (!Failure()) Fail(ArchiveError(ErrorKind::System, "Cannot write file " + Quoted(archive_), EIO));
        ThrowFailure();
    }
    struct stat st {};
    if (::fstat(temporary_.Descriptor(), &st) == 0) archiveSize_ = static_cast<std::uint64_t>(st.st_size);
    // Checked before the rename, so an archive that fails never gets its final name: the exception
    // leaves the temporary file to be removed with this object.
    if (options_.check) {
        // Read back through the reader: the directory names the entry with our size and CRC-32, and
        // the data inflates to them.
        EntryReader reader(temporary_.Path(), entryName_);
        if (reader.EntryName() != entryName_ || reader.DeclaredSize() != deflate_.InputSize())
            throw ArchiveError(ErrorKind::Damaged, "The archive " + Quoted(archive_) + " does not read back as written");
        reader.ReadToEndAndCheck();
    }
    // Renamed while the file is still open and locked, so no cleaner takes it for abandoned.
    std::error_code ec;
    platform::RenameNoReplace(temporary_.Path(), archive_, ec);
    // The name was free in the constructor, but another program may have taken it during the
    // writing.
    if (ec == std::errc::file_exists) throw ArchiveError(ErrorKind::NameTaken, "The archive " + Quoted(archive_) + " exists");
    if (ec) throw ArchiveError(ErrorKind::System, "Cannot rename file " + Quoted(temporary_.Path()) + " to " + Quoted(archive_), ec.value());
    temporary_.Renamed();
    committed_ = true;
    // The contents were synced when libzip committed them; this is for the new name, which is
    // recorded in the folder.
    platform::SyncFolder(archive_.parent_path());
    temporary_.Close();
}

// Writes the whole buffer at outputStart_, continuing after short writes. With start 262144 and
// 1000 bytes, a first write of 600 is followed by 400 at 262744, and outputStart_ ends at 263144.
// On failure the buffer and outputStart_ stay unchanged.
bool ArchiveWriter::Impl::FlushOutput() {
    std::size_t done = 0;
    while (done < outputBuffer_.size()) {
        const ssize_t n = ::pwrite(temporary_.Descriptor(), outputBuffer_.data() + done, outputBuffer_.size() - done,
                                   static_cast<off_t>(outputStart_ + done));
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as an error, or the loop might never end.
        if (n <= 0) {
            systemError_ = n < 0 ? errno : EIO;
            zip_error_set(outputError_.get(), ZIP_ER_WRITE, systemError_);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    outputStart_ += outputBuffer_.size();
    outputBuffer_.clear();
    return true;
}

// Plays the part of a writable file for libzip. Each failure is stored in outputError_, which
// libzip fetches with ZIP_SOURCE_ERROR, and errno also goes to systemError_ where a system call
// failed.
zip_int64_t ArchiveWriter::Impl::OutputCallback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* self = static_cast<Impl*>(ud);
    switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                                  ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                                  ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_REMOVE, -1);
        case ZIP_SOURCE_STAT: {
            // A new, empty archive.
            if (len < sizeof(zip_stat_t)) {
                zip_error_set(self->outputError_.get(), ZIP_ER_INVAL, 0);
                return -1;
            }
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = 0;
            st->valid = ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_REMOVE:
            return 0;
        case ZIP_SOURCE_READ:
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_TELL:
            return 0;  // nothing to read: the archive starts empty
        // Starts from an empty file and an empty buffer, so both positions are 0.
        case ZIP_SOURCE_BEGIN_WRITE:
            self->outputBuffer_.clear();
            self->outputStart_ = 0;
            if (::ftruncate(self->temporary_.Descriptor(), 0) != 0) {
                self->systemError_ = errno;
                zip_error_set(self->outputError_.get(), ZIP_ER_WRITE, errno);
                return -1;
            }
            return 0;
        case ZIP_SOURCE_WRITE: {
            const char* bytes = static_cast<const char*>(data);
            // Flushes first when the new bytes would not fit: with 200000 buffered and 100000
            // arriving, 300000 exceeds 262144, so the 200000 are written and the 100000 kept. A
            // piece that fills the buffer by itself is written at once by the second test.
            if (self->outputBuffer_.size() + len > kOutputBuffer && !self->FlushOutput()) return -1;
            self->outputBuffer_.insert(self->outputBuffer_.end(), bytes, bytes + len);
            if (self->outputBuffer_.size() >= kOutputBuffer && !self->FlushOutput()) return -1;
            return static_cast<zip_int64_t>(len);
        }
        case ZIP_SOURCE_TELL_WRITE:
            // Includes the buffered bytes, as libzip must see the position it has written to, not
            // the one the file has reached.
            return static_cast<zip_int64_t>(self->outputStart_ + self->outputBuffer_.size());
        case ZIP_SOURCE_SEEK_WRITE: {
            // The buffer can describe only one run of bytes, so it is emptied before the position
            // moves. That also makes outputStart_ the current position for SEEK_CUR and lets fstat
            // see the full length for SEEK_END.
            if (!self->FlushOutput()) return -1;
            zip_source_args_seek_t* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, self->outputError_.get());
            if (!args) return -1;
            zip_int64_t base = 0;
            if (args->whence == SEEK_CUR) {
                base = static_cast<zip_int64_t>(self->outputStart_);
            } else if (args->whence == SEEK_END) {
                struct stat st {};
                if (::fstat(self->temporary_.Descriptor(), &st) != 0) {
                    self->systemError_ = errno;
                    zip_error_set(self->outputError_.get(), ZIP_ER_SEEK, errno);
                    return -1;
                }
                base = st.st_size;
            }
            // With SEEK_END, a 1000-byte file and offset -22, the new position is 978; a position
            // before the start is refused.
            if (base + args->offset < 0) {
                zip_error_set(self->outputError_.get(), ZIP_ER_INVAL, 0);
                return -1;
            }
            self->outputStart_ = static_cast<zip_uint64_t>(base + args->offset);
            return 0;
        }
        case ZIP_SOURCE_COMMIT_WRITE:
            // The data is on the disk before the archive gets its name.
            if (!self->FlushOutput()) return -1;
            if (::fdatasync(self->temporary_.Descriptor()) != 0) {
                self->systemError_ = errno;
                zip_error_set(self->outputError_.get(), ZIP_ER_WRITE, errno);
                return -1;
            }
            return 0;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(self->outputError_.get(), data, len);
        default:
            zip_error_set(self->outputError_.get(), ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

// Runs on the closer thread during zip_close. It offers no seeking, so libzip has to take the data
// from front to back.
zip_int64_t ArchiveWriter::Impl::EntryCallback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* self = static_cast<Impl*>(ud);
    switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_READ: {
            const std::ptrdiff_t n = self->deflate_.Read(static_cast<char*>(data), static_cast<std::size_t>(len));
            // A negative count means the compressor was stopped. The error set here only makes
            // zip_close give up; a cause recorded in failure_ takes precedence in Close.
            if (n < 0) {
                zip_error_set(self->entryError_.get(), ZIP_ER_CANCELLED, 0);
                return -1;
            }
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_STAT: {
            if (len < sizeof(zip_stat_t)) {
                zip_error_set(self->entryError_.get(), ZIP_ER_INVAL, 0);
                return -1;
            }
            // Already compressed with Deflate, so libzip copies it; sizes and CRC once it is all read.
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->comp_method = ZIP_CM_DEFLATE;
            st->encryption_method = ZIP_EM_NONE;
            st->mtime = self->created_;
            st->valid = ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_MTIME;
            // libzip may ask before the data is read, when the totals are not known. The valid
            // bits tell it which fields to use, so sizes and CRC are announced only after the end.
            if (self->deflate_.Finished()) {
                st->size = self->deflate_.InputSize();
                st->comp_size = self->deflate_.OutputSize();
                st->crc = self->deflate_.Crc();
                st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
            }
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(self->entryError_.get(), data, len);
        default:
            zip_error_set(self->entryError_.get(), ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

ArchiveWriter::ArchiveWriter(const fs::path& archive, std::string entryName, WriterOptions options)
    : impl_(std::make_unique<Impl>(archive, std::move(entryName), options)) {}
// Defined here, where Impl is a complete type, because unique_ptr needs that to delete it.
ArchiveWriter::~ArchiveWriter() = default;
std::ostream& ArchiveWriter::Stream() { return impl_->Stream(); }
void ArchiveWriter::Commit() { impl_->Commit(); }
const fs::path& ArchiveWriter::ArchivePath() const { return impl_->ArchivePath(); }
const fs::path& ArchiveWriter::TemporaryPath() const { return impl_->TemporaryPath(); }
std::uint64_t ArchiveWriter::BytesIn() const { return impl_->BytesIn(); }
std::uint64_t ArchiveWriter::ArchiveSize() const { return impl_->ArchiveSize(); }
const ArchiveError* ArchiveWriter::Failure() const { return impl_->Failure(); }

// "/b/x.zip" becomes "/b/.x.zip.ziptmp". Staying in the same folder keeps the final rename within
// one directory.
fs::path ArchiveWriter::TemporaryPathFor(const fs::path& archive) {
    return archive.parent_path() / ("." + archive.filename().string() + kTemporarySuffix);
}

// Returns how many files were removed. An error while listing, such as a missing folder, ends the
// loop without an exception.
std::size_t RemoveAbandonedTemporaries(const fs::path& folder) {
    std::size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string suffix = kTemporarySuffix;
        // The name needs a dot, at least one more character and the 7-character suffix:
        // ".a.ziptmp" passes, while ".ziptmp" and "..ziptmp" do not.
        if (name.size() <= suffix.size() + 1 || name[0] != '.' || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        // A matching name is not enough, since its writer may still be at work; RemoveIfAbandoned
        // decides, and only real removals are counted.
        if (platform::RemoveIfAbandoned(it->path())) ++removed;
    }
    return removed;
}

}  // namespace archive
