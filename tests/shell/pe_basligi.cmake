# Checks the header flags of the launcher's program files: each is marked
# terminal-server aware (IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE), so
# that Remote Desktop Services apply no compatibility shims to it.
foreach(v OBJDUMP EXES)
  if(NOT ${v})
    message(FATAL_ERROR "${v} is not set")
  endif()
endforeach()

string(REPLACE "," ";" _exeler "${EXES}")
foreach(exe ${_exeler})
  execute_process(COMMAND ${OBJDUMP} -p ${exe} OUTPUT_VARIABLE _p RESULT_VARIABLE _r)
  if(NOT _r EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${exe} failed")
  endif()
  string(REGEX MATCH "DllCharacteristics[ \t]+([0-9a-fA-F]+)" _satir "${_p}")
  if(NOT _satir)
    message(FATAL_ERROR "${exe}: no DllCharacteristics in the objdump output")
  endif()
  math(EXPR _bayrak "0x${CMAKE_MATCH_1} & 0x8000")
  if(_bayrak EQUAL 0)
    message(FATAL_ERROR "${exe} is not terminal-server aware (DllCharacteristics "
                        "${CMAKE_MATCH_1}): link it with --tsaware")
  endif()
  message(STATUS "${exe}: DllCharacteristics ${CMAKE_MATCH_1}")
endforeach()
