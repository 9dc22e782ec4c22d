# The preset shape definitions beside the programs, Shapes/KV.PresetShapes.1.xml, made by
# scripts/preset-shapes from a Debian package file it fetches into the build folder (never
# into the source tree). The tests load this file.
set(LMR_PRESET_SHAPES_FILE ${CMAKE_BINARY_DIR}/Shapes/KV.PresetShapes.1.xml)
add_custom_command(OUTPUT ${LMR_PRESET_SHAPES_FILE}
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/preset-shapes ${CMAKE_BINARY_DIR}/preset-shapes ${LMR_PRESET_SHAPES_FILE}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/preset-shapes
  COMMENT "Preset shape definitions (Shapes/KV.PresetShapes.1.xml)"
  VERBATIM)
add_custom_target(preset_shapes ALL DEPENDS ${LMR_PRESET_SHAPES_FILE})
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/LmrPresetShapes.h
  CONTENT "#pragma once\n// Written by cmake/PresetShapes.cmake.\n#define LMR_PRESET_SHAPES_FILE \"${LMR_PRESET_SHAPES_FILE}\"\n"
  @ONLY)
