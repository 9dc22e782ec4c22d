# Third-party libraries, all from Debian packages installed by scripts/bootstrap.
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-16)
find_package(GIF REQUIRED)
pkg_check_modules(IMGLIBS REQUIRED IMPORTED_TARGET libpng16 libturbojpeg libtiff-4 libagg)
pkg_check_modules(FFSCALE REQUIRED IMPORTED_TARGET libswscale libavutil)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavfilter libswresample libavdevice)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(IMAGEQUANT REQUIRED IMPORTED_TARGET imagequant)

add_library(Lmr::ThirdParty INTERFACE IMPORTED)
target_link_libraries(Lmr::ThirdParty INTERFACE
  Threads::Threads ZLIB::ZLIB OpenSSL::Crypto ICU::uc ICU::i18n ICU::data PkgConfig::PCRE2
  PkgConfig::IMGLIBS GIF::GIF PkgConfig::FFSCALE PkgConfig::FFMPEG
  PkgConfig::LIBZIP PkgConfig::CURL PkgConfig::LIBXML2 ${CMAKE_DL_LIBS})
target_link_libraries(Lmr::ThirdParty INTERFACE PkgConfig::LIBJPEG PkgConfig::IMAGEQUANT)
# glslang's GLSL front end checks the built-in shaders (and compiles effects).
find_package(glslang CONFIG REQUIRED)
target_link_libraries(Lmr::ThirdParty INTERFACE glslang::glslang glslang::SPIRV glslang::glslang-default-resource-limits)
# SPIRV-Cross writes GLSL 330 from the SPIR-V of compiled HLSL effects.
pkg_check_modules(SPIRVCROSS REQUIRED IMPORTED_TARGET spirv-cross-c-shared)
target_link_libraries(Lmr::ThirdParty INTERFACE PkgConfig::SPIRVCROSS)
# Text: fontconfig finds the faces, FreeType reads their outlines, HarfBuzz shapes runs.
pkg_check_modules(TEXTLIBS REQUIRED IMPORTED_TARGET harfbuzz freetype2 fontconfig)
target_link_libraries(Lmr::ThirdParty INTERFACE PkgConfig::TEXTLIBS)
# SVG pictures: librsvg parses and renders them through cairo.
pkg_check_modules(SVGLIBS REQUIRED IMPORTED_TARGET librsvg-2.0 cairo)
target_link_libraries(Lmr::ThirdParty INTERFACE PkgConfig::SVGLIBS)
# GPU: EGL displays and contexts (surfaceless on Mesa headless, X11 with a display), GL 3.3
# core through libOpenGL; Xlib and XRandR for window surfaces and the refresh rate.
pkg_check_modules(GPULIBS REQUIRED IMPORTED_TARGET egl opengl x11 xrandr xext)
target_link_libraries(Lmr::ThirdParty INTERFACE PkgConfig::GPULIBS)
# Spelling: Hunspell 1.7 checks and suggests (platform/spell). Its header is included as
# <hunspell/hunspell.hxx>, so only the library is linked: no include folder is added to
# every compile of the tree.
pkg_check_modules(HUNSPELL REQUIRED hunspell)
target_link_libraries(Lmr::ThirdParty INTERFACE ${HUNSPELL_LINK_LIBRARIES})
# JSON messages of web pages and remote devices (header-only).
find_package(nlohmann_json 3.11 REQUIRED)
target_link_libraries(Lmr::ThirdParty INTERFACE nlohmann_json::nlohmann_json)
# Audio output: PulseAudio's client library (playback streams on its threaded main loop);
# the tests also record a null sink's monitor through its simple API.
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse libpulse-simple)
target_link_libraries(Lmr::ThirdParty INTERFACE PkgConfig::PULSE)
# DVD-Video images and unmounted discs: libdvdread reads their UDF file system (platform/os).
pkg_check_modules(DVDREADLIB REQUIRED IMPORTED_TARGET dvdread)
target_link_libraries(Lmr::ThirdParty INTERFACE PkgConfig::DVDREADLIB)
# Optical drives: enumeration, labels and disc change events (platform/os).
pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)
target_link_libraries(Lmr::ThirdParty INTERFACE PkgConfig::UDEV)
# Tempo and pitch of the media player's audio: SoundTouch's C wrapper library (its pkg-config
# file names only the C++ library).
find_library(SOUNDTOUCHDLL_LIBRARY NAMES SoundTouchDll REQUIRED)
target_link_libraries(Lmr::ThirdParty INTERFACE ${SOUNDTOUCHDLL_LIBRARY})
# The EXIF orientation of JPEG photographs (uses/model's picture loading).
pkg_check_modules(EXIF REQUIRED IMPORTED_TARGET libexif)
target_link_libraries(Lmr::ThirdParty INTERFACE PkgConfig::EXIF)
# Keeping the display and the system awake while an output shows: sd-bus of libsystemd talks
# to the screen saver (session bus) and logind (system bus) (platform/os).
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
target_link_libraries(Lmr::ThirdParty INTERFACE PkgConfig::SYSTEMD)
