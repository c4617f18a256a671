# The libraries of the web browser build, as the targets and variables the desktop build gets from
# Debian's -dev packages: static WebAssembly libraries in SG_WEB_PREFIX, which scripts/web-libs
# builds from Debian's source packages (scripts/web keeps it in a cache outside the clone).
if(NOT SG_WEB_PREFIX OR NOT EXISTS "${SG_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "SG_WEB_PREFIX: '${SG_WEB_PREFIX}' holds no library stack for the web build (scripts/web builds one)")
endif()
set(_p "${SG_WEB_PREFIX}")

function(sg_web_library name)
  add_library(${name} INTERFACE IMPORTED)
  set(_libs)
  foreach(lib ${ARGN})
    list(APPEND _libs "${_p}/lib/lib${lib}.a")
  endforeach()
  target_link_libraries(${name} INTERFACE ${_libs})
  target_include_directories(${name} SYSTEM INTERFACE "${_p}/include" "${_p}/include/SDL2")
endfunction()

sg_web_library(SDL2::SDL2 SDL2)
sg_web_library(PkgConfig::SDL2_EXTRA SDL2_mixer SDL2_ttf SDL2_image freetype)
sg_web_library(SQLite::SQLite3 sqlite3)
sg_web_library(nlohmann_json::nlohmann_json)
sg_web_library(glm::glm)
set(BULLET_INCLUDE_DIRS "${_p}/include/bullet")
set(BULLET_LIBRARIES "${_p}/lib/libBulletDynamics.a" "${_p}/lib/libBulletCollision.a" "${_p}/lib/libLinearMath.a")

# Exceptions as WebAssembly exceptions: the game throws and catches them (bad data, bad stores).
add_compile_options(-fwasm-exceptions)
# Its libc++ has coroutines only as the TS (engine/core/Coroutine.h), which clang 14 calls deprecated.
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-fwasm-exceptions)

# The game's components register themselves from static initialisers: its library is linked whole,
# as on the desktop (CMake knows no whole-archive feature for this toolchain; wasm-ld has one).
set(CMAKE_CXX_LINK_LIBRARY_USING_WHOLE_ARCHIVE "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
set(CMAKE_CXX_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)
