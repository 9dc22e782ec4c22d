# Modules are included by their bare name ("KV.MsgHandler.h"). Each folder library puts
# the folders that hold its own headers on its PUBLIC include path, and so passes them on
# only to what links it: a lower folder cannot include a higher folder's header, and
# tests/common is reached only by the test executables (tests/CMakeLists.txt).
# lmr_check_layering (below) also fails a name that exists in a folder that is not allowed.

# lmr_header_dirs(<out> <folder>): every folder below <folder> that holds a header.
function(lmr_header_dirs out folder)
  file(GLOB_RECURSE hdrs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  set(dirs "")
  foreach(h IN LISTS hdrs)
    get_filename_component(d ${h} DIRECTORY)
    list(APPEND dirs ${d})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

# lmr_folder_library(<folder> [DEPS libs...] [PRIVATE_DEPS libs...] [EXCLUDE regex...]):
# a static library of every .cpp below <folder>. DEPS are the folder libraries below it
# (their headers are part of this folder's interface); PRIVATE_DEPS are libraries that
# only this folder's .cpp files include.
function(lmr_folder_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  foreach(x IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${x}")
  endforeach()
  lmr_header_dirs(dirs ${folder})
  foreach(x IN LISTS ARG_EXCLUDE)
    list(FILTER dirs EXCLUDE REGEX "${x}")
  endforeach()
  # The layering check reads which folders each folder may include.
  set_property(GLOBAL APPEND PROPERTY LMR_FOLDER_LIBRARIES ${folder})
  set_property(GLOBAL PROPERTY LMR_FOLDER_DEPS_${folder} ${ARG_DEPS})
  if(NOT srcs)
    add_library(${folder} INTERFACE)
    target_include_directories(${folder} INTERFACE ${dirs})
    # No .cpp of its own, so nothing of PRIVATE_DEPS to link.
    target_link_libraries(${folder} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${folder} STATIC ${srcs})
  target_include_directories(${folder} PUBLIC ${dirs})
  target_link_libraries(${folder} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# lmr_check_layering([PROGRAMS "<folder>=<lib>,<lib>..." ...]): a CTest test that fails
# when a source file of a folder library, or of a program folder given here with the
# libraries it links, includes a header whose name exists in a folder it does not link
# (tests/ included). A name that exists both below and above fails too: the include path
# would quietly find the lower one, but the author meant the other.
function(lmr_check_layering)
  cmake_parse_arguments(ARG "" "" "PROGRAMS" ${ARGN})
  get_property(folders GLOBAL PROPERTY LMR_FOLDER_LIBRARIES)
  set(rules "")
  foreach(f IN LISTS folders)
    get_property(deps GLOBAL PROPERTY LMR_FOLDER_DEPS_${f})
    list(JOIN deps "," deps)
    list(APPEND rules "${f}=${deps}")
  endforeach()
  list(APPEND rules ${ARG_PROGRAMS})
  # "|" between the rules: a ";" would split the argument of the test command.
  list(JOIN rules "|" rules)
  add_test(NAME BuildLayering
    COMMAND ${CMAKE_COMMAND} -DLMR_SOURCE_DIR=${CMAKE_SOURCE_DIR} "-DLMR_LAYERS=${rules}"
      -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayering.cmake)
  # The check itself, over small trees with and without violations.
  add_test(NAME BuildLayeringCheck
    COMMAND ${CMAKE_COMMAND} -DLMR_SOURCE_DIR=${CMAKE_SOURCE_DIR} -DLMR_WORK_DIR=${CMAKE_BINARY_DIR}/check-layering
      -P ${CMAKE_SOURCE_DIR}/tests/cmake/CheckLayering_test.cmake)
endfunction()

# lmr_folder_tests(<folder> [DEPS libs...] [THREADED files...] [EXCLUDE regex...]): the GoogleTest
# executables of tests/<folder> (less the files EXCLUDE matches, which another executable has). The test files named in THREADED (paths below tests/) test threaded modules:
# they form a second executable, <folder>_threads_tests, whose tests carry the CTest label
# "threads", which the ThreadSanitizer pass selects (ctest -L threads). CTest labels belong to
# tests and a test executable is discovered as a whole, hence the second executable.
# SERIAL names GoogleTest filter patterns of tests that measure sound or pictures against the
# real clock: CTest runs them with no other test beside them (RUN_SERIAL), since a machine
# loaded by a parallel sanitizer run starves their threads of the time they measure.
function(lmr_folder_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS;THREADED;EXCLUDE;SERIAL" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*_test.cpp)
  foreach(x IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${x}")
  endforeach()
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
    if(ARG_SERIAL)
      list(JOIN ARG_SERIAL ":" serial)
      gtest_discover_tests(${exe}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        DISCOVERY_TIMEOUT 60
        TEST_FILTER "-${serial}"
        PROPERTIES TIMEOUT 120 ${labels})
      gtest_discover_tests(${exe}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        DISCOVERY_TIMEOUT 60
        TEST_FILTER "${serial}"
        PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE ${labels})
    else()
      gtest_discover_tests(${exe}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 120 ${labels})
    endif()
  endforeach()
endfunction()
