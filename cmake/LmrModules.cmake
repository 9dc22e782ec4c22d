# Modules are included by their bare name ("KV.MsgHandler.h"), so every folder
# that holds headers is on the include path of everything built here.
file(GLOB_RECURSE LMR_ALL_HEADERS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/platform/*.h
  ${CMAKE_SOURCE_DIR}/uses/*.h
  ${CMAKE_SOURCE_DIR}/profile/*.h
  ${CMAKE_SOURCE_DIR}/model/*.h
  ${CMAKE_SOURCE_DIR}/output/*.h
  ${CMAKE_SOURCE_DIR}/storage/*.h
  ${CMAKE_SOURCE_DIR}/media/*.h
  ${CMAKE_SOURCE_DIR}/library/*.h
  ${CMAKE_SOURCE_DIR}/devices/*.h
  ${CMAKE_SOURCE_DIR}/app/*.h
  ${CMAKE_SOURCE_DIR}/tests/common/*.h)
set(LMR_INCLUDE_DIRS "")
foreach(h IN LISTS LMR_ALL_HEADERS)
  get_filename_component(d ${h} DIRECTORY)
  list(APPEND LMR_INCLUDE_DIRS ${d})
endforeach()
list(REMOVE_DUPLICATES LMR_INCLUDE_DIRS)
include_directories(${LMR_INCLUDE_DIRS})

# lmr_folder_library(<folder> [DEPS libs...]): a static library of every .cpp below <folder>.
function(lmr_folder_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  foreach(x IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${x}")
  endforeach()
  if(NOT srcs)
    add_library(${folder} INTERFACE)
    target_link_libraries(${folder} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${folder} STATIC ${srcs})
  target_link_libraries(${folder} PUBLIC ${ARG_DEPS})
endfunction()

# lmr_folder_tests(<folder> [DEPS libs...] [THREADED files...]): the GoogleTest executables of
# tests/<folder>. The test files named in THREADED (paths below tests/) test threaded modules:
# they form a second executable, <folder>_threads_tests, whose tests carry the CTest label
# "threads", which the ThreadSanitizer pass selects (ctest -L threads). CTest labels belong to
# tests and a test executable is discovered as a whole, hence the second executable.
function(lmr_folder_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS;THREADED" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*_test.cpp)
  set(threaded "")
  foreach(f IN LISTS ARG_THREADED)
    set(p ${CMAKE_SOURCE_DIR}/tests/${f})
    if(NOT p IN_LIST srcs)
      message(FATAL_ERROR "lmr_folder_tests(${folder}): THREADED names ${f}, which is no test file of tests/${folder}")
    endif()
    list(REMOVE_ITEM srcs ${p})
    list(APPEND threaded ${p})
  endforeach()
  foreach(kind IN ITEMS plain threads)
    if(kind STREQUAL "plain")
      set(files ${srcs})
      set(exe ${folder}_tests)
      set(labels "")
    else()
      set(files ${threaded})
      set(exe ${folder}_threads_tests)
      set(labels LABELS threads)
    endif()
    if(NOT files)
      continue()
    endif()
    add_executable(${exe} ${files})
    target_link_libraries(${exe} PRIVATE ${ARG_DEPS} lmr_testmain GTest::gmock)
    gtest_discover_tests(${exe}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 120 ${labels})
  endforeach()
endfunction()
