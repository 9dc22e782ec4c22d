# Streams of the text form format built into the programs. Every *.fmx file below a top
# folder (platform/, uses/, ...) goes into that folder's library, and every one below
# tests/<folder>/ into <folder>_tests. Each target gets one generated source with a
# registration function, LmrRegisterStreams_<target>(), declared in the generated header
# "LmrStreams_<target>.h": it registers each stream under its file's base name
# (RegisterComponentResource), once. Programs and tests call it before they create forms.

set(LMR_STREAM_DIR ${CMAKE_BINARY_DIR}/generated/streams)

# lmr_bytes_array(<file> <symbol> <body-var> <size-var>): appends to <body-var> a C array
# <symbol> holding the file's bytes (and a 0 after them), sets <size-var> to the file's size,
# and makes a change of the file re-run the configure step.
function(lmr_bytes_array f symbol body_var size_var)
  file(READ ${f} hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR bytes "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  set(${body_var} "${${body_var}}// ${f}\nconst unsigned char ${symbol}[] = {${hex}0};\n" PARENT_SCOPE)
  set(${size_var} ${bytes} PARENT_SCOPE)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${f})
endfunction()

# lmr_embed_streams(<target> FILES <files...>)
function(lmr_embed_streams target)
  cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
  if(NOT ARG_FILES)
    return()
  endif()
  list(SORT ARG_FILES)
  set(fn LmrRegisterStreams_${target})
  set(body "")
  set(calls "")
  set(i 0)
  foreach(f IN LISTS ARG_FILES)
    get_filename_component(name ${f} NAME_WE)
    lmr_bytes_array(${f} S${i} body bytes)
    string(APPEND calls "  RegisterComponentResource(u\"${name}\", std::string_view(reinterpret_cast<const char*>(S${i}), ${bytes}));\n")
    math(EXPR i "${i} + 1")
  endforeach()
  file(MAKE_DIRECTORY ${LMR_STREAM_DIR})
  file(CONFIGURE OUTPUT ${LMR_STREAM_DIR}/LmrStreams_${target}.h CONTENT
"// Generated from the target's *.fmx files; do not edit.
#pragma once

// Registers the target's built-in streams by name (once).
void ${fn}();
")
  file(CONFIGURE OUTPUT ${LMR_STREAM_DIR}/LmrStreams_${target}.cpp CONTENT
"// Generated from the target's *.fmx files; do not edit.
#include \"LmrStreams_${target}.h\"

#include <string_view>

#include \"System.Classes.h\"

namespace {
${body}}  // namespace

void ${fn}() {
  static bool Done = false;
  if (Done) return;
  Done = true;
${calls}}
")
  target_sources(${target} PRIVATE ${LMR_STREAM_DIR}/LmrStreams_${target}.cpp)
  target_include_directories(${target} PUBLIC ${LMR_STREAM_DIR})
endfunction()

# Files every top folder's library and test program their streams, after all targets exist.
function(lmr_embed_all_streams)
  foreach(folder platform uses profile shapes model output storage media library alerts devices app)
    if(TARGET ${folder})
      get_target_property(type ${folder} TYPE)
      file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.fmx)
      if(files AND NOT type STREQUAL "INTERFACE_LIBRARY")
        lmr_embed_streams(${folder} FILES ${files})
      endif()
    endif()
    if(TARGET ${folder}_tests)
      file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.fmx)
      if(files)
        lmr_embed_streams(${folder}_tests FILES ${files})
      endif()
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL lmr_embed_all_streams)
