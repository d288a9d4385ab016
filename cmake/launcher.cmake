# kv_launcher(target options-source): the launcher executable, the platform's
# entry (src/shell/giris_win32.cpp or giris_posix.cpp) linked with the shell
# and one definition of giris_secenekleri(). The production launcher
# (src/shell) and the tests' variants (tests/shell) are all made with it.
function(kv_launcher hedef secenek)
  set(_kabuk ${CMAKE_SOURCE_DIR}/src/shell)
  if(WIN32)
    # The application manifest and the page resource. windres does not report
    # the files an .rc names, and finds them through the include path.
    set(_rc ${CMAKE_SOURCE_DIR}/resources/launcher.rc)
    set_property(SOURCE ${_rc} APPEND PROPERTY OBJECT_DEPENDS
                 ${CMAKE_SOURCE_DIR}/resources/uygulama.manifest
                 ${CMAKE_SOURCE_DIR}/resources/launcher.html)
    add_executable(${hedef} WIN32 ${_kabuk}/giris_win32.cpp ${_rc} ${secenek})
    target_link_libraries(${hedef} PRIVATE kv_shell ole32 shell32)
    target_include_directories(${hedef} PRIVATE ${CMAKE_SOURCE_DIR}/resources)
  else()
    add_executable(${hedef} ${_kabuk}/giris_posix.cpp ${secenek})
    # PkgConfig::GTK3 is found, globally, by src/shell/CMakeLists.txt.
    target_link_libraries(${hedef} PRIVATE kv_shell PkgConfig::GTK3)
  endif()
  if(MINGW)
    # Terminal-server aware: under Remote Desktop Services, Windows applies
    # none of its compatibility shims for old programs (a per-user Windows
    # folder, INI and registry mapping).
    target_link_options(${hedef} PRIVATE -municode -mwindows -Wl,--tsaware)
  endif()
endfunction()
