# The Windows web view backend. kv_webview2(target) adds the backend source to
# `target`: gorunum_webview2.cpp against the WebView2 SDK when it is found,
# otherwise gorunum_yok.cpp (the creation fails at once, with one clear line
# at configure time).
function(kv_webview2 hedef)
  message(STATUS "WebView2 SDK: not configured yet; the Windows build has no web view backend")
  target_sources(${hedef} PRIVATE ${CMAKE_SOURCE_DIR}/src/shell/gorunum_yok.cpp)
  set(KV_WEBVIEW2_VAR OFF PARENT_SCOPE)
endfunction()
