# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
#
# The static library's one object: the library's objects linked into one
# relocatable object in which only the names in KEEP stay global.
#   cmake -DCXX=... -DOBJCOPY=... -DNM=... -DKEEP=file -DOUTPUT=file
#         -P static_object.cmake a.o b.o ...
# GCC gives a function's static locals and a class's inline statics the
# binding "unique global", which objcopy leaves global whatever it is told;
# they are made weak first, and then local like every other name.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed: ${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# The objects: every argument after the script's name.
set(objects)
set(after_script FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_script)
    list(APPEND objects "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} MATCHES "static_object\\.cmake$")
    set(after_script TRUE)
  endif()
endforeach()

run(${CXX} -r -nostdlib -o ${OUTPUT} ${objects})
run(${NM} --defined-only --format=posix ${OUTPUT})
string(REGEX MATCHALL "(^|\n)[^ \n]+ u " unique "${out}")
set(weaken)
foreach(line ${unique})
  string(STRIP "${line}" line)
  string(REGEX REPLACE " u$" "" name "${line}")
  list(APPEND weaken --weaken-symbol=${name})
endforeach()
if(weaken)
  run(${OBJCOPY} ${weaken} ${OUTPUT})
endif()
run(${OBJCOPY} --keep-global-symbols=${KEEP} ${OUTPUT})
