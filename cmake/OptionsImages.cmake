# The background pictures of the options sample slides, optionsbk.jpg and optionsbk2.jpg: made
# at build time by a program of ours (app/OptionsImages.cpp) beside the main program, and
# copied beside the test programs that build themes, since the themes find them in the
# running program's folder.
add_executable(lmr_options_images app/OptionsImages.cpp)
target_link_libraries(lmr_options_images PRIVATE platform)
set(LMR_OPTIONS_IMAGES ${CMAKE_BINARY_DIR}/optionsbk.jpg ${CMAKE_BINARY_DIR}/optionsbk2.jpg)
set(LMR_OPTIONS_IMAGES_TESTS ${CMAKE_BINARY_DIR}/tests/optionsbk.jpg ${CMAKE_BINARY_DIR}/tests/optionsbk2.jpg)
add_custom_command(OUTPUT ${LMR_OPTIONS_IMAGES}
  COMMAND lmr_options_images ${LMR_OPTIONS_IMAGES}
  DEPENDS lmr_options_images
  COMMENT "Options background pictures (optionsbk.jpg, optionsbk2.jpg)"
  VERBATIM)
add_custom_command(OUTPUT ${LMR_OPTIONS_IMAGES_TESTS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tests
  COMMAND ${CMAKE_COMMAND} -E copy ${LMR_OPTIONS_IMAGES} ${CMAKE_BINARY_DIR}/tests
  DEPENDS ${LMR_OPTIONS_IMAGES}
  VERBATIM)
add_custom_target(options_images ALL DEPENDS ${LMR_OPTIONS_IMAGES} ${LMR_OPTIONS_IMAGES_TESTS})
