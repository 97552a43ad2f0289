#include "archive/EntryReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <streambuf>
#include <system_error>
#include <thread>
#include <vector>

#include "archive/LibZip.h"
#include "archive/ZipFiles.h"
#include "platform/Text.h"

namespace archive {

namespace fs = std::filesystem;
using detail::Translate;
using detail::ZipError;
using detail::ZipFileHandle;
using detail::ZipHandle;

std::string ScriptEntryName(const fs::path& archive) {
    const std::string name = archive.filename().string();
    const auto dot = name.rfind('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ".sql";
}

namespace {

constexpr std::size_t kCompressedBlock = 256 * 1024;
constexpr std::size_t kBlock = 256 * 1024;

std::string Quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

// Whether the file starts like a zip archive (a local header or an empty archive's end record):
// such a file that libzip cannot open is a damaged archive, not some other kind of file.
bool StartsLikeZip(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char head[4] = {0, 0, 0, 0};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    return n == 4 && head[0] == 'P' && head[1] == 'K' &&
           ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6) || (head[2] == 7 && head[3] == 8));
}

ZipHandle OpenArchive(const fs::path& path) {
    // The file itself first, so that a missing or unreadable file is told apart by its reason.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ArchiveError(ErrorKind::System, "Cannot open file " + Quoted(path), errno);
    struct stat st {};
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    if (folder) throw ArchiveError(ErrorKind::System, "Cannot open file " + Quoted(path), EISDIR);
    int code = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    // libzip's stricter checks refuse a directory that holds one name twice ("File already exists"):
    // opened without them, the entries are matched by name below, so that a script of that name is
    // refused as duplicated and a duplicate of another name does not matter. They also refuse a local
    // header that disagrees with the directory ("Zip archive inconsistent"), as Info-ZIP's streamed
    // form does (its local headers give the size but not the CRC of data followed by a descriptor):
    // the directory's values are the ones read by. The script's own data is checked as it is read.
    if (!za && (code == ZIP_ER_EXISTS || code == ZIP_ER_INCONS)) za = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!za) {
        ZipError error(code);
        ArchiveError e = Translate(error.get(), "Cannot read archive " + Quoted(path));
        if (e.Kind() == ErrorKind::NotZip) {
            if (StartsLikeZip(path)) throw ArchiveError(ErrorKind::Damaged, "Damaged archive " + Quoted(path) + ": " + zip_error_strerror(error.get()));
            throw ArchiveError(ErrorKind::NotZip, "Not a zip archive: " + Quoted(path));
        }
        throw e;
    }
    return ZipHandle(za);
}

struct Chosen {
    zip_uint64_t index = 0;
    zip_stat_t stat{};
    std::string name;
};

Chosen FindEntry(zip_t* za, const fs::path& path, std::string_view wanted) {
    const zip_int64_t count = zip_get_num_entries(za, 0);
    if (count < 0) throw Translate(za, "Cannot read archive " + Quoted(path));
    if (count == 0 && fs::file_size(path) == 0) throw ArchiveError(ErrorKind::NotZip, "Not a zip archive: " + Quoted(path));
    std::vector<zip_uint64_t> exact, folded;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        // The name as libzip decodes it (UTF-8) and the stored bytes: either may match.
        const char* decoded = zip_get_name(za, i, ZIP_FL_ENC_GUESS);
        const char* raw = zip_get_name(za, i, ZIP_FL_ENC_RAW);
        bool isExact = false, isFolded = false;
        for (const char* n : {decoded, raw}) {
            if (!n) continue;
            const std::string name = n;
            if (!name.empty() && name.back() == '/') continue;  // a folder
            const std::string bare = BareEntryName(name);
            if (bare.empty()) continue;
            isExact = isExact || bare == wanted;
            isFolded = isFolded || platform::SameTextAscii(bare, wanted);
        }
        if (isExact) exact.push_back(i);
        if (isFolded) folded.push_back(i);
    }
    const std::vector<zip_uint64_t>& found = exact.empty() ? folded : exact;
    const std::string where = " \"" + std::string(wanted) + "\" in " + Quoted(path);
    if (found.empty()) throw ArchiveError(ErrorKind::EntryMissing, "No entry" + where);
    if (found.size() > 1) throw ArchiveError(ErrorKind::EntryDuplicated, "More than one entry" + where);
    Chosen c;
    c.index = found[0];
    zip_stat_init(&c.stat);
    if (zip_stat_index(za, c.index, 0, &c.stat) != 0) throw Translate(za, "Cannot read archive " + Quoted(path));
    c.name = (c.stat.valid & ZIP_STAT_NAME) && c.stat.name ? c.stat.name : std::string(wanted);
    const std::string what = "Entry \"" + c.name + "\" in " + Quoted(path);
    if ((c.stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && c.stat.encryption_method != ZIP_EM_NONE)
        throw ArchiveError(ErrorKind::Encrypted, what + " is encrypted");
    if (!(c.stat.valid & ZIP_STAT_COMP_METHOD) ||
        (c.stat.comp_method != ZIP_CM_STORE && c.stat.comp_method != ZIP_CM_DEFLATE))
        throw ArchiveError(ErrorKind::Unsupported, what + " uses an unsupported compression method");
    if (!(c.stat.valid & ZIP_STAT_SIZE) || !(c.stat.valid & ZIP_STAT_CRC))
        throw ArchiveError(ErrorKind::Damaged, what + " has no recorded size or checksum");
    return c;
}

}  // namespace

// The entry's data block by block: compressed bytes from libzip (as stored), inflated here, counted
// and checked. Used by one thread at a time.
class EntrySource {
public:
    EntrySource(const fs::path& path, std::string_view wanted) : archive_(OpenArchive(path)) {
        const Chosen c = FindEntry(archive_.get(), path, wanted);
        name_ = c.name;
        what_ = "Entry \"" + name_ + "\" in " + Quoted(path);
        declared_ = c.stat.size;
        declaredCrc_ = c.stat.crc;
        stored_ = c.stat.comp_method == ZIP_CM_STORE;
        file_.reset(zip_fopen_index(archive_.get(), c.index, ZIP_FL_COMPRESSED));
        if (!file_) throw Translate(archive_.get(), "Cannot read " + what_);
        if (!stored_) {
            if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) throw ArchiveError(ErrorKind::System, "Cannot read " + what_, ENOMEM);
            inflating_ = true;
            in_.resize(kCompressedBlock);
        }
        crc_ = crc32(0L, Z_NULL, 0);
    }
    ~EntrySource() {
        if (inflating_) inflateEnd(&z_);
    }
    EntrySource(const EntrySource&) = delete;
    EntrySource& operator=(const EntrySource&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& What() const { return what_; }
    std::uint64_t Declared() const { return declared_; }

    // Puts the next block into `block` (at most kBlock bytes), checked: nothing beyond the recorded
    // size, and the entry's end (length and checksum) confirmed before its last block is given.
    // True when it is the last.
    bool Next(std::vector<char>& block) {
        block.resize(kBlock);
        std::size_t n = 0;
        bool atEnd = false;
        while (n < block.size()) {
            const std::size_t got = Produce(block.data() + n, block.size() - n);
            n += got;
            if (got == 0 || streamEnd_) {
                atEnd = true;
                break;
            }
        }
        block.resize(n);
        produced_ += n;
        if (produced_ > declared_) Fail(ErrorKind::TooLarge, ": the data is longer than its recorded size");
        crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(n));
        if (produced_ == declared_ && !atEnd) {
            char extra[1];
            if (Produce(extra, sizeof extra) != 0) Fail(ErrorKind::TooLarge, ": the data is longer than its recorded size");
            atEnd = true;
        }
        if (atEnd) {
            if (produced_ < declared_) Fail(ErrorKind::Damaged, ": the data ends before its recorded size");
            if (crc_ != declaredCrc_) Fail(ErrorKind::CrcMismatch, ": CRC-32 mismatch");
        }
        return atEnd;
    }

private:
    [[noreturn]] void Fail(ErrorKind kind, const std::string& text) { throw ArchiveError(kind, what_ + text); }

    [[noreturn]] void FailRead() { throw Translate(zip_file_get_error(file_.get()), "Cannot read " + what_); }

    // Reads stored bytes into `dst`; 0 at the end of the entry's data.
    std::size_t ReadStored(char* dst, std::size_t n) {
        const zip_int64_t got = zip_fread(file_.get(), dst, n);
        if (got < 0) FailRead();
        return static_cast<std::size_t>(got);
    }

    // Inflates into `dst` up to `n` bytes; sets streamEnd_ at the end of the Deflate stream.
    std::size_t Inflate(char* dst, std::size_t n) {
        z_.next_out = reinterpret_cast<Bytef*>(dst);
        z_.avail_out = static_cast<uInt>(n);
        while (z_.avail_out > 0 && !streamEnd_) {
            if (z_.avail_in == 0 && !compressedEnd_) {
                const std::size_t got = ReadStored(in_.data(), in_.size());
                if (got == 0) compressedEnd_ = true;
                z_.next_in = reinterpret_cast<Bytef*>(in_.data());
                z_.avail_in = static_cast<uInt>(got);
            }
            const uInt before = z_.avail_out;
            const int rc = inflate(&z_, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                streamEnd_ = true;
            } else if (rc == Z_MEM_ERROR) {
                throw ArchiveError(ErrorKind::System, "Cannot read " + what_, ENOMEM);
            } else if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR) {
                Fail(ErrorKind::Damaged, ": invalid compressed data");
            } else if (z_.avail_in == 0 && compressedEnd_ && z_.avail_out == before) {
                Fail(ErrorKind::Damaged, ": the compressed data is cut short");
            }
        }
        return n - z_.avail_out;
    }

    std::size_t Produce(char* dst, std::size_t n) { return stored_ ? ReadStored(dst, n) : Inflate(dst, n); }

    ZipHandle archive_;
    ZipFileHandle file_;
    std::string name_, what_;
    std::uint64_t declared_ = 0;
    zip_uint32_t declaredCrc_ = 0;
    bool stored_ = false;
    z_stream z_{};
    bool inflating_ = false;
    std::vector<char> in_;
    bool compressedEnd_ = false, streamEnd_ = false;
    std::uint64_t produced_ = 0;
    uLong crc_ = 0;
};

// The stream's buffer. A thread of its own reads and inflates up to kBlocksAhead blocks ahead of
// the reader, so that inflating overlaps with what the reader does with the data; the blocks, and
// a fault in place of the block it spoiled, reach the reader in order.
class EntryReader::Buffer : public std::streambuf {
public:
    Buffer(const fs::path& path, std::string_view wanted) : source_(path, wanted) {
        setg(nullptr, nullptr, nullptr);
        try {
            reader_ = std::thread([this] { ReadAhead(); });
        } catch (const std::system_error& e) {
            throw ArchiveError(ErrorKind::System, "Cannot read " + source_.What(), e.code().value());
        }
    }
    ~Buffer() override {
        {
            std::lock_guard<std::mutex> lock(lock_);
            stopping_ = true;
        }
        room_.notify_all();
        reader_.join();
    }

    const std::string& Name() const { return source_.Name(); }
    std::uint64_t Declared() const { return source_.Declared(); }
    std::uint64_t Position() const {
        return parked_ ? source_.Declared() : blockStart_ + static_cast<std::uint64_t>(gptr() - eback());
    }

    void ReadToEndAndCheck() {
        Unpark(Held());
        while (!ended_) {
            setg(eback(), egptr(), egptr());
            Fill();
        }
        setg(eback(), egptr(), egptr());
    }

protected:
    int_type underflow() override {
        if (parked_) return traits_type::eof();
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (ended_) return traits_type::eof();
        Fill();
        return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
    }

    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
        const auto cur = static_cast<off_type>(Position());
        off_type target = off;
        if (dir == std::ios_base::cur) target = cur + off;
        else if (dir == std::ios_base::end) target = static_cast<off_type>(source_.Declared()) + off;
        return SeekTo(target);
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
        return SeekTo(static_cast<off_type>(pos));
    }

    std::streamsize showmanyc() override { return ended_ || parked_ ? -1 : 0; }

private:
    static constexpr std::size_t kBlocksAhead = 4;

    // A block read ahead, or the fault met instead of it.
    struct Block {
        std::vector<char> data;
        bool last = false;
        std::exception_ptr fault;
    };

    // The reading thread: blocks into ready_ until the last one, a fault, or the reader's end.
    void ReadAhead() {
        for (;;) {
            Block block;
            {
                std::lock_guard<std::mutex> lock(lock_);
                if (!spare_.empty()) {
                    block.data = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            try {
                block.last = source_.Next(block.data);
            } catch (...) {
                block.fault = std::current_exception();
                block.last = true;
            }
            const bool last = block.last;
            {
                std::unique_lock<std::mutex> lock(lock_);
                room_.wait(lock, [this] { return stopping_ || ready_.size() < kBlocksAhead; });
                if (stopping_) return;
                ready_.push_back(std::move(block));
            }
            filled_.notify_one();
            if (last) return;
        }
    }

    std::uint64_t Held() const { return static_cast<std::uint64_t>(egptr() - eback()); }

    pos_type SeekTo(off_type target) {
        if (target < 0) return pos_type(off_type(-1));
        const auto t = static_cast<std::uint64_t>(target);
        if (t >= blockStart_ && t <= blockStart_ + Held()) {
            Unpark(t - blockStart_);
            return pos_type(target);
        }
        if (t == source_.Declared()) {
            // The end is reported, not reached: reading stops until the reader seeks back.
            if (!parked_) {
                parked_ = true;
                setg(eback(), egptr(), egptr());
            }
            return pos_type(target);
        }
        return pos_type(off_type(-1));
    }

    void Unpark(std::uint64_t offsetInBlock) {
        parked_ = false;
        setg(eback(), eback() + offsetInBlock, egptr());
    }

    // The next block from the reading thread. A fault is thrown by this read and by every later one.
    void Fill() {
        blockStart_ += Held();
        setg(nullptr, nullptr, nullptr);
        if (fault_) std::rethrow_exception(fault_);
        Block next;
        {
            std::unique_lock<std::mutex> lock(lock_);
            filled_.wait(lock, [this] { return !ready_.empty(); });
            next = std::move(ready_.front());
            ready_.pop_front();
            if (current_.capacity() > 0) spare_.push_back(std::move(current_));
        }
        room_.notify_one();
        current_ = std::move(next.data);
        if (next.fault) {
            fault_ = next.fault;
            std::rethrow_exception(fault_);
        }
        ended_ = next.last;
        setg(current_.data(), current_.data(), current_.data() + current_.size());
    }

    EntrySource source_;
    // The reader's side.
    std::vector<char> current_;
    std::exception_ptr fault_;
    bool ended_ = false, parked_ = false;
    std::uint64_t blockStart_ = 0;
    // Shared with the reading thread, under lock_.
    std::mutex lock_;
    std::condition_variable filled_, room_;
    std::deque<Block> ready_;
    std::vector<std::vector<char>> spare_;
    bool stopping_ = false;
    std::thread reader_;
};

EntryReader::EntryReader(const fs::path& archive) : EntryReader(archive, ScriptEntryName(archive)) {}

EntryReader::EntryReader(const fs::path& archive, std::string_view entryName)
    : buffer_(std::make_unique<Buffer>(archive, entryName)), stream_(std::make_unique<std::istream>(buffer_.get())) {
    stream_->exceptions(std::ios_base::badbit);
}

EntryReader::~EntryReader() = default;

std::istream& EntryReader::Stream() { return *stream_; }
const std::string& EntryReader::EntryName() const { return buffer_->Name(); }
std::uint64_t EntryReader::DeclaredSize() const { return buffer_->Declared(); }
std::uint64_t EntryReader::Position() const { return buffer_->Position(); }
void EntryReader::ReadToEndAndCheck() { buffer_->ReadToEndAndCheck(); }

void CheckEntry(const fs::path& archive, std::string_view entryName) {
    EntryReader reader(archive, entryName);
    reader.ReadToEndAndCheck();
}

}  // namespace archive
