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

// The schema query of an all-databases backup (the inner quotation marks are part of the text).
inline constexpr const char* kSchemaQuery =
    "SELECT `SCHEMA_NAME` from  `INFORMATION_SCHEMA`.`SCHEMATA` WHERE  LOCATE (\"lumora_\", SCHEMA_NAME);";

// The statements that fix the character set of a restore connection, in order.
inline constexpr const char* kRestoreSetStatements[] = {
    "SET NAMES utf8mb4",
    "SET character_set_client = utf8mb4",
    "SET character_set_results = utf8mb4",
    "SET character_set_connection = utf8mb4",
    "SET collation_connection = utf8mb4_turkish_ci",
};

}  // namespace dorsan::texts
