/*
 * Maps a database error code to fixed user text through a single switch, keeping no state. An
 * empty optional means the code isn't in the table, so the caller must handle that error itself.
 */
#include "dorsan/DbErrors.h"

namespace dorsan {

std::optional<std::string> KnownDbErrorMessage(int code, const std::string& serverMessage) {
    // The mask lets a code with higher bits set still match: 66585 (65536 + 1049) is handled as
    // 1049.
    switch (code & 0xFFFF) {
        case 1044: return std::string("Kullanıcının erişim hakkı yok.");
        case 1045: return std::string("'Kullanıcı Adı' ya da 'Parola' hatalı veya  kullanıcının erişim hakkı yok.");
        case 1049: return std::string("'MySQL' sunucusu üzerinde veri tabanı bulunamadı.");
        case 1053: return std::string("Yönetici tarafından bağlantınız sonlandırıldı.");
        // The fixed text ends in a space because the server's message is joined directly to it;
        // 1451 does the same.
        case 1146: return "Gerçekleştirilmek istenen işlem için tablo bulunamadı. " + serverMessage;
        case 1205: return std::string("Başka bir kullanıcı bu kayıt üzerinde çalışıyor, daha sonra tekrar deneyiniz.");
        case 1451: return "Foreign key hatası. Ana kayıt silinemez veya güncellenemez. " + serverMessage;
        case 1452: return std::string("İşlem yapılmak istenen kayıt güncellenemedi. Kayıt silinmiş olabilir.");
        case 2003:
            return std::string("'MySQL' sunucusu ile bağlantı kurulamıyor, Sunucu ayarlarını kontrol edip tekrar deneyiniz.");
        case 2013:
            return std::string(
                "'MySQL' sunucusu ile bağlantı kurulamıyor, Ağ ve Sunucu ayarlarını kontrol edip tekrar deneyiniz.");
        default: return std::nullopt;
    }
}

}  // namespace dorsan
