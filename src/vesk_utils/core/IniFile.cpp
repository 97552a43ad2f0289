/*
 * Holds an INI file as a list of lines without their line ends and works on those lines directly,
 * so whatever is not changed survives a rewrite. The constructor loads the lines, Read and Write
 * find their place with FindSection and SectionEnd, and Save puts everything back through a
 * temporary file. Write changes memory only, so a change reaches the disk only with Save. Save
 * does not reread the file, so edits made by others since loading are replaced.
 */
#include "vesk_utils/core/IniFile.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include "platform/Errors.h"
#include "platform/Text.h"

namespace vesk {
namespace {

// Blanks around names and values are spaces and tabs only: a value keeps every other character
// as written.
std::string Trim(std::string_view s) { return std::string(platform::TrimChars(s, " \t")); }

// Section name of a header line "[name]", or nothing.
std::optional<std::string> SectionOf(const std::string& line) {
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    // The first "]" closes the name and the rest of the line is ignored, so "[ Main ] x" gives
    // "Main".
    const std::size_t close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

// Expects trimmed text; a leading blank would hide the comment sign.
bool IsComment(const std::string& t) { return !t.empty() && (t[0] == ';' || t[0] == '#'); }

// Name and value of a "name=value" line, or nothing.
std::optional<std::pair<std::string, std::string>> PairOf(const std::string& line) {
    const std::string t = Trim(line);
    if (t.empty() || IsComment(t) || t[0] == '[') return std::nullopt;
    // Only the first "=" splits, so "a=b=c" is the name "a" with the value "b=c".
    const std::size_t eq = t.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return std::make_pair(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)));
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

}  // namespace

IniFile::IniFile(std::filesystem::path file) : file_(std::move(file)) {
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) return;
    std::ifstream in(file_, std::ios::binary);
    if (!in) throw platform::EFileError("Cannot open file \"" + file_.string() + "\"");
    std::ostringstream buf;
    buf << in.rdbuf();
    std::string text = buf.str();
    // Drops the UTF-8 byte order mark, since a header on the first line would otherwise not start
    // with "[". It is not kept, so Save writes none.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    // One CR LF anywhere is enough for Save to use CR LF on each line.
    crlf_ = text.find("\r\n") != std::string::npos;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        // The last line may lack a line break. A break at the very end adds no empty line, because
        // the loop stops when start reaches the size.
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(std::move(line));
        start = nl + 1;
    }
}

// With repeated headers the first one wins, for reading and writing alike.
std::size_t IniFile::FindSection(const std::string& section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto s = SectionOf(lines_[i]);
        if (s && platform::SameTextAscii(*s, section)) return i;
    }
    return std::string::npos;
}

std::size_t IniFile::SectionEnd(std::size_t h) const {
    std::size_t i = h + 1;
    while (i < lines_.size() && !SectionOf(lines_[i])) ++i;
    return i;
}

// Searches only the first section of that name and returns the first match in it. "Name=" yields
// an empty string, which differs from nothing.
std::optional<std::string> IniFile::Read(const std::string& section, const std::string& name) const {
    const std::size_t h = FindSection(section);
    if (h == std::string::npos) return std::nullopt;
    const std::size_t end = SectionEnd(h);
    for (std::size_t i = h + 1; i < end; ++i) {
        const auto p = PairOf(lines_[i]);
        if (p && platform::SameTextAscii(p->first, name)) return p->second;
    }
    return std::nullopt;
}

std::string IniFile::ReadString(const std::string& section, const std::string& name, const std::string& def) const {
    return Read(section, name).value_or(def);
}

void IniFile::Write(const std::string& section, const std::string& name, const std::string& value) {
    // Trimmed because PairOf trims the names it reads; a key stored with outer blanks would not be
    // found again.
    const std::string key = Trim(name);
    if (HasLineBreak(section) || section.find(']') != std::string::npos)
        throw std::invalid_argument("INI section name cannot hold \"]\" or a line break");
    if (key.empty() || HasLineBreak(key) || key.find('=') != std::string::npos || key[0] == '[' || IsComment(key))
        throw std::invalid_argument("INI key name cannot be empty, hold \"=\" or a line break, or start with \"[\", \";\" or \"#\"");
    if (HasLineBreak(value)) throw std::invalid_argument("INI value cannot hold a line break");

    const std::string line = key + "=" + value;
    std::size_t h = FindSection(section);
    if (h == std::string::npos) {
        lines_.push_back("[" + section + "]");
        lines_.push_back(line);
        return;
    }
    const std::size_t end = SectionEnd(h);
    // Starts at the header, so an empty section gets its first entry directly below it. Otherwise
    // a new entry follows the last non-blank line: with the header at 0, an entry at 1, a blank at
    // 2 and the next header at 3, it goes in at 2 and the blank still separates the sections.
    std::size_t lastContent = h;
    for (std::size_t i = h + 1; i < end; ++i) {
        const auto p = PairOf(lines_[i]);
        if (p && platform::SameTextAscii(p->first, key)) {
            // The whole line is replaced, so the caller's spelling of the key and no blanks around
            // "=" are what remain.
            lines_[i] = line;
            return;
        }
        if (!Trim(lines_[i]).empty()) lastContent = i;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastContent + 1), line);
}

void IniFile::Save() const {
    const std::string eol = crlf_ ? "\r\n" : "\n";
    std::string text;
    for (const auto& l : lines_) text += l + eol;
    // A temporary file of this process beside the real one, renamed over it once complete.
    std::filesystem::path tmp = file_;
    // The process id keeps two processes from writing the same temporary file. It lies in the same
    // folder because a rename cannot cross file systems.
    tmp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw platform::EFileError("Cannot create file \"" + file_.string() + "\"");
        out << text;
        // Pushes buffered text out now, so that a full disk shows up in the check below and not
        // after the rename.
        out.flush();
        if (!out) {
            out.close();
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            throw platform::EFileError("Cannot write file \"" + file_.string() + "\"");
        }
    }
    std::error_code ec;
    const auto st = std::filesystem::status(file_, ec);
    if (!ec && std::filesystem::exists(st)) std::filesystem::permissions(tmp, st.permissions(), ec);  // keep the file's mode
    // Failing to copy the mode does not stop the save; the error is cleared before the rename sets
    // its own.
    ec.clear();
    // The rename replaces the old file in one step, so a reader sees either the old content or the
    // new.
    std::filesystem::rename(tmp, file_, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        throw platform::EFileError("Cannot write file \"" + file_.string() + "\"");
    }
}

}  // namespace vesk
