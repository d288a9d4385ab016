# The Windows web view backend. kv_webview2(target) adds the backend to
# `target`: gorunum_webview2.cpp against Microsoft's WebView2 SDK when it is
# found, otherwise gorunum_yok.cpp (the creation fails at once), with one clear
# line at configure time.
#
# The SDK is the NuGet package Microsoft.Web.WebView2 that scripts/webview2.sh
# restores into the user's cache folder, at the version pinned there;
# -DWEBVIEW2_SDK_DIR=<package folder> overrides it.
#
# Results: the cache entry KV_WEBVIEW2 (ON/OFF, read by scripts/test.sh), the
# interface target kv_webview2_sdk (the SDK's headers, for the backend and its
# tests) and the global property KV_WEBVIEW2_YUKLEYICI (the x64 loader DLL,
# which the build copies beside QorvanLauncher.exe).

set(WEBVIEW2_SDK_DIR "" CACHE PATH
    "Folder of the Microsoft.Web.WebView2 package (empty: the one scripts/webview2.sh restores)")

function(_kv_webview2_varsayilan cikti)
  file(STRINGS ${CMAKE_SOURCE_DIR}/scripts/webview2.sh _satir REGEX "^WEBVIEW2_SURUM=")
  string(REGEX REPLACE "^WEBVIEW2_SURUM=" "" _surum "${_satir}")
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(_onbellek "$ENV{XDG_CACHE_HOME}")
  else()
    set(_onbellek "$ENV{HOME}/.cache")
  endif()
  set(${cikti} "${_onbellek}/qorvan/webview2/${_surum}" PARENT_SCOPE)
endfunction()

# Copies the loader beside the launcher once the launcher target exists (it is
# made after the library that carries the backend).
function(_kv_webview2_yanina dll)
  if(TARGET QorvanLauncher)
    add_custom_command(TARGET QorvanLauncher POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${dll} $<TARGET_FILE_DIR:QorvanLauncher>
      VERBATIM)
  endif()
endfunction()

function(kv_webview2 hedef)
  if(WEBVIEW2_SDK_DIR)
    set(_kok "${WEBVIEW2_SDK_DIR}")
    set(_acik ON)
  else()
    _kv_webview2_varsayilan(_kok)
    set(_acik OFF)
  endif()
  set(_baslik "${_kok}/build/native/include/WebView2.h")
  set(_dll "${_kok}/build/native/x64/WebView2Loader.dll")

  if(NOT EXISTS "${_baslik}" OR NOT EXISTS "${_dll}")
    if(_acik)
      message(FATAL_ERROR "WEBVIEW2_SDK_DIR=${WEBVIEW2_SDK_DIR} holds no WebView2 SDK "
                          "(build/native/include/WebView2.h and build/native/x64/WebView2Loader.dll)")
    endif()
    message(STATUS "WebView2 SDK not found in ${_kok} (run scripts/webview2.sh): "
                   "the Windows build has NO web view backend")
    target_sources(${hedef} PRIVATE ${CMAKE_SOURCE_DIR}/src/shell/gorunum_yok.cpp)
    set(KV_WEBVIEW2 OFF CACHE INTERNAL "The Windows build has the WebView2 backend")
    set_property(GLOBAL PROPERTY KV_WEBVIEW2_YUKLEYICI "")
    return()
  endif()

  message(STATUS "WebView2 SDK: ${_kok}")
  # The SDK names <EventToken.h>, which mingw-w64 ships in lower case.
  set(_uyum ${CMAKE_BINARY_DIR}/webview2_uyum)
  file(WRITE ${_uyum}/EventToken.h "#include <eventtoken.h>\n")
  if(NOT TARGET kv_webview2_sdk)
    add_library(kv_webview2_sdk INTERFACE)
    target_include_directories(kv_webview2_sdk SYSTEM INTERFACE ${_kok}/build/native/include
                               ${_uyum})
    target_link_libraries(kv_webview2_sdk INTERFACE ole32)
  endif()
  target_sources(${hedef} PRIVATE ${CMAKE_SOURCE_DIR}/src/shell/gorunum_webview2.cpp)
  target_link_libraries(${hedef} PRIVATE kv_webview2_sdk)
  set(KV_WEBVIEW2 ON CACHE INTERNAL "The Windows build has the WebView2 backend")
  set_property(GLOBAL PROPERTY KV_WEBVIEW2_YUKLEYICI "${_dll}")
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _kv_webview2_yanina [[${_dll}]])")
endfunction()
