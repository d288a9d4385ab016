# zstd, for the binary patches. The target kv_zstd links it:
# - natively, Debian's libzstd (libzstd-dev);
# - for Windows, a static libzstd.a that scripts/zstd.sh compiles with
#   mingw-w64 from Debian's own zstd source package into the user's cache
#   folder; -DZSTD_MINGW_DIR=<folder with include/ and lib/> overrides it.
if(TARGET kv_zstd)
  return()
endif()

if(WIN32)
  set(ZSTD_MINGW_DIR "" CACHE PATH
      "Folder of the mingw-w64 zstd build (empty: the one scripts/zstd.sh makes)")
  if(ZSTD_MINGW_DIR)
    set(_kok "${ZSTD_MINGW_DIR}")
  else()
    if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
      set(_kok "$ENV{XDG_CACHE_HOME}/qorvan/zstd/guncel")
    else()
      set(_kok "$ENV{HOME}/.cache/qorvan/zstd/guncel")
    endif()
  endif()
  if(NOT EXISTS "${_kok}/include/zstd.h" OR NOT EXISTS "${_kok}/lib/libzstd.a")
    message(FATAL_ERROR "zstd for Windows not found in ${_kok} (include/zstd.h, lib/libzstd.a): "
                        "run scripts/zstd.sh (scripts/paketler.sh runs it)")
  endif()
  get_filename_component(_gercek "${_kok}" REALPATH)
  message(STATUS "zstd for Windows: ${_gercek}")
  # For the reliability report (scripts/guvenilirlik.sh).
  set(KV_ZSTD_WINDOWS "${_gercek}" CACHE INTERNAL "The zstd build the Windows build links")
  # The patch decoder parses what a server sends: the Windows build should
  # carry the fixes of the Debian version the native build links (security
  # updates included). scripts/zstd.sh falls back to an older source when the
  # newest is not served; say so here, on every configure, not once in its
  # output.
  find_program(KV_DPKG_QUERY dpkg-query)
  if(KV_DPKG_QUERY AND NOT ZSTD_MINGW_DIR)
    execute_process(COMMAND "${KV_DPKG_QUERY}" -W "-f=\${Version}" libzstd-dev
                    OUTPUT_VARIABLE _yerel RESULT_VARIABLE _sonuc ERROR_QUIET)
    get_filename_component(_surum "${_gercek}" NAME)
    if(_sonuc EQUAL 0 AND NOT _yerel STREQUAL _surum)
      message(WARNING "zstd for Windows is Debian's ${_surum}, the native build links ${_yerel}: "
                      "rerun scripts/zstd.sh (it builds the newest source apt can fetch)")
    endif()
  endif()
  add_library(kv_zstd STATIC IMPORTED GLOBAL)
  set_target_properties(kv_zstd PROPERTIES IMPORTED_LOCATION "${_gercek}/lib/libzstd.a"
                                           INTERFACE_INCLUDE_DIRECTORIES "${_gercek}/include")
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET GLOBAL libzstd)
  add_library(kv_zstd ALIAS PkgConfig::ZSTD)
endif()
