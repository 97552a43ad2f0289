/*
 * Finds the version resource in the bytes of a PE file and turns it into a PeVersionInfo. The
 * parser goes from the DOS header to the PE header, the section table and the resource directory,
 * then reads the nested version blocks it is led to. Numbers are read through a bounds-checked
 * reader that throws std::out_of_range, and the parser's single catch turns that into an empty
 * result. The variant that takes a path only loads the file and hands its bytes on.
 */
#include "vesk_utils/core/PeVersion.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <fstream>
#include <sstream>
#include "platform/Text.h"

namespace vesk {
namespace {

constexpr std::uint16_t kRtVersion = 16;
constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
// Upper limit, 256 MiB, for what ReadPeVersionInfo loads into memory.
constexpr std::size_t kMaxFile = 256u * 1024u * 1024u;

// Bounds-checked little-endian reads over the file's bytes.
class Bytes {
public:
    // Only a reference is kept, so the string must outlive this object.
    explicit Bytes(const std::string& b) : b_(b) {}
    // Compares by subtraction because off + n could wrap round; testing `off` first keeps the
    // difference from going below zero.
    bool Has(std::size_t off, std::size_t n) const { return off <= b_.size() && n <= b_.size() - off; }
    std::uint16_t U16(std::size_t off) const {
        if (!Has(off, 2)) throw std::out_of_range("pe");
        return static_cast<std::uint16_t>(B(off) | B(off + 1) << 8);
    }
    std::uint32_t U32(std::size_t off) const {
        if (!Has(off, 4)) throw std::out_of_range("pe");
        return static_cast<std::uint32_t>(B(off)) | static_cast<std::uint32_t>(B(off + 1)) << 8 |
               static_cast<std::uint32_t>(B(off + 2)) << 16 | static_cast<std::uint32_t>(B(off + 3)) << 24;
    }
    // A zero-terminated UTF-16 text starting at `off`, not beyond `end`; `next` is just past the zero.
    std::u16string Text(std::size_t off, std::size_t end, std::size_t& next) const {
        std::u16string out;
        // A text without a zero is accepted: it ends where fewer than two bytes remain before
        // `end`, and `next` is left there.
        while (off + 2 <= end) {
            const std::uint16_t c = U16(off);
            off += 2;
            if (c == 0) break;
            out.push_back(static_cast<char16_t>(c));
        }
        next = off;
        return out;
    }

private:
    unsigned B(std::size_t off) const { return static_cast<unsigned char>(b_[off]); }
    const std::string& b_;
};

// Where a section lies in the loaded image (va, vsize) and in the file (rawPtr, rawSize).
struct Section {
    std::uint32_t va, vsize, rawSize, rawPtr;
};

// Maps an address in the loaded image to a file offset through the first section that covers it.
// With va 0x3000, rawPtr 0x1200 and both sizes 0x400, rva 0x3010 gives 0x1210.
std::optional<std::size_t> RvaToOffset(const std::vector<Section>& sections, std::uint32_t rva) {
    for (const auto& s : sections) {
        const std::uint32_t size = std::max(s.vsize, s.rawSize);
        if (rva >= s.va && rva - s.va < size) {
            const std::uint32_t delta = rva - s.va;
            // A section can be larger in memory than on disk; the part past rawSize has no bytes
            // in the file.
            if (delta >= s.rawSize) return std::nullopt;
            return static_cast<std::size_t>(s.rawPtr) + delta;
        }
    }
    return std::nullopt;
}

// Rounds up to a multiple of four counted from `base`, the start of the resource, not from the
// start of the file: base 0x102 and off 0x109 are 7 apart, which becomes 8 and gives 0x10A.
std::size_t Align4(std::size_t base, std::size_t off) { return base + ((off - base + 3) & ~static_cast<std::size_t>(3)); }

// One block of the version resource: wLength, wValueLength, wType, szKey, padding, value, padding,
// children.
struct Block {
    std::u16string key;
    // Offsets count from the start of the file, and `end` is just past the block.
    std::size_t value = 0, valueBytes = 0, children = 0, end = 0;
    std::uint16_t type = 0;
};

// Reads the header and key at `off` and works out where the value and the children lie. `limit` is
// the end of the enclosing block, so a child that claims to reach beyond its parent is rejected.
Block ReadBlock(const Bytes& b, std::size_t base, std::size_t off, std::size_t limit) {
    Block k;
    const std::uint16_t length = b.U16(off);
    const std::uint16_t valueLength = b.U16(off + 2);
    k.type = b.U16(off + 4);
    if (length < 6 || off + length > limit) throw std::out_of_range("pe");
    k.end = off + length;
    std::size_t next = 0;
    k.key = b.Text(off + 6, k.end, next);
    k.value = Align4(base, next);
    // Text values count UTF-16 units (some writers count bytes; the block's end bounds both).
    k.valueBytes = k.type == 1 ? static_cast<std::size_t>(valueLength) * 2 : valueLength;
    // Padding after the key can carry the value past the end of a block that has none; pulling it
    // back makes the next line cut valueBytes to 0.
    if (k.value > k.end) k.value = k.end;
    if (k.value + k.valueBytes > k.end) k.valueBytes = k.end - k.value;
    // Rounding may put this past `end`; ForEachChild then visits nothing.
    k.children = Align4(base, k.value + k.valueBytes);
    return k;
}

// Children of a block that starts at `first` and ends at `end`.
template <typename F>
void ForEachChild(const Bytes& b, std::size_t base, std::size_t first, std::size_t end, F f) {
    std::size_t off = first;
    // Fewer than six bytes cannot hold a block header, so such a rest is ignored.
    while (off + 6 <= end) {
        const Block c = ReadBlock(b, base, off, end);
        f(c);
        off = Align4(base, c.end);  // every block is at least 6 bytes long, so this moves on
    }
}

// `start` serves both as the position of the root block and as the base for the alignment of the
// blocks below it.
PeVersionInfo ParseVersionResource(const Bytes& b, std::size_t start, std::size_t size) {
    PeVersionInfo info;
    const std::size_t limit = start + size;
    const Block root = ReadBlock(b, start, start, limit);
    if (root.key != u"VS_VERSION_INFO") throw std::out_of_range("pe");
    // A VS_FIXEDFILEINFO takes 52 bytes. Without a valid one hasFixed stays false, and the strings
    // and translations are still read.
    if (root.valueBytes >= 52 && b.U32(root.value) == kFixedSignature) {
        info.hasFixed = true;
        info.fileVersionMS = b.U32(root.value + 8);
        info.fileVersionLS = b.U32(root.value + 12);
        info.productVersionMS = b.U32(root.value + 16);
        info.productVersionLS = b.U32(root.value + 20);
    }
    ForEachChild(b, start, root.children, root.end, [&](const Block& child) {
        if (child.key == u"VarFileInfo") {
            ForEachChild(b, start, child.children, child.end, [&](const Block& var) {
                if (var.key != u"Translation") return;
                // Steps through whole pairs of four bytes; a value of 10 bytes gives two pairs and
                // the last two bytes are ignored.
                for (std::size_t p = var.value; p + 4 <= var.value + var.valueBytes; p += 4)
                    info.translations.emplace_back(b.U16(p), b.U16(p + 2));
            });
        } else if (child.key == u"StringFileInfo") {
            ForEachChild(b, start, child.children, child.end, [&](const Block& table) {
                ForEachChild(b, start, table.children, table.end, [&](const Block& str) {
                    std::size_t next = 0;
                    // An entry without value bytes is kept with an empty text, so a lookup can
                    // tell it from a missing name.
                    std::u16string value = str.valueBytes ? b.Text(str.value, str.value + str.valueBytes, next) : u"";
                    info.strings.push_back({table.key, str.key, std::move(value)});
                });
            });
        }
    });
    return info;
}

}  // namespace

std::optional<std::u16string> PeVersionInfo::StringValue(std::uint16_t language, std::uint16_t codePage,
                                                         const std::u16string& name) const {
    char buf[9];
    // Builds the table key as two groups of four digits: 0x041F and 0x04E6 give "041f04e6". The
    // ninth byte of buf is for the closing zero.
    std::snprintf(buf, sizeof buf, "%.4x%.4x", language, codePage);
    const std::u16string table(buf, buf + 8);
    // The first match wins when a name occurs twice in the table.
    for (const auto& s : strings)
        if (platform::SameTextAscii(s.table, table) && platform::SameTextAscii(s.name, name)) return s.value;
    return std::nullopt;
}

std::optional<PeVersionInfo> ParsePeVersionInfo(const std::string& bytes) {
    try {
        const Bytes b(bytes);
        if (b.U16(0) != 0x5A4D) return std::nullopt;  // "MZ"
        const std::size_t pe = b.U32(0x3C);
        if (b.U32(pe) != 0x00004550) return std::nullopt;  // "PE\0\0"
        const std::uint16_t sectionCount = b.U16(pe + 6);
        const std::uint16_t optionalSize = b.U16(pe + 20);
        // The optional header follows the 4-byte signature and the 20-byte file header.
        const std::size_t opt = pe + 24;
        const std::uint16_t magic = b.U16(opt);
        std::size_t countOff = 0;
        if (magic == 0x10B) countOff = opt + 92;        // PE32
        else if (magic == 0x20B) countOff = opt + 108;  // PE32+
        else return std::nullopt;
        // The resource directory is entry 2, so at least three must be present; entries are 8
        // bytes each and begin right after the 4-byte count.
        if (b.U32(countOff) < 3) return std::nullopt;
        const std::uint32_t resourceRva = b.U32(countOff + 4 + 2 * 8);
        if (resourceRva == 0) return std::nullopt;

        std::vector<Section> sections;
        // The stated size of the optional header, not its magic, decides where the section table
        // starts.
        const std::size_t table = opt + optionalSize;
        for (std::size_t i = 0; i < sectionCount; ++i) {
            const std::size_t s = table + i * 40;
            sections.push_back({b.U32(s + 12), b.U32(s + 8), b.U32(s + 16), b.U32(s + 20)});
        }
        const auto root = RvaToOffset(sections, resourceRva);
        if (!root) return std::nullopt;

        // Three levels: type (RT_VERSION), name (the first), language (the first) -> data entry.
        auto entries = [&](std::size_t dir) {
            // Entries with names and entries with numbers are counted separately but stored back
            // to back after the 16-byte header.
            const std::size_t count = static_cast<std::size_t>(b.U16(dir + 12)) + b.U16(dir + 14);
            return std::make_pair(dir + 16, count);
        };
        std::size_t dir = *root;
        std::optional<std::size_t> next;
        {
            const auto [first, count] = entries(dir);
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint32_t id = b.U32(first + i * 8);
                const std::uint32_t to = b.U32(first + i * 8 + 4);
                // The high bit of `id` marks a name instead of a number, the high bit of `to` a
                // subdirectory. The other 31 bits of `to` are an offset from the resource root,
                // not from the current directory.
                if (!(id & 0x80000000u) && id == kRtVersion && (to & 0x80000000u)) {
                    next = *root + (to & 0x7FFFFFFFu);
                    break;
                }
            }
        }
        if (!next) return std::nullopt;
        for (int level = 0; level < 2; ++level) {
            dir = *next;
            const auto [first, count] = entries(dir);
            if (count == 0) return std::nullopt;
            const std::uint32_t to = b.U32(first + 4);
            const bool subdir = (to & 0x80000000u) != 0;
            // The name level must lead to another directory and the language level to a data
            // entry.
            if (subdir != (level == 0)) return std::nullopt;
            next = *root + (to & 0x7FFFFFFFu);
        }
        // Unlike the directory offsets, the data entry holds an image address, so it goes through
        // the section table again.
        const std::uint32_t dataRva = b.U32(*next);
        const std::uint32_t dataSize = b.U32(*next + 4);
        const auto data = RvaToOffset(sections, dataRva);
        if (!data || !b.Has(*data, dataSize)) return std::nullopt;
        return ParseVersionResource(b, *data, dataSize);
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

std::optional<PeVersionInfo> ReadPeVersionInfo(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    char mz[2] = {};
    // Checking two bytes first refuses other files without loading them whole.
    if (!in.read(mz, 2) || mz[0] != 'M' || mz[1] != 'Z') return std::nullopt;
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    // A failed tellg gives -1, so this test covers it along with the empty file.
    if (size <= 0 || static_cast<std::size_t>(size) > kMaxFile) return std::nullopt;
    in.seekg(0);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), size)) return std::nullopt;
    return ParsePeVersionInfo(bytes);
}

}  // namespace vesk
