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

# lmr_folder_tests(<folder> [DEPS libs...]): one GoogleTest executable for tests/<folder>.
function(lmr_folder_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  set(exe ${folder}_tests)
  add_executable(${exe} ${srcs})
  target_link_libraries(${exe} PRIVATE ${ARG_DEPS} lmr_testmain GTest::gmock)
  gtest_discover_tests(${exe}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120)
endfunction()
