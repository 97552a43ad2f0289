// The utility core's one door to OpenSSL (libcrypto): raw AES block modes without padding, SHA-1,
// Base64 encoding and random bytes. Nothing else in the code base includes an OpenSSL header.
//
// All functions work on byte strings (std::string of bytes). Errors of the library come out as
// CryptoError with OpenSSL's own error text.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vesk::crypto {

class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// AES-256 in CBC mode, no padding. key: 32 bytes, iv: 16 bytes, data: a multiple of 16 bytes.
std::string Aes256CbcEncrypt(std::string_view key, std::string_view iv, std::string_view data);
std::string Aes256CbcDecrypt(std::string_view key, std::string_view iv, std::string_view data);

// AES-128 in ECB mode, no padding. key: 16 bytes, data: a multiple of 16 bytes.
std::string Aes128EcbEncrypt(std::string_view key, std::string_view data);
std::string Aes128EcbDecrypt(std::string_view key, std::string_view data);

// SHA-1 digest (FIPS 180) of the bytes: 20 raw bytes.
std::string Sha1(std::string_view data);

// Standard Base64 with "=" padding and no line breaks.
std::string Base64Encode(std::string_view data);

// Fills `out` with `size` bytes from the system's cryptographic random source.
void RandomBytes(unsigned char* out, std::size_t size);

}  // namespace vesk::crypto
