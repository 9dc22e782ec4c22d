# Third-party libraries, all from Debian packages installed by scripts/bootstrap.
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-16)

add_library(Lmr::ThirdParty INTERFACE IMPORTED)
target_link_libraries(Lmr::ThirdParty INTERFACE
  Threads::Threads ZLIB::ZLIB OpenSSL::Crypto ICU::uc ICU::i18n ICU::data PkgConfig::PCRE2 ${CMAKE_DL_LIBS})
