# Outside libraries of the utility core and the settings of its ciphers.
#
# OpenSSL (libcrypto): AES, SHA-1, Base64      -> core/OpenSslAdapter.cpp only
# libcurl:             the one HTTP GET        -> core/HttpClient.cpp only
# Qt Core:             QSettings store         -> core/SettingsStore.cpp only
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(CURL REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core)
target_link_libraries(vesk_core PRIVATE OpenSSL::Crypto CURL::libcurl Qt6::Core)

# Cipher settings of the library (see README, "Cipher settings"). Both directions of each cipher use
# the same values, so texts enciphered by one build are read back only by a build with equal values.
set(VESK_CIPHER_FALLBACK_KEY "FYjO6bao6H2jt8g4QTdXEmD1uxMSvDH1" CACHE STRING
    "EDString/DEString: AES-256 key used when the caller's key is empty (32 printable ASCII characters)")
set(VESK_CIPHER_IV "3W0zBjANmC8y1G0V" CACHE STRING
    "EDString/DEString: CBC initialisation vector (16 printable ASCII characters)")
set(VESK_CIPHER_FILL_TEXT "tM8fDXku5uXk74OrZ9Mb8BE705Jl9fGcIT4c0NMyd" CACHE STRING
    "EDString/DEString: text that lengthens a short caller key (41 printable ASCII characters)")
set(VESK_SCRAMBLER_SEED "31707" CACHE STRING "Encrypt/Decrypt: start value of the 16-bit key register (0-65535)")
set(VESK_SCRAMBLER_MULTIPLIER "62673" CACHE STRING "Encrypt/Decrypt: 16-bit multiplier of the key register (0-65535)")
set(VESK_SCRAMBLER_ADDEND "37495" CACHE STRING "Encrypt/Decrypt: 16-bit addend of the key register (0-65535)")

function(vesk_check_cipher_text var len)
  set(value "${${var}}")
  string(LENGTH "${value}" n)
  if(NOT n EQUAL ${len})
    message(FATAL_ERROR "${var} must have exactly ${len} characters (has ${n})")
  endif()
  string(FIND "${value}" "\"" quote)
  string(FIND "${value}" "\\" backslash)
  if("${value}" MATCHES "[^!-~]" OR NOT quote EQUAL -1 OR NOT backslash EQUAL -1)
    message(FATAL_ERROR "${var} may hold printable ASCII characters other than blank, double quote and backslash")
  endif()
endfunction()
vesk_check_cipher_text(VESK_CIPHER_FALLBACK_KEY 32)
vesk_check_cipher_text(VESK_CIPHER_IV 16)
vesk_check_cipher_text(VESK_CIPHER_FILL_TEXT 41)
foreach(v VESK_SCRAMBLER_SEED VESK_SCRAMBLER_MULTIPLIER VESK_SCRAMBLER_ADDEND)
  if(NOT "${${v}}" MATCHES "^[0-9]+$" OR ${v} GREATER 65535)
    message(FATAL_ERROR "${v} must be a whole number from 0 to 65535")
  endif()
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/CipherSettings.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/vesk_utils/core/CipherSettings.h @ONLY)
target_include_directories(vesk_core PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/generated)
