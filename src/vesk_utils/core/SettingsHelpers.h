// Settings of the utility object and the helpers that keep settings in files and stores.
//
// The properties read and write the object's fields; the library gives some of them a start value
// when the object is made and never reads them afterwards. Getter: fName(); setter: fName(value).
//
// File places: INI files and the copy "duzezeza.xml" live in the program's folder (the folder of
// the running executable, not the working folder). Registry keys are stores of QSettings in its
// native format (see SettingsStore.h): the user's for save_register/load_register, the machine's
// for recurse_list. 16-bit texts go to files as UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "vesk_utils/core/HttpClient.h"
#include "vesk_utils/core/VeskState.h"

namespace vesk {

class SettingsHelpers : public virtual VeskState {
public:
    // --- properties -------------------------------------------------------------------------
    const std::u16string& fVersion() const { return c_verion; }
    void fVersion(std::u16string v) { c_verion = std::move(v); }
    const std::u16string& fSirketNO() const { return c_sirketNo; }
    void fSirketNO(std::u16string v) { c_sirketNo = std::move(v); }
    const std::u16string& fSirketID() const { return c_sirketid; }
    void fSirketID(std::u16string v) { c_sirketid = std::move(v); }
    const std::u16string& fDonemNO() const { return c_donemNo; }
    void fDonemNO(std::u16string v) { c_donemNo = std::move(v); }
    const std::u16string& fDonemYIL() const { return c_donemYil; }
    void fDonemYIL(std::u16string v) { c_donemYil = std::move(v); }
    const std::u16string& fLokasyon() const { return c_lokasyon; }
    void fLokasyon(std::u16string v) { c_lokasyon = std::move(v); }
    const std::u16string& fHxH() const { return c_HxH; }
    void fHxH(std::u16string v) { c_HxH = std::move(v); }
    std::int32_t fPortNo() const { return c_portNo; }
    void fPortNo(std::int32_t v) { c_portNo = v; }
    const std::u16string& fdosyaadi() const { return c_dosyaadi; }
    void fdosyaadi(std::u16string v) { c_dosyaadi = std::move(v); }
    const std::u16string& fdataPath() const { return c_datapath; }
    void fdataPath(std::u16string v) { c_datapath = std::move(v); }
    const std::u16string& fyedekPath() const { return c_yedekpath; }
    void fyedekPath(std::u16string v) { c_yedekpath = std::move(v); }
    bool ffakeBool() const { return c_fakebool; }
    void ffakeBool(bool v) { c_fakebool = v; }
    // fPath() (read-only) is VeskState's.
    std::int32_t fBFiyat_Kurus() const { return c_bfiyat_kurus; }
    void fBFiyat_Kurus(std::int32_t v) { c_bfiyat_kurus = v; }
    std::int32_t fMali_Donem() const { return c_mali_donem; }
    void fMali_Donem(std::int32_t v) { c_mali_donem = v; }

    // --- INI files in the program's folder ----------------------------------------------------
    // Writes `txtvalue` as `txtfield` of `section` in <program folder>/<fname>.ini (file and
    // section created when missing; other lines kept). Throws platform::EFileError when the file
    // cannot be written, std::invalid_argument for a line break in a name or value (see IniFile.h).
    void save_inifile(const std::u16string& fname, const std::u16string& section, const std::u16string& txtfield,
                      const std::u16string& txtvalue) const;
    // Three answers: "" when the file does not exist; "-1" when what is read (the value, or
    // `txtvalue` for a missing key) is empty; otherwise the value.
    //   load_inifile(u"missing", u"S", u"K", u"")  == u""
    //   load_inifile(u"app", u"S", u"nokey", u"")  == u"-1"
    //   load_inifile(u"app", u"S", u"nokey", u"5") == u"5"
    std::u16string load_inifile(const std::u16string& fname, const std::u16string& section,
                                const std::u16string& txtfield, const std::u16string& txtvalue) const;

    // --- registry helpers (native settings store) ------------------------------------------------
    // Writes `deger` as `isim` of subkey `section` of the user's key `key`. Throws
    // platform::EFileError when the store cannot be written.
    void save_register(const std::u16string& key, const std::u16string& section, const std::u16string& isim,
                       const std::u16string& deger) const;
    // The value, or "-1" when it is missing or really is "@". `deger` is not used.
    std::u16string load_register(const std::u16string& key, const std::u16string& section, const std::u16string& isim,
                                 const std::u16string& deger) const;
    // The values named exactly "PathName", "ProductId", "InstallDate" and "BuildGUID" directly under
    // the machine-wide key `keyname`, in the store's order, each followed by "|" (a value that is
    // neither text nor a whole number gives just "|"). "" when the key is missing or this process
    // may not write it.
    std::u16string recurse_list(const std::u16string& keyname) const;

    // --- files and HTTP ---------------------------------------------------------------------------
    // The first line of the UTF-8 text file `fName` without its line break (CR LF, LF or CR); ""
    // for a missing, unreadable or empty file.
    std::u16string loadParamFile(const std::u16string& fName) const;

    // One plain-http GET of `aURL` (see HttpClient.h) under the busy cursor. The body is decoded by
    // the charset of the answer's Content-Type (UTF-8, US-ASCII, ISO-8859-1, ISO-8859-9,
    // Windows-1254, UTF-16); without one, by the encoding of an XML declaration, else as UTF-8. The
    // text, followed by a line break, is then written as "duzezeza.xml" in the program's folder
    // (UTF-8, replacing the older copy only once the new one is complete).
    // Throws EHttpError for a failed request or a status other than 2xx (no copy is written then),
    // platform::EFileError when the copy cannot be written. The cursor is restored on every path.
    std::u16string GetXML(const std::u16string& aURL) const;

protected:
    // Only the most-derived object constructs the virtual base VeskState; this initializer is never
    // used (the class cannot be made on its own).
    SettingsHelpers() : VeskState(std::u16string()) {}
};

// Decodes an HTTP body by the charset named in `contentType` (see GetXML). Exposed for tests.
std::u16string DecodeHttpBody(const std::string& body, const std::string& contentType);

}  // namespace vesk
