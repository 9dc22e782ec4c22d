# Files built into a library as bytes. lmr_embed_files(<target> NAME <fn> FILES <files...>)
# generates "<fn>.h" (in the build's generated/files folder, on the target's include path)
# declaring
#   struct TLmrEmbeddedFile { const char16_t* Name; std::string_view Bytes; };
#   const std::vector<TLmrEmbeddedFile>& <fn>();
# which answers every file by its name (without folder), in name order. A changed file
# regenerates the source at the next build. The byte arrays come from lmr_bytes_array
# (LmrEmbeddedStreams.cmake).

set(LMR_FILES_DIR ${CMAKE_BINARY_DIR}/generated/files)

function(lmr_embed_files target)
  cmake_parse_arguments(ARG "" "NAME" "FILES" ${ARGN})
  list(SORT ARG_FILES)
  set(fn ${ARG_NAME})
  set(body "")
  set(items "")
  set(i 0)
  foreach(f IN LISTS ARG_FILES)
    get_filename_component(name ${f} NAME)
    lmr_bytes_array(${f} F${i} body bytes)
    string(APPEND items "      {u\"${name}\", std::string_view(reinterpret_cast<const char*>(F${i}), ${bytes})},\n")
    math(EXPR i "${i} + 1")
  endforeach()
  file(MAKE_DIRECTORY ${LMR_FILES_DIR})
  file(CONFIGURE OUTPUT ${LMR_FILES_DIR}/${fn}.h CONTENT
"// Generated from files of the source tree; do not edit.
#pragma once

#include <string_view>
#include <vector>

#ifndef LMR_EMBEDDED_FILE_DEFINED
#define LMR_EMBEDDED_FILE_DEFINED
struct TLmrEmbeddedFile {
  const char16_t* Name;
  std::string_view Bytes;
};
#endif

const std::vector<TLmrEmbeddedFile>& ${fn}();
")
  file(CONFIGURE OUTPUT ${LMR_FILES_DIR}/${fn}.cpp CONTENT
"// Generated from files of the source tree; do not edit.
#include \"${fn}.h\"

namespace {
${body}}  // namespace

const std::vector<TLmrEmbeddedFile>& ${fn}() {
  static const std::vector<TLmrEmbeddedFile> Files = {
${items}  };
  return Files;
}
")
  target_sources(${target} PRIVATE ${LMR_FILES_DIR}/${fn}.cpp)
  target_include_directories(${target} PUBLIC ${LMR_FILES_DIR})
endfunction()
