# Every third-party dependency is found here, once, from the system's packages
# (scripts/setup installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)

pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
find_package(Cups REQUIRED) # Debian ships no cups.pc; CMake's module gives Cups::Cups

# Standalone Asio is header-only.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(kesto_asio INTERFACE)
target_include_directories(kesto_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(kesto_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(kesto_asio INTERFACE Threads::Threads)

if(KESTO_BUILD_TESTS)
  find_package(GTest REQUIRED)
  find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
  # Debian builds the library itself: its defines and library come with it.
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
if(KESTO_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
if(KESTO_BUILD_TESTS OR KESTO_BUILD_BENCH)
  find_package(OpenSSL REQUIRED) # an oracle for tests and a baseline for benchmarks, never linked into the product
endif()
