# Runs cmake/CheckLayering.cmake over small trees made here and checks what it reports.
#   cmake -DLMR_SOURCE_DIR=<tree> -DLMR_WORK_DIR=<scratch folder> -P CheckLayering_test.cmake
# Folders of the trees: top links mid, mid links low; side links low; tests/ is the tests' own.
cmake_minimum_required(VERSION 3.25)

set(checker ${LMR_SOURCE_DIR}/cmake/CheckLayering.cmake)
set(layers "low=|mid=low|top=mid|side=low")
set(failures "")

# Writes a tree: pairs of (path, text); "\n" in a text ends a line.
function(make_tree root)
  file(REMOVE_RECURSE ${root})
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args path text)
    string(REPLACE "\\n" "\n" text "${text}")
    file(WRITE ${root}/${path} "${text}\n")
  endwhile()
endfunction()

# expect(<name> <root> OK|FAIL [lines the report must hold...])
function(expect name root outcome)
  execute_process(COMMAND ${CMAKE_COMMAND} -DLMR_SOURCE_DIR=${root} "-DLMR_LAYERS=${layers}" -P ${checker}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(text "${out}${err}")
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${text}")
  if(outcome STREQUAL "OK" AND NOT rc EQUAL 0)
    list(APPEND failures "${name}: expected no violation, got:\n${text}")
  elseif(outcome STREQUAL "FAIL" AND rc EQUAL 0)
    list(APPEND failures "${name}: expected a violation, got none:\n${text}")
  endif()
  foreach(want IN LISTS ARGN)
    string(FIND "${flat}" "${want}" at)
    if(at EQUAL -1)
      list(APPEND failures "${name}: the report lacks \"${want}\":\n${text}")
    endif()
  endforeach()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

set(base
  low/L.h "#pragma once"
  low/L.cpp "#include \"L.h\"\\n#include <vector>\\n#include \"NotOurs.h\""
  mid/M.h "#pragma once\\n#include \"L.h\""
  mid/sub/S.h "#pragma once"
  top/T.cpp "  #  include \"M.h\"\\n#include \"L.h\"\\n#include \"S.h\""
  side/Side.h "#pragma once\\n#include \"L.h\""
  tests/common/Fixture.h "#pragma once")
set(root ${LMR_WORK_DIR}/layering)

make_tree(${root}/clean ${base})
expect("own, lower and transitively lower headers, and names of no folder" ${root}/clean OK)

make_tree(${root}/up ${base} low/Up.cpp "#include \"M.h\"")
expect("a lower file includes a higher header" ${root}/up FAIL
  "low/Up.cpp includes \"M.h\", which is mid/M.h: low may include only low")

make_tree(${root}/angle ${base} low/Angle.h "#include <M.h>")
expect("by angle brackets" ${root}/angle FAIL "low/Angle.h includes \"M.h\", which is mid/M.h")

make_tree(${root}/path ${base} low/Path.cpp "#include \"sub/S.h\"")
expect("by a path below a header folder" ${root}/path FAIL "low/Path.cpp includes \"sub/S.h\", which is mid/sub/S.h")

make_tree(${root}/dup ${base} low/Dup.h "#pragma once" top/Dup.h "#pragma once" low/Use.cpp "#include \"Dup.h\"")
expect("a name that exists in the own folder and a higher one" ${root}/dup FAIL
  "low/Use.cpp includes \"Dup.h\", which is top/Dup.h")

make_tree(${root}/beside ${base} top/Dup.h "#pragma once" low/x/Dup.h "#pragma once" low/x/Use.cpp "#include \"Dup.h\"")
expect("even when the own one is beside the including file" ${root}/beside FAIL
  "low/x/Use.cpp includes \"Dup.h\", which is top/Dup.h")

make_tree(${root}/sibling ${base} side/Bad.cpp "#include \"M.h\"")
expect("a sibling folder" ${root}/sibling FAIL "side/Bad.cpp includes \"M.h\", which is mid/M.h: side may include only side, low")

make_tree(${root}/tests ${base} mid/T.cpp "#include \"Fixture.h\"")
expect("the tests' headers" ${root}/tests FAIL "mid/T.cpp includes \"Fixture.h\", which is tests/common/Fixture.h")

make_tree(${root}/many ${base} low/A.cpp "#include \"M.h\"" low/B.cpp "#include \"Side.h\"")
expect("every violation is listed" ${root}/many FAIL "low/A.cpp includes \"M.h\"" "low/B.cpp includes \"Side.h\"")

file(REMOVE_RECURSE ${root})
if(failures)
  list(JOIN failures "\n\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "CheckLayering: every case reported as expected")
