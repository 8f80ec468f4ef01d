# The libraries of the Windows build: static ones from the private prefix
# that scripts/build-windows fills, under the target names the Linux build
# uses, so that no other CMake file needs to know which system it builds for.
if(NOT LAUNCHER_WINDOWS_PREFIX)
  message(FATAL_ERROR "Set LAUNCHER_WINDOWS_PREFIX to the cross-built libraries (scripts/build-windows does)")
endif()

set(LAUNCHER_EXECUTION_LEVEL "requireAdministrator" CACHE STRING
    "Execution level the executable's manifest requests (requireAdministrator, highestAvailable, asInvoker)")
set_property(CACHE LAUNCHER_EXECUTION_LEVEL PROPERTY STRINGS requireAdministrator highestAvailable asInvoker)

# One executable with no DLL of ours beside it; main stays ours, not SDL's.
add_link_options(-static)
add_compile_definitions(SDL_MAIN_HANDLED)

set(OPENSSL_USE_STATIC_LIBS TRUE)
set(OPENSSL_ROOT_DIR ${LAUNCHER_WINDOWS_PREFIX})
find_package(CURL REQUIRED CONFIG)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(SDL2 REQUIRED)
# SDL2_image decodes PNG with its own (stb) code, yet its package still asks
# for the JPEG and PNG libraries; empty targets stand in for them.
foreach(unused JPEG::JPEG PNG::PNG)
  if(NOT TARGET ${unused})
    add_library(${unused} INTERFACE IMPORTED)
  endif()
endforeach()
find_package(SDL2_image REQUIRED)
find_package(SDL2_ttf REQUIRED)

# The static FreeType inflates with zlib, which FindFreetype does not name.
find_package(ZLIB REQUIRED)
set_property(TARGET Freetype::Freetype APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)

# The static library's Windows needs that FindOpenSSL may not name.
set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 crypt32)

function(launcher_static_alias name static)
  if(NOT TARGET ${name})
    add_library(${name} INTERFACE IMPORTED)
    set_property(TARGET ${name} PROPERTY INTERFACE_LINK_LIBRARIES ${static})
  endif()
endfunction()
launcher_static_alias(SDL2::SDL2 SDL2::SDL2-static)
launcher_static_alias(SDL2_image::SDL2_image SDL2_image::SDL2_image-static)
launcher_static_alias(SDL2_ttf::SDL2_ttf SDL2_ttf::SDL2_ttf-static)

# cpp-httplib as the single header from its source package.
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
set_property(TARGET PkgConfig::HTTPLIB PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${LAUNCHER_WINDOWS_PREFIX}/include)
set_property(TARGET PkgConfig::HTTPLIB PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 crypt32)

include(${PROJECT_SOURCE_DIR}/resources/windows/program_resources.cmake)

# Tests are listed when ctest runs, under Wine, not while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
