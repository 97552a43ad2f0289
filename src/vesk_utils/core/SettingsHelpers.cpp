/*
 * Keeps settings in INI files beside the program and in the native settings store, and fetches
 * text over HTTP. Access to the INI files and the store is left to IniFile and settings_store; the
 * methods here convert between 16-bit text and UTF-8 where files are involved and map missing
 * values to the agreed answers. GetXML joins a request, the charset decoding done by the free
 * functions, and a replacement of the local copy by rename. The methods are const and change no
 * field of the object.
 */
#include "vesk_utils/core/SettingsHelpers.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <unistd.h>

#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "vesk_utils/core/BusyCursor.h"
#include "vesk_utils/core/IniFile.h"
#include "vesk_utils/core/SettingsStore.h"

namespace vesk {
namespace {

std::string U8(const std::u16string& s) { return platform::Utf16ToUtf8(s); }
std::u16string U16(const std::string& s) { return platform::Utf8ToUtf16(s); }

std::filesystem::path ProgramFolderFile(const std::u16string& name) {
    return platform::ProgramFolder() / std::filesystem::path(U8(name));
}

// The value of parameter `param` ("charset") in a header value such as "text/xml; charset=UTF-8".
std::string HeaderParam(const std::string& header, const std::string& param) {
    // The value is cut from this lower-case copy, so DecodeHttpBody can compare charset names
    // directly. `param` must be given in lower case.
    const std::string lower = platform::AsciiLower(header);
    std::size_t pos = 0;
    while ((pos = lower.find(param, pos)) != std::string::npos) {
        // A hit counts only at the start of a parameter: in "xcharset=a; charset=utf-8" the first
        // one follows an "x" and is passed over.
        const bool startsWord = pos == 0 || lower[pos - 1] == ';' || lower[pos - 1] == ' ' || lower[pos - 1] == '\t';
        std::size_t eq = pos + param.size();
        while (eq < lower.size() && lower[eq] == ' ') ++eq;
        if (startsWord && eq < lower.size() && lower[eq] == '=') {
            std::size_t b = eq + 1;
            while (b < lower.size() && lower[b] == ' ') ++b;
            std::size_t e = b;
            // A quoted value runs to the matching quote mark, or to the end of the header when
            // there is none; an unquoted one stops at a semicolon, blank or tab.
            if (b < lower.size() && (lower[b] == '"' || lower[b] == '\'')) {
                const char q = lower[b++];
                e = lower.find(q, b);
                if (e == std::string::npos) e = lower.size();
            } else {
                while (e < lower.size() && lower[e] != ';' && lower[e] != ' ' && lower[e] != '\t') ++e;
            }
            return lower.substr(b, e - b);
        }
        pos += param.size();
    }
    return {};
}

// The encoding named by an XML declaration at the start of the body, or "".
std::string XmlDeclarationEncoding(const std::string& body) {
    // rfind with position 0 tests only the start of the body. A byte order mark may stand before
    // the declaration and is skipped.
    std::size_t start = body.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    if (body.compare(start, 5, "<?xml") != 0) return {};
    const std::size_t end = body.find("?>", start);
    if (end == std::string::npos) return {};
    // Searching only inside the declaration keeps an "encoding" further down in the document from
    // being taken for it.
    const std::string decl = platform::AsciiLower(body.substr(start, end - start));
    const std::size_t enc = decl.find("encoding");
    if (enc == std::string::npos) return {};
    std::size_t q = decl.find_first_of("\"'", enc);
    if (q == std::string::npos) return {};
    // The closing mark must be of the same kind as the opening one.
    const std::size_t close = decl.find(decl[q], q + 1);
    if (close == std::string::npos) return {};
    return decl.substr(q + 1, close - q - 1);
}

// `bigEndian` is only the default: a byte order mark overrides it and is left out of the result.
// The bytes FE FF 00 41 give "A" even when it is false.
std::u16string DecodeUtf16(const std::string& body, bool bigEndian) {
    std::u16string out;
    std::size_t i = 0;
    if (body.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(body[0]);
        const auto b1 = static_cast<unsigned char>(body[1]);
        if (b0 == 0xFF && b1 == 0xFE) { bigEndian = false; i = 2; }
        else if (b0 == 0xFE && b1 == 0xFF) { bigEndian = true; i = 2; }
    }
    // Units are copied one by one, so surrogate pairs pass through unchanged; an odd last byte is
    // dropped.
    for (; i + 1 < body.size(); i += 2) {
        const auto a = static_cast<unsigned char>(body[i]);
        const auto b = static_cast<unsigned char>(body[i + 1]);
        out.push_back(static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a)));
    }
    return out;
}

}  // namespace

std::u16string DecodeHttpBody(const std::string& body, const std::string& contentType) {
    std::string cs = HeaderParam(contentType, "charset");
    // The header takes precedence; the declaration is consulted only when the header names no
    // charset.
    if (cs.empty()) cs = XmlDeclarationEncoding(body);
    if (cs == "iso-8859-1" || cs == "latin1" || cs == "iso_8859-1" || cs == "l1") return platform::Latin1ToUtf16(body);
    if (cs == "iso-8859-9" || cs == "latin5" || cs == "iso_8859-9" || cs == "l5") return platform::Iso88599ToUtf16(body);
    if (cs == "windows-1254" || cs == "cp1254") return platform::Cp1254ToUtf16(body);
    if (cs == "utf-16" || cs == "utf-16le") return DecodeUtf16(body, false);
    if (cs == "utf-16be") return DecodeUtf16(body, true);
    // UTF-8, US-ASCII, an unknown charset or none: UTF-8 (a byte order mark is dropped).
    std::string_view v = body;
    if (v.substr(0, 3) == "\xEF\xBB\xBF") v.remove_prefix(3);
    return platform::Utf8ToUtf16(v);
}

void SettingsHelpers::save_inifile(const std::u16string& fname, const std::u16string& section,
                                   const std::u16string& txtfield, const std::u16string& txtvalue) const {
    IniFile ini(ProgramFolderFile(fname + u".ini"));
    ini.Write(U8(section), U8(txtfield), U8(txtvalue));
    ini.Save();
}

std::u16string SettingsHelpers::load_inifile(const std::u16string& fname, const std::u16string& section,
                                             const std::u16string& txtfield, const std::u16string& txtvalue) const {
    const auto file = ProgramFolderFile(fname + u".ini");
    std::error_code ec;
    // The error_code form does not throw, so a path that cannot be examined is answered like a
    // missing file.
    if (!std::filesystem::exists(file, ec)) return {};
    const IniFile ini(file);
    const std::string value = ini.ReadString(U8(section), U8(txtfield), U8(txtvalue));
    return value.empty() ? u"-1" : U16(value);
}

void SettingsHelpers::save_register(const std::u16string& key, const std::u16string& section,
                                    const std::u16string& isim, const std::u16string& deger) const {
    settings_store::WriteUserString(key, section, isim, deger);
}

std::u16string SettingsHelpers::load_register(const std::u16string& key, const std::u16string& section,
                                              const std::u16string& isim, const std::u16string& /*deger*/) const {
    // A missing value becomes "@" and so shares the test below with a stored "@". A stored empty
    // text is returned as it is, unlike in load_inifile.
    const std::u16string v = settings_store::ReadUserString(key, section, isim).value_or(u"@");
    return v == u"@" ? u"-1" : v;
}

std::u16string SettingsHelpers::recurse_list(const std::u16string& keyname) const {
    const auto values = settings_store::ReadMachineKeyForWrite(keyname);
    if (!values) return {};
    std::u16string out;
    for (const auto& [name, value] : *values) {
        // The result carries no names, and an absent value leaves no empty field: if only
        // ProductId "7" and BuildGUID "x" exist, in that order, it is "7|x|".
        if (name == u"PathName" || name == u"ProductId" || name == u"InstallDate" || name == u"BuildGUID") {
            out += value.value_or(std::u16string());
            out += u'|';
        }
    }
    return out;
}

std::u16string SettingsHelpers::loadParamFile(const std::u16string& fName) const {
    std::ifstream in(std::filesystem::path(U8(fName)), std::ios::binary);
    if (!in) return {};
    std::string line;
    char c;
    while (in.get(c)) {
        // Stopping at either character handles CR LF as well, since the rest of the file is not
        // read.
        if (c == '\n' || c == '\r') break;
        line.push_back(c);
    }
    // Left in place, the mark would become the first character of the returned text.
    if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    return U16(line);
}

std::u16string SettingsHelpers::GetXML(const std::u16string& aURL) const {
    BusyCursorScope busy;
    const HttpResponse r = HttpGet(U8(aURL));
    if (r.status < 200 || r.status > 299)
        throw EHttpError(r.statusLine.empty() ? "HTTP error " + std::to_string(r.status) : r.statusLine, r.status);
    const std::u16string text = DecodeHttpBody(r.body, r.contentType);

    // Write the copy beside the program through a temporary file, so that a failed write never
    // leaves a half-written copy in place of the older one.
    const auto file = ProgramFolderFile(u"duzezeza.xml");
    auto tmp = file;
    // The process id keeps two running programs from writing the same temporary file. It lies in
    // the target's folder, so the rename stays within one file system.
    tmp += ".tmp" + std::to_string(::getpid());
    // With an error code the clean-up calls to remove do not throw, so the EFileError is what the
    // caller sees.
    std::error_code ec;
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw platform::EFileError("Cannot create file \"" + file.string() + "\"");
        out << U8(text) << '\n';
        // Pushes the buffered bytes out so that a write error, such as a full disk, shows in the
        // test below, before the older copy is replaced.
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(tmp, ec);
            throw platform::EFileError("Cannot write file \"" + file.string() + "\"");
        }
    }
    // Runs after the block above has closed the stream.
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        throw platform::EFileError("Cannot write file \"" + file.string() + "\"");
    }
    // The line break added to the file is not part of the returned text.
    return text;
}

}  // namespace vesk
