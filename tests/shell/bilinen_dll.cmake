# Checks that every library a program file imports is a KnownDLL: Windows
# takes those from the system folder only, while any other import is looked
# up beside the program first, before the program can restrict its search
# path (a planted winhttp.dll or bcrypt.dll would be loaded). The list is the
# KnownDLLs of Windows 10 and 11; ntdll.dll is always the system's. The same
# header also says whether the program is terminal-server aware
# (IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE), which it must be, so that
# Remote Desktop Services apply no compatibility shims to it.
foreach(v OBJDUMP EXES)
  if(NOT ${v})
    message(FATAL_ERROR "${v} is not set")
  endif()
endforeach()

set(_bilinen advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32
    kernel32 msctf msvcrt normaliz nsi ntdll ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore
    shell32 shlwapi user32 wldap32 ws2_32)

string(REPLACE "," ";" _exeler "${EXES}")
foreach(exe ${_exeler})
  execute_process(COMMAND ${OBJDUMP} -p ${exe} OUTPUT_VARIABLE _p RESULT_VARIABLE _r)
  if(NOT _r EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${exe} failed")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" _adlar "${_p}")
  if(NOT _adlar)
    message(FATAL_ERROR "${exe}: no imports found in the objdump output")
  endif()
  set(_yabanci)
  foreach(satir ${_adlar})
    string(REGEX REPLACE "^DLL Name: " "" ad "${satir}")
    string(STRIP "${ad}" ad)
    string(TOLOWER "${ad}" kucuk)
    string(REGEX REPLACE "\\.dll$" "" kok "${kucuk}")
    list(FIND _bilinen "${kok}" _i)
    if(_i EQUAL -1)
      list(APPEND _yabanci ${ad})
    endif()
  endforeach()
  if(_yabanci)
    message(FATAL_ERROR "${exe} imports libraries that are not KnownDLLs: ${_yabanci}; "
                        "load them from the system folder at run time instead")
  endif()
  string(REGEX MATCH "DllCharacteristics[ \t]+([0-9a-fA-F]+)" _bayraklar "${_p}")
  if(NOT _bayraklar)
    message(FATAL_ERROR "${exe}: no DllCharacteristics in the objdump output")
  endif()
  math(EXPR _ts "0x${CMAKE_MATCH_1} & 0x8000")
  if(_ts EQUAL 0)
    message(FATAL_ERROR "${exe} is not terminal-server aware (DllCharacteristics "
                        "${CMAKE_MATCH_1}): link it with --tsaware")
  endif()
  string(REPLACE ";" ", " _liste "${_adlar}")
  message(STATUS "${exe}: ${_liste}")
endforeach()
