/*
 * Wraps libcrypto's EVP interface in functions that take and return plain byte strings. The four
 * AES functions check the key and vector sizes and then share one cipher routine, while hashing,
 * Base64 and random bytes each rest on a single library call. Failed calls end in one helper that
 * turns OpenSSL's queued error into a CryptoError. Nothing is kept here between calls.
 */
#include "vesk_utils/core/OpenSslAdapter.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace vesk::crypto {
namespace {

// ERR_get_error takes the oldest entry off the thread's error queue; the rest is cleared before
// the throw, so that a later failure does not report a leftover error. With an empty queue the
// text is just `what`.
[[noreturn]] void Fail(const char* what) {
    std::string text = what;
    const unsigned long code = ERR_get_error();
    if (code != 0) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        text += ": ";
        text += buf;
    }
    ERR_clear_error();
    throw CryptoError(text);
}

// Lets unique_ptr release the context on every exit, including the throws from Fail.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Runs one cipher over `data` without padding; the caller checks the sizes.
std::string RunCipher(const EVP_CIPHER* cipher, bool encrypt, std::string_view key, std::string_view iv,
                      std::string_view data) {
    // With padding off only whole blocks can be finished, so a length of 20 is refused here while
    // 0 and 32 pass.
    if (data.size() % 16 != 0) throw CryptoError("AES data is not a multiple of the block size");
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) Fail("EVP_CIPHER_CTX_new");
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    // ECB has no vector; its callers pass an empty one, which becomes a null pointer.
    const auto* v = iv.empty() ? nullptr : reinterpret_cast<const unsigned char*>(iv.data());
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, v, encrypt ? 1 : 0) != 1) Fail("EVP_CipherInit_ex");
    // EVP pads by default: left on, encryption would add bytes and decryption would try to strip
    // them.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // One block more than the input leaves room for what EVP may write; the string is cut to the
    // real length at the end.
    std::string out(data.size() + 16, '\0');
    int n1 = 0;
    int n2 = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &n1, reinterpret_cast<const unsigned char*>(data.data()),
                         static_cast<int>(data.size())) != 1)
        Fail("EVP_CipherUpdate");
    if (EVP_CipherFinal_ex(ctx.get(), o + n1, &n2) != 1) Fail("EVP_CipherFinal_ex");
    out.resize(static_cast<std::size_t>(n1 + n2));
    return out;
}

// The ECB functions pass an empty vector with size 0, so the second test holds for them.
void CheckKey(std::string_view key, std::size_t size, std::string_view iv, std::size_t ivSize) {
    if (key.size() != size || iv.size() != ivSize) throw CryptoError("AES key or vector of the wrong size");
}

}  // namespace

std::string Aes256CbcEncrypt(std::string_view key, std::string_view iv, std::string_view data) {
    CheckKey(key, 32, iv, 16);
    return RunCipher(EVP_aes_256_cbc(), true, key, iv, data);
}

std::string Aes256CbcDecrypt(std::string_view key, std::string_view iv, std::string_view data) {
    CheckKey(key, 32, iv, 16);
    return RunCipher(EVP_aes_256_cbc(), false, key, iv, data);
}

std::string Aes128EcbEncrypt(std::string_view key, std::string_view data) {
    CheckKey(key, 16, {}, 0);
    return RunCipher(EVP_aes_128_ecb(), true, key, {}, data);
}

std::string Aes128EcbDecrypt(std::string_view key, std::string_view data) {
    CheckKey(key, 16, {}, 0);
    return RunCipher(EVP_aes_128_ecb(), false, key, {}, data);
}

std::string Sha1(std::string_view data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // EVP_Digest creates, uses and frees (and so wipes) its own context.
    if (EVP_Digest(data.data(), data.size(), md, &len, EVP_sha1(), nullptr) != 1) Fail("EVP_Digest");
    return std::string(reinterpret_cast<const char*>(md), len);
}

std::string Base64Encode(std::string_view data) {
    if (data.empty()) return {};
    // Four characters for each started group of three bytes, plus the zero that EVP_EncodeBlock
    // appends: 5 bytes need 4 * 2 + 1 = 9, cut to 8 below.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    if (n < 0) Fail("EVP_EncodeBlock");
    out.resize(static_cast<std::size_t>(n));
    return out;
}

void RandomBytes(unsigned char* out, std::size_t size) {
    if (RAND_bytes(out, static_cast<int>(size)) != 1) Fail("RAND_bytes");
}

}  // namespace vesk::crypto
