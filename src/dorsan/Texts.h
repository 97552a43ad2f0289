// The operator-facing texts of Dorsan (UTF-8). \r and \n are part of the texts where they occur.
#pragma once

namespace dorsan::texts {

inline constexpr const char* kAppTitle = "Dorsan";
inline constexpr const char* kWindowCaption = "Dorsan v3";

// Parameter checks, in parameter order.
inline constexpr const char* kParam1 = "1. parametere Otomatik İşlem: -E[vet]/-H[ayır] olabilir.";
inline constexpr const char* kParam2 = "2. parametere Görev: -B[ackup]/-R[estore] olabilir.";
inline constexpr const char* kParam3 = "3. parametere Vt: -T veya -D[atabase]DbName olabilir.";
inline constexpr const char* kParam4 =
    "4. parametere Lokasyon: -L[okal]DosyaAdı/-C[loud]HizmetAdı olabilir.\r\r\nHizmet Adı: DropBox/GoogleDrive";

// Window.
inline constexpr const char* kYedekle = "YEDEKLE";
inline constexpr const char* kGeriYukle = "GERİ YÜKLE";
inline constexpr const char* kBackupGroup = "VERİLERİ YEDEKLE";
inline constexpr const char* kRestoreGroup = "VERİLERİ GERİ YÜKLE";
inline constexpr const char* kDosyaYolu = "Dosya Yolu";
inline constexpr const char* kDosyaAdi = "Dosya Adı";
inline constexpr const char* kBrowseFolder = "Dosya Yolunu Belirleyin";
inline constexpr const char* kBrowseRestore = "Geri Yükleme Dosyaları";
inline constexpr const char* kRestoreFilter = "Yedek Dosyaları|*.zip";
inline constexpr const char* kBaslat = "BAŞLAT";
inline constexpr const char* kKapat = "KAPAT";

// Runs.
inline constexpr const char* kStatusReading = "Veriler alınıyor lütfen bekleyiniz...";
inline constexpr const char* kStatusRestoring = "Veritabanı yükleniyor...";
inline constexpr const char* kTablePrefix = "Tablo Adı: ";
inline constexpr const char* kBackupDone = " veri tabanı yedekleme işlemi tamamlanmıştır.";
inline constexpr const char* kBackupFailed = "Malesef yedekleme işlemi gerçekleştirilemedi. \r\n";
inline constexpr const char* kRestoreDone = " veri tabanı geri yükleme işlemi tamamlanmıştır.";
inline constexpr const char* kNoSelection = "Hata - Lütfen geri yüklemek istediğiniz yedekleme dosyasını seçiniz.";
inline constexpr const char* kNotZip =
    "Hata - seçilen dosya '.zip' uzantılı değil.\rLütfen yedekleme yaptığınız dosyalarından birini seçin";
inline constexpr const char* kExtractFailed = "Hata - Dll dosyasında hata tesbit edildi.";

// Checks a restore makes before the first statement reaches the server, and what it tells when
// the restore does not go as planned. A reason the library or the system gives follows on a line
// of its own.
inline constexpr const char* kStatusChecking = "Yedek denetleniyor...";
inline constexpr const char* kArchiveDamaged = "Yedekleme dosyası bozuk: ";
inline constexpr const char* kEntryMissing = "Yedekleme dosyasında beklenen betik yok: ";
inline constexpr const char* kEntryDuplicated = "Yedekleme dosyasında aynı adlı birden fazla betik var: ";
inline constexpr const char* kEntryEncrypted = "Yedekleme dosyasındaki betik şifreli: ";
inline constexpr const char* kEntryTooLarge = "Betik, yedekleme dosyasında bildirilen boyutundan büyük: ";
inline constexpr const char* kScriptUnreadable = "Hata - yedekteki betik okunamadı, veri tabanında hiçbir değişiklik yapılmadı.";
// A client command the restore would report as failing: kScriptLine, its 1-based line, ": " and the
// runner's message; with more than one, kCommandErrors and their number on the next line.
inline constexpr const char* kScriptLine = "Satır ";
inline constexpr const char* kCommandErrors = "Hatalı komut sayısı: ";
// A script that names no database before it works in one: kNoDatabaseNamed, then kScriptLine and
// the 1-based line of its first such statement on a line of its own.
inline constexpr const char* kNoDatabaseNamed =
    "Hata - yedekteki betik hiçbir veri tabanı seçmiyor (USE komutu yok); betik --databases seçeneğiyle alınmış "
    "olmalı.\rVeri tabanında hiçbir değişiklik yapılmadı.";
inline constexpr const char* kIncompleteBackup =
    "Hata - seçilen yedek eksik: yedekleme işlemi yarıda kalmış.\rVeri tabanında hiçbir değişiklik yapılmadı.";
// Followed by the size in bytes, kPacketNeeded, the size needed and kPacketEnd.
inline constexpr const char* kPacketTooSmall = "Hata - yedekteki en büyük komut ";
inline constexpr const char* kPacketNeeded = " bayt; sunucunun max_allowed_packet ayarı bunu almıyor.\rmax_allowed_packet en az ";
inline constexpr const char* kPacketEnd = " bayt olmalı. Veri tabanında hiçbir değişiklik yapılmadı.";
inline constexpr const char* kConnectionLost = "Hata - geri yükleme sırasında 'MySQL' sunucusu ile bağlantı koptu.";
inline constexpr const char* kSafetyCopyNamed = "Geri yükleme öncesi yedek: ";
inline constexpr const char* kSafetyCopyFailed = "Uyarı - geri yükleme öncesi yedek alınamadı, geri yükleme devam ediyor: ";
inline constexpr const char* kStatementsFailed = "Hata - geri yükleme sırasında hata veren komut sayısı: ";
// The name part that marks a backup taken just before a restore replaced the database.
inline constexpr const char* kSafetyCopyTag = "_geri_yukleme_oncesi";

}  // namespace dorsan::texts
