// Settings properties, INI files in the program's folder, the native settings store, parameter
// files and GetXML against a local HTTP server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "LocalHttpServer.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "vesk_utils/core/BusyCursor.h"
#include "vesk_utils/core/IniFile.h"
#include "vesk_utils/core/VeskUtilCore.h"

namespace fs = std::filesystem;

namespace {

// A private configuration home for the whole test process (user and machine stores), set before
// the first settings store is opened.
struct ConfigHome {
    // Parent of both stores. HOME points here as well, so the account's real settings are neither
    // read nor changed.
    fs::path root;
    ConfigHome() {
        char tmpl[] = "/tmp/vesk_settings_XXXXXX";
        root = ::mkdtemp(tmpl);
        fs::create_directories(root / "user");
        fs::create_directories(root / "machine");
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "user").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root / "machine").c_str(), 1);
    }
    // The error_code overload keeps a failed clean-up from throwing out of a destructor while the
    // process is ending.
    ~ConfigHome() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};
// The function-local static creates the folders and sets the variables once, on the first call,
// whoever makes it.
const ConfigHome& Home() {
    static ConfigHome home;
    return home;
}
// Forces that first call during static initialization, before any test runs. Without it the
// register test would open the user store through save_register before its own later call to
// Home(), and would write to the real configuration folder.
const ConfigHome& kHomeAtStart = Home();

// Binary mode returns the bytes as stored, so line ends can be compared exactly. A file that
// cannot be opened gives an empty string.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Spit(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// An INI file name in the program's folder, unique to the running test, removed afterwards.
class IniName {
public:
    // Must be built inside a running test, as current_test_info() is null elsewhere. A file left
    // by an aborted run is deleted first, so each test starts without one.
    IniName() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        name_ = std::string("vesk_ini_") + info->name();
        fs::remove(Path());
    }
    ~IniName() {
        std::error_code ec;
        fs::remove(Path(), ec);
    }
    // Leaves out the folder and the ".ini" ending that Path() adds, so a test passes only if the
    // code under test supplies both itself.
    std::u16string U() const { return std::u16string(name_.begin(), name_.end()); }
    fs::path Path() const { return platform::ProgramFolder() / (name_ + ".ini"); }

private:
    std::string name_;
};

// The program path need not exist. INI files are expected under platform::ProgramFolder(), not
// beside this path.
vesk::TVeskUtilCore MakeUtil() { return vesk::TVeskUtilCore(u"/opt/app/bin/prog"); }

TEST(SettingsTest, PropertiesStartValuesAndRoundTrip) {
    vesk::TVeskUtilCore u(u"/opt/app/bin/prog");
    EXPECT_EQ(u.fVersion(), u"1.0");
    EXPECT_EQ(u.fPortNo(), 8091);
    EXPECT_EQ(u.fdosyaadi(), u"radar.xml");
    EXPECT_EQ(u.fSirketNO(), u"");
    EXPECT_FALSE(u.ffakeBool());
    EXPECT_EQ(u.fBFiyat_Kurus(), 0);
    EXPECT_EQ(u.fMali_Donem(), 0);
    // Derived from the constructor's path by dropping the file name and keeping the final slash.
    EXPECT_EQ(u.fPath(), "/opt/app/bin/");
    EXPECT_FALSE(u.fHxH().empty());
    for (char16_t ch : u.fHxH()) EXPECT_TRUE(ch >= u'0' && ch <= u'9');

    // Each property is a pair of overloads: one argument writes, none reads.
    u.fVersion(u"2.5");
    u.fSirketNO(u"01");
    u.fSirketID(u"ŞİRKET");
    u.fDonemNO(u"3");
    u.fDonemYIL(u"2024");
    u.fLokasyon(u"İzmir");
    u.fHxH(u"token");
    u.fPortNo(9000);
    u.fdosyaadi(u"x.xml");
    u.fdataPath(u"/data");
    u.fyedekPath(u"/backup");
    u.ffakeBool(true);
    u.fBFiyat_Kurus(4);
    u.fMali_Donem(12);
    // Reads start only after all the writes, so a setter that stored into another property's field
    // would be noticed.
    EXPECT_EQ(u.fVersion(), u"2.5");
    EXPECT_EQ(u.fSirketNO(), u"01");
    EXPECT_EQ(u.fSirketID(), u"ŞİRKET");
    EXPECT_EQ(u.fDonemNO(), u"3");
    EXPECT_EQ(u.fDonemYIL(), u"2024");
    EXPECT_EQ(u.fLokasyon(), u"İzmir");
    EXPECT_EQ(u.fHxH(), u"token");
    EXPECT_EQ(u.fPortNo(), 9000);
    EXPECT_EQ(u.fdosyaadi(), u"x.xml");
    EXPECT_EQ(u.fdataPath(), u"/data");
    EXPECT_EQ(u.fyedekPath(), u"/backup");
    EXPECT_TRUE(u.ffakeBool());
    EXPECT_EQ(u.fBFiyat_Kurus(), 4);
    EXPECT_EQ(u.fMali_Donem(), 12);
}

// The result tells three situations apart: an empty text for a missing file, the caller's default
// for a missing key or section, and "-1" when the value is empty or when the key is missing and
// the default is empty too.
TEST(SettingsTest, LoadIniFileThreeAnswers) {
    const auto u = MakeUtil();
    IniName ini;
    EXPECT_EQ(u.load_inifile(ini.U(), u"Genel", u"Port", u""), u"");  // no file
    u.save_inifile(ini.U(), u"Genel", u"Port", u"3314");
    EXPECT_TRUE(fs::exists(ini.Path()));
    EXPECT_EQ(u.load_inifile(ini.U(), u"Genel", u"Port", u""), u"3314");
    EXPECT_EQ(u.load_inifile(ini.U(), u"Genel", u"Yok", u""), u"-1");  // missing key, empty default
    EXPECT_EQ(u.load_inifile(ini.U(), u"Genel", u"Yok", u"5"), u"5");  // missing key, default
    EXPECT_EQ(u.load_inifile(ini.U(), u"Başka", u"Port", u"7"), u"7");  // missing section
    u.save_inifile(ini.U(), u"Genel", u"Bos", u"");
    // The default is not used here, because the key exists; it covers absence, not emptiness.
    EXPECT_EQ(u.load_inifile(ini.U(), u"Genel", u"Bos", u"9"), u"-1");  // value really empty
}

TEST(SettingsTest, IniRoundTripKeepsLayoutAndOtherLines) {
    const auto u = MakeUtil();
    IniName ini;
    // The sample mixes a comment, a blank line, spaces around "=" and CRLF line ends, all of which
    // a plain parse-and-rewrite would lose.
    Spit(ini.Path(), "; shared with another program\r\n[Genel]\r\nPath=C:\\Data\\%APPDATA%\r\n\r\n[Diğer]\r\nA = 1\r\n");
    // "genel" finds [Genel] despite the case. The new key goes directly after the section's last
    // entry, ahead of the blank line that separates it from the next section.
    u.save_inifile(ini.U(), u"genel", u"Yeni", u"İçerik \"tırnak\"");
    // "a" matches the line "A = 1", which is rewritten whole as "a=2": the caller's spelling wins
    // and the spaces go.
    u.save_inifile(ini.U(), u"Diğer", u"a", u"2");
    // An unknown section is appended at the end. Reading "K=v=w" back gives "v=w", so a line is
    // split at its first "=" only.
    u.save_inifile(ini.U(), u"Üçüncü", u"K", u"v=w");
    EXPECT_EQ(Slurp(ini.Path()),
              "; shared with another program\r\n[Genel]\r\nPath=C:\\Data\\%APPDATA%\r\nYeni=İçerik \"tırnak\"\r\n\r\n"
              "[Diğer]\r\na=2\r\n[Üçüncü]\r\nK=v=w\r\n");
    // Percent names are returned literally, not expanded.
    EXPECT_EQ(u.load_inifile(ini.U(), u"GENEL", u"path", u""), u"C:\\Data\\%APPDATA%");
    EXPECT_EQ(u.load_inifile(ini.U(), u"Genel", u"Yeni", u""), u"İçerik \"tırnak\"");
    EXPECT_EQ(u.load_inifile(ini.U(), u"Üçüncü", u"K", u""), u"v=w");
    // Writing keeps the file's permissions.
    fs::permissions(ini.Path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The mode set above is 0640, whereas a newly created file would get 0644 under the common
    // umask of 022, so a save that lost the old mode would normally show.
    u.save_inifile(ini.U(), u"Genel", u"Yeni", u"2");
    EXPECT_EQ(fs::status(ini.Path()).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(SettingsTest, IniRejectsTextsThatWouldBreakTheLayout) {
    const auto u = MakeUtil();
    IniName ini;
    u.save_inifile(ini.U(), u"S", u"K", u"ok");
    const std::string before = Slurp(ini.Path());
    // Each of these would be read back as something else: a line break starts a new line, "K=x"
    // becomes key "K", "S]" closes the section header early and "[X" looks like a header.
    EXPECT_THROW(u.save_inifile(ini.U(), u"S", u"K", u"two\nlines"), std::invalid_argument);
    EXPECT_THROW(u.save_inifile(ini.U(), u"S", u"K=x", u"v"), std::invalid_argument);
    EXPECT_THROW(u.save_inifile(ini.U(), u"S]", u"K", u"v"), std::invalid_argument);
    EXPECT_THROW(u.save_inifile(ini.U(), u"S", u"[X", u"v"), std::invalid_argument);
    // The texts must be checked before anything is written, so a refused call leaves the file byte
    // for byte the same.
    EXPECT_EQ(Slurp(ini.Path()), before);
}

TEST(SettingsTest, IniFileUnwritableFolderRaises) {
    char tmpl[] = "/tmp/vesk_ro_XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    vesk::IniFile ini(dir / "no_such_folder" / "x.ini");
    // Changes the copy in memory only, so the missing folder is not noticed until Save.
    ini.Write("S", "K", "V");
    EXPECT_THROW(ini.Save(), platform::EFileError);
    fs::remove_all(dir);
}

TEST(SettingsTest, RegisterRoundTripInTheUserStore) {
    const auto u = MakeUtil();
    // The backslash-separated key becomes a path: folders "Software/Vesk" and the file
    // "SettingsTest.conf".
    const std::u16string key = u"Software\\Vesk\\SettingsTest";
    EXPECT_EQ(u.load_register(key, u"Genel", u"Yok", u""), u"-1");
    u.save_register(key, u"Genel", u"Sunucu", u"127.0.0.1");
    u.save_register(key, u"Genel", u"Yol", u"C:\\Veri\\%TEMP%;x");
    // A backslash inside the section name, together with non-ASCII letters, has to survive the
    // round trip.
    u.save_register(key, u"Alt\\Bölüm", u"Ad", u"Şule");
    u.save_register(key, u"Genel", u"At", u"@");
    EXPECT_EQ(u.load_register(key, u"Genel", u"Sunucu", u"ignored"), u"127.0.0.1");
    EXPECT_EQ(u.load_register(key, u"Genel", u"Yol", u""), u"C:\\Veri\\%TEMP%;x");
    EXPECT_EQ(u.load_register(key, u"Alt\\Bölüm", u"Ad", u""), u"Şule");
    // "-1" is also the answer for a missing name, so a stored "@" cannot be told from no value at
    // all.
    EXPECT_EQ(u.load_register(key, u"Genel", u"At", u""), u"-1");  // a value that really is "@"
    EXPECT_EQ(u.load_register(u"Software\\Vesk\\Other", u"Genel", u"Sunucu", u""), u"-1");
    // The store is a file under the private configuration home.
    EXPECT_TRUE(fs::exists(Home().root / "user" / "Software" / "Vesk" / "SettingsTest.conf"));
}

TEST(SettingsTest, RegisterKeyPathCannotLeaveTheConfigurationFolder) {
    const auto u = MakeUtil();
    // The ".." parts are dropped, not followed, so this key and plain "Escape" name the same
    // store, as the next check shows.
    u.save_register(u"..\\..\\Escape", u"S", u"N", u"v");
    EXPECT_EQ(u.load_register(u"Escape", u"S", u"N", u""), u"v");
    EXPECT_TRUE(fs::exists(Home().root / "user" / "Escape.conf"));
    EXPECT_FALSE(fs::exists(Home().root / "Escape.conf"));
    // Nothing is left of this key once the separators and ".." are removed, so there is no file to
    // write to.
    EXPECT_THROW(u.save_register(u"\\..\\", u"S", u"N", u"v"), platform::EFileError);
}

TEST(SettingsTest, RecurseListReadsTheFourNamesOfTheMachineKey) {
    const auto u = MakeUtil();
    // Lies under the folder that XDG_CONFIG_DIRS names, so the values come from the machine store
    // and not from the user's.
    const fs::path dir = Home().root / "machine" / "SOFTWARE" / "Microsoft" / "Windows NT";
    fs::create_directories(dir);
    // Five names are stored and four come back: CurrentBuild is filtered out. Each value is
    // followed by "|", the last one too, and the doubled backslash of the file format is read as
    // one.
    Spit(dir / "CurrentVersion.conf",
         "[General]\nBuildGUID=ffffffff-ffff\nCurrentBuild=19045\nInstallDate=1600000000\nPathName=C:\\\\Windows\n"
         "ProductId=00330-80000\n");
    // QSettings lists the names in its own (sorted) order.
    EXPECT_EQ(u.recurse_list(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"),
              u"ffffffff-ffff|1600000000|C:\\Windows|00330-80000|");
    Spit(dir / "Other.conf", "[General]\nSomething=1\n");
    // An existing key with none of the wanted names gives the same empty text as a missing key.
    EXPECT_EQ(u.recurse_list(u"SOFTWARE\\Microsoft\\Windows NT\\Other"), u"");
    EXPECT_EQ(u.recurse_list(u"SOFTWARE\\Microsoft\\Windows NT\\Missing"), u"");
    EXPECT_FALSE(fs::exists(dir / "Missing.conf"));  // never created
}

TEST(SettingsTest, LoadParamFile) {
    const auto u = MakeUtil();
    char tmpl[] = "/tmp/vesk_param_XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    // Just the first line counts. A carriage return at its end is removed even without a line
    // feed, a UTF-8 byte order mark is skipped, and a file that begins with a line break gives an
    // empty text.
    struct Case { std::string content; std::u16string first; };
    const std::vector<Case> cases = {
        {"", u""}, {"x\ny\n", u"x"}, {"x\r\ny", u"x"}, {"only", u"only"}, {"\nsecond", u""}, {"Çağrı\r", u"Çağrı"},
        {"\xEF\xBB\xBF" "bom\n", u"bom"}};
    int i = 0;
    for (const auto& k : cases) {
        // A separate file for each case, so nothing from an earlier one can be read by mistake.
        const fs::path p = dir / ("p" + std::to_string(i++));
        Spit(p, k.content);
        EXPECT_EQ(u.loadParamFile(p.u16string()), k.first) << k.content;
    }
    // A missing file looks the same to the caller as one with an empty first line; no exception is
    // raised.
    EXPECT_EQ(u.loadParamFile((dir / "missing").u16string()), u"");
    EXPECT_EQ(u.loadParamFile(dir.u16string()), u"");  // a folder cannot be read as a file
    fs::remove_all(dir);
}

TEST(SettingsTest, DecodeHttpBodyByCharset) {
    // The charset in the content type decides first, then the encoding in the XML declaration,
    // then UTF-8. Byte FE shows the difference: it is "ş" in ISO-8859-9 and "þ" in ISO-8859-1. The
    // UTF-16 row needs an explicit length, as its text contains zero bytes.
    struct Case { std::string body, type; std::u16string text; };
    const std::vector<Case> cases = {
        {"\xC5\x9F" "e", "text/xml; charset=UTF-8", u"şe"},
        {"\xFE\xDD", "text/xml; charset=ISO-8859-9", u"şİ"},
        {"\xFE\x80", "text/plain;charset=\"windows-1254\"", u"ş€"},
        {"\xFE", "text/plain; charset=iso-8859-1", u"þ"},
        {"<?xml version=\"1.0\" encoding=\"windows-1254\"?>\xFE", "text/xml", u"<?xml version=\"1.0\" encoding=\"windows-1254\"?>ş"},
        {"\xC5\x9F", "", u"ş"},
        {std::string("a\0b\0", 4), "text/plain; charset=utf-16le", u"ab"},
    };
    for (const auto& k : cases) EXPECT_EQ(vesk::DecodeHttpBody(k.body, k.type), k.text) << k.type;
}

TEST(SettingsTest, GetXmlSuccessThen404KeepsTheOlderCopy) {
    int busy = 0;
    int calls = 0;
    // Each switch on adds 1 and each switch off takes 1 away, so a balance of 0 means that they
    // are paired; the call count shows that the hook ran at all.
    vesk::SetBusyCursorHook([&](bool on) {
        busy += on ? 1 : -1;
        ++calls;
    });
    testing_support::LocalHttpServer server({
        {"/doc.xml", {200, "OK", "text/xml; charset=ISO-8859-9", "<?xml version=\"1.0\"?><a>\xDE\xFE</a>"}},
        {"/fail", {500, "Internal Server Error", "text/plain", "boom"}},
    });
    const auto u = MakeUtil();
    const fs::path copy = platform::ProgramFolder() / "duzezeza.xml";
    // Removes a copy left by an earlier run, so the one compared below must come from this
    // download.
    fs::remove(copy);

    const std::u16string url = platform::Utf8ToUtf16(server.Url("/doc.xml"));
    // The header names ISO-8859-9, where bytes DE and FE are "Ş" and "ş".
    EXPECT_EQ(u.GetXML(url), u"<?xml version=\"1.0\"?><a>Şş</a>");
    // The saved copy is UTF-8 whatever the server sent, and ends with a line feed that the
    // returned text does not have.
    EXPECT_EQ(Slurp(copy), "<?xml version=\"1.0\"?><a>Şş</a>\n");
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(calls, 2);

    try {
        u.GetXML(platform::Utf8ToUtf16(server.Url("/missing.xml")));
        ADD_FAILURE() << "404 accepted";
    } catch (const vesk::EHttpError& e) {
        EXPECT_EQ(e.Status(), 404);
        EXPECT_STREQ(e.what(), "HTTP/1.0 404 Not Found");
    }
    EXPECT_THROW(u.GetXML(platform::Utf8ToUtf16(server.Url("/fail"))), vesk::EHttpError);
    EXPECT_EQ(Slurp(copy), "<?xml version=\"1.0\"?><a>Şş</a>\n");  // the older copy is untouched
    EXPECT_EQ(busy, 0);
    // Three requests with one switch on and one off each make 6, so the cursor is also restored
    // when GetXML leaves by an exception.
    EXPECT_EQ(calls, 6);

    // A closed port and a scheme other than plain http fail the same way, without a copy change.
    int closedPort = 0;
    {
        // Borrows a port number from a server that is destroyed at the end of the block, which
        // leaves a port with nothing listening on it.
        testing_support::LocalHttpServer gone({});
        closedPort = gone.Port();
    }
    EXPECT_THROW(u.GetXML(u"http://127.0.0.1:" + platform::Utf8ToUtf16(std::to_string(closedPort)) + u"/x"), vesk::EHttpError);
    EXPECT_THROW(u.GetXML(u"file:///etc/hostname"), vesk::EHttpError);
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(Slurp(copy), "<?xml version=\"1.0\"?><a>Şş</a>\n");
    fs::remove(copy);
    // The hook holds references to this test's local counters, so it must be taken out before they
    // go out of scope.
    vesk::SetBusyCursorHook(nullptr);
}

}  // namespace
