# Test helpers. GoogleTest is compiled from Debian's sources for both builds,
# so that the Windows suite needs nothing prebuilt.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
if(NOT TARGET gtest)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# The shared folder with the Wycheproof vectors, when present beside the project.
get_filename_component(KV_ORTAK_TESTVERI "${CMAKE_SOURCE_DIR}/../shared/testdata" ABSOLUTE)

# kv_test(NAME name SOURCES a.cpp ... LIBS lib ... LABEL subsystem [ARGS ...] [FIXTURES f ...] [TIMEOUT s])
# One program and one CTest test per test file; the Windows build runs it under Wine.
function(kv_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ARGS;FIXTURES;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} kv_test_destek gtest gtest_main)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} ${T_ARGS})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "KV_TEST_KLASORU=${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}.tmp;KV_ORTAK_TESTVERI=${KV_ORTAK_TESTVERI};KV_KAYNAK=${CMAKE_SOURCE_DIR};KV_INSA=${CMAKE_BINARY_DIR};${T_ENV}")
  if(T_FIXTURES)
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
endfunction()

# Registers every *_test.cpp of the calling folder, linked with LIBS. Folders
# whose tests talk to the test patch server pass FIXTURES sunucu.
function(kv_klasor_testleri)
  cmake_parse_arguments(K "" "LABEL" "LIBS;FIXTURES" ${ARGN})
  file(GLOB testler CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} *_test.cpp)
  foreach(t ${testler})
    get_filename_component(ad ${t} NAME_WE)
    kv_test(NAME ${ad} SOURCES ${t} LIBS ${K_LIBS} LABEL ${K_LABEL} FIXTURES ${K_FIXTURES}
      ENV "KV_SUNUCU_BILGI=${CMAKE_BINARY_DIR}/sunucu/bilgi.txt;KV_SUNUCU_KOK=${CMAKE_BINARY_DIR}/sunucu/kok")
  endforeach()
endfunction()

# Link fixtures made on the host before a test program runs (under Wine a test
# cannot make a symbolic link itself); the program finds them through
# KV_BAGLANTI_FIKSTURU.
function(kv_baglanti_fiksturu test etiket)
  set(klasor ${CMAKE_CURRENT_BINARY_DIR}/${test}.baglantilar)
  add_test(NAME ${test}_baglantilar
           COMMAND sh ${CMAKE_SOURCE_DIR}/tests/platform/baglanti_kur.sh ${klasor})
  set_tests_properties(${test}_baglantilar PROPERTIES FIXTURES_SETUP ${test}_baglantilar
                       LABELS ${etiket} TIMEOUT 30)
  set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED ${test}_baglantilar)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT KV_BAGLANTI_FIKSTURU=${klasor})
endfunction()

# Runs the cases of `test` that match `filtre` again inside a private mount
# namespace (mount points, a read-only folder); skipped where none can be made.
function(kv_ozel_baglama_testi test filtre etiket)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(kip wine ${CMAKE_CROSSCOMPILING_EMULATOR})
  else()
    set(kip yerel)
  endif()
  add_test(NAME ${test}_ozel_baglama
           COMMAND sh ${CMAKE_SOURCE_DIR}/tests/platform/ozel_baglama.sh
                   ${CMAKE_CURRENT_BINARY_DIR}/${test}.ozel ${kip} $<TARGET_FILE:${test}>
                   --gtest_filter=${filtre})
  set_tests_properties(${test}_ozel_baglama PROPERTIES LABELS ${etiket} SKIP_RETURN_CODE 77
                       TIMEOUT 120)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    # The private wineserver shares the prefix with the host's: running beside
    # other Wine programs lets their servers disturb each other (clients killed
    # with SIGQUIT, files opened outside the namespace).
    set_tests_properties(${test}_ozel_baglama PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# System-call faults for `test` (POSIX only): the library kv_sistem_arizasi
# (tests/platform/sistem_arizasi.cpp) is preloaded and acts while the test
# sets its variables.
function(kv_sistem_arizasi test)
  if(NOT WIN32)
    add_dependencies(${test} kv_sistem_arizasi)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
                 LD_PRELOAD=$<TARGET_FILE:kv_sistem_arizasi>
                 ASAN_OPTIONS=verify_asan_link_order=0)
  endif()
endfunction()
