# Fails when a file of a lower folder includes a header of a higher one.
# Run by CTest (test BuildLayering, see lmr_check_layering in LmrModules.cmake):
#   cmake -DLMR_SOURCE_DIR=<tree> -DLMR_LAYERS="platform=|uses=platform|..." -P CheckLayering.cmake
# Each rule names a folder and the folder libraries it links directly; a folder may include
# its own headers and those of every folder it links, directly or through another.
# Headers are matched by name wherever they are in the tree (modules are included by bare
# name), so a name that also exists in a folder it may not include fails as well.
cmake_minimum_required(VERSION 3.25)

if(NOT LMR_SOURCE_DIR OR NOT LMR_LAYERS)
  message(FATAL_ERROR "CheckLayering: LMR_SOURCE_DIR and LMR_LAYERS are required")
endif()

string(REPLACE "|" ";" rules "${LMR_LAYERS}")
set(folders "")
foreach(rule IN LISTS rules)
  string(REGEX MATCH "^([^=]+)=(.*)$" ok "${rule}")
  if(NOT ok)
    message(FATAL_ERROR "CheckLayering: bad rule \"${rule}\"")
  endif()
  set(f "${CMAKE_MATCH_1}")
  string(REPLACE "," ";" d "${CMAKE_MATCH_2}")
  list(APPEND folders ${f})
  set(direct_${f} ${d})
endforeach()

# What each folder may include: itself and everything it links, transitively.
foreach(f IN LISTS folders)
  set(allowed ${f})
  set(todo ${direct_${f}})
  while(todo)
    list(POP_FRONT todo d)
    if(NOT d IN_LIST allowed)
      list(APPEND allowed ${d})
      list(APPEND todo ${direct_${d}})
    endif()
  endwhile()
  set(allowed_${f} ${allowed})
endforeach()

# Every header of the tree, by the folder that owns it (tests/ counts as one folder).
set(owners ${folders} tests)
list(REMOVE_DUPLICATES owners)
foreach(o IN LISTS owners)
  file(GLOB_RECURSE hs RELATIVE ${LMR_SOURCE_DIR} ${LMR_SOURCE_DIR}/${o}/*.h)
  foreach(h IN LISTS hs)
    get_filename_component(base ${h} NAME)
    list(APPEND "named_${base}" ${h})
  endforeach()
endforeach()

set(violations "")
set(checked 0)
foreach(f IN LISTS folders)
  file(GLOB_RECURSE srcs RELATIVE ${LMR_SOURCE_DIR}
    ${LMR_SOURCE_DIR}/${f}/*.h ${LMR_SOURCE_DIR}/${f}/*.cpp)
  foreach(src IN LISTS srcs)
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${LMR_SOURCE_DIR}/${src} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
        continue()
      endif()
      set(name "${CMAKE_MATCH_1}")
      get_filename_component(base "${name}" NAME)
      string(LENGTH "${name}" name_len)
      foreach(h IN LISTS "named_${base}")
        # "sub/Name.h" names only the headers whose path ends so.
        string(LENGTH "${h}" h_len)
        math(EXPR at "${h_len} - ${name_len}")
        if(at LESS 0)
          continue()
        endif()
        string(SUBSTRING "${h}" ${at} -1 tail)
        if(NOT tail STREQUAL name)
          continue()
        endif()
        string(REGEX MATCH "^[^/]+" owner "${h}")
        if(NOT owner IN_LIST allowed_${f})
          list(JOIN allowed_${f} ", " may)
          list(APPEND violations
            "${src} includes \"${name}\", which is ${h}: ${f} may include only ${may}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "A lower folder includes a higher one's header:\n  ${text}")
endif()
message(STATUS "CheckLayering: ${checked} files, no include of a higher folder")
