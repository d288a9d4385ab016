# Build-time settings. There is no configuration file, registry value or
# environment variable: these cache variables are compiled into ayarlar.hpp.

set(YAMA_TABAN_URL "http://127.0.0.1:8080/" CACHE STRING
    "Patch server base URL: https, or http for 127.0.0.1/localhost; must end with '/'")
set(IMZA_ANAHTARI "" CACHE STRING
    "Release-signing public key: 128 lowercase hex digits, X then Y. Empty: a development key is generated in the build folder")
set(ICERIK_URL "http://127.0.0.1:8080/launcher/icerik" CACHE STRING
    "Content document address (path /launcher/icerik); empty disables the content feed")
set(IZINLI_ADRESLER "qorvan.com;discord.gg;discord.com" CACHE STRING
    "Allowed link hosts: the publisher's domain, then the chat service's two domains, separated by ';'")
set(ESZAMANLI_INDIRME "12" CACHE STRING
    "Downloads in flight during an update run, each on its own connection: 1 to 64; 1 fetches one file at a time")

set(ESZAMANLI_AKIS "64" CACHE STRING
    "Downloads in flight when the server speaks HTTP/2 (streams of one connection): ESZAMANLI_INDIRME to 128; files over 256 KiB stay at ESZAMANLI_INDIRME")

set(LAUNCHER_SURUMU "0.1.0")
set(KV_PLATFORM "windows")
set(KV_ISTEMCI_ADI "Kovrax_Release.exe")

# A '%' or a bracket in the host part is refused as the launcher refuses it at
# run time: the two builds' HTTP clients would not reach the same host.
function(kv_url_denetle ad deger)
  if(NOT deger MATCHES "^(https://[^]/?#@ %[\\]+/|http://(127\\.0\\.0\\.1|localhost)(:[0-9]+)?/)")
    message(FATAL_ERROR "${ad}='${deger}' is not valid: use an https URL (http only for 127.0.0.1 or localhost) whose host has no '%' and is no bracketed IPv6 address")
  endif()
endfunction()

kv_url_denetle(YAMA_TABAN_URL "${YAMA_TABAN_URL}")
if(NOT YAMA_TABAN_URL MATCHES "/$")
  message(FATAL_ERROR "YAMA_TABAN_URL='${YAMA_TABAN_URL}' must end with '/'")
endif()
if(NOT ICERIK_URL STREQUAL "")
  kv_url_denetle(ICERIK_URL "${ICERIK_URL}")
  if(NOT ICERIK_URL MATCHES "/launcher/icerik$")
    message(FATAL_ERROR "ICERIK_URL='${ICERIK_URL}' must have the path /launcher/icerik")
  endif()
endif()
if(NOT IZINLI_ADRESLER MATCHES "^[A-Za-z0-9.-]+;[A-Za-z0-9.-]+;[A-Za-z0-9.-]+$")
  message(FATAL_ERROR "IZINLI_ADRESLER='${IZINLI_ADRESLER}' must be three host names separated by ';'")
endif()
if(NOT ESZAMANLI_INDIRME MATCHES "^[1-9][0-9]?$" OR ESZAMANLI_INDIRME GREATER 64)
  message(FATAL_ERROR "ESZAMANLI_INDIRME='${ESZAMANLI_INDIRME}' must be a number from 1 to 64")
endif()

if(NOT ESZAMANLI_AKIS MATCHES "^[1-9][0-9]?[0-9]?$" OR ESZAMANLI_AKIS GREATER 128
   OR ESZAMANLI_AKIS LESS ESZAMANLI_INDIRME)
  message(FATAL_ERROR "ESZAMANLI_AKIS='${ESZAMANLI_AKIS}' must be a number from ESZAMANLI_INDIRME to 128")
endif()

# The signing key. Without one, make a development pair once per build folder.
set(KV_GELISTIRME_ANAHTARI "")
if(IMZA_ANAHTARI STREQUAL "")
  set(_klasor "${CMAKE_BINARY_DIR}/gelistirme-anahtari")
  set(KV_GELISTIRME_ANAHTARI "${_klasor}/ozel.pem")
  find_program(KV_OPENSSL openssl REQUIRED)
  if(NOT EXISTS "${KV_GELISTIRME_ANAHTARI}")
    file(MAKE_DIRECTORY "${_klasor}")
    execute_process(
      COMMAND sh -c "umask 077 && '${KV_OPENSSL}' genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out '${KV_GELISTIRME_ANAHTARI}'"
      RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "could not generate the development signing key with openssl")
    endif()
  endif()
  execute_process(
    COMMAND sh -c "'${KV_OPENSSL}' pkey -in '${KV_GELISTIRME_ANAHTARI}' -pubout -outform DER | tail -c 64 | od -An -v -tx1 | tr -d ' \\n'"
    OUTPUT_VARIABLE _acik RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0 OR NOT _acik MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "could not read the development public key")
  endif()
  set(KV_ANAHTAR_HEX "${_acik}")
  file(WRITE "${_klasor}/acik.hex" "${_acik}\n")
  message(WARNING
    "\n*** IMZA_ANAHTARI is not set: using a DEVELOPMENT signing key generated in\n"
    "***   ${KV_GELISTIRME_ANAHTARI}\n"
    "*** This launcher trusts only releases signed with that key. Never ship it:\n"
    "*** configure release builds with -DIMZA_ANAHTARI=<128 hex digits>.\n")
else()
  set(KV_ANAHTAR_HEX "${IMZA_ANAHTARI}")
endif()

string(LENGTH "${KV_ANAHTAR_HEX}" _uzunluk)
if(NOT _uzunluk EQUAL 128 OR NOT KV_ANAHTAR_HEX MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "IMZA_ANAHTARI must be exactly 128 lowercase hex digits (X then Y of a P-256 point); got '${KV_ANAHTAR_HEX}'")
endif()

# "ab12..." -> "0xab,0x12,..."
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," KV_ANAHTAR_BAYTLARI "${KV_ANAHTAR_HEX}")

set(KV_URETILEN "${CMAKE_BINARY_DIR}/uretilen")
configure_file("${CMAKE_SOURCE_DIR}/src/common/ayarlar.hpp.in" "${KV_URETILEN}/common/ayarlar.hpp" @ONLY)
