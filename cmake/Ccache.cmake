# ---- one compiler cache for every build of the tree ---------------------------------------------
# With ccache installed, the configure step writes build-*/ccache-launcher and compiles through it,
# so a plain `cmake --build` shares the cache of scripts/build: CCACHE_DIR (default
# $XDG_CACHE_HOME/stopgo/ccache, else ~/.cache/stopgo/ccache, read when the compiler runs), with
# paths taken relative to this source tree, so that another clone or worktree hits the same
# entries. A launcher given on the command line (-DCMAKE_CXX_COMPILER_LAUNCHER=...) is kept;
# -DSG_CCACHE=OFF compiles without one.
option(SG_CCACHE "compile through ccache when it is installed" ON)
find_program(SG_CCACHE_PROGRAM ccache)
if(SG_CCACHE AND SG_CCACHE_PROGRAM)
  set(_launcher "${CMAKE_BINARY_DIR}/ccache-launcher")
  file(CONFIGURE OUTPUT "${_launcher}" @ONLY CONTENT [[#!/bin/sh
# Written by the configure step (cmake/Ccache.cmake): every compile of this build folder goes
# through the project's shared compiler cache.
CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/stopgo/ccache}
CCACHE_BASEDIR='@CMAKE_SOURCE_DIR@'
CCACHE_NOHASHDIR=1
export CCACHE_DIR CCACHE_BASEDIR CCACHE_NOHASHDIR
exec '@SG_CCACHE_PROGRAM@' "$@"
]])
  file(CHMOD "${_launcher}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
  foreach(lang C CXX)
    # A bare "ccache" is what older build folders were configured with: the launcher replaces it.
    if(NOT CMAKE_${lang}_COMPILER_LAUNCHER OR CMAKE_${lang}_COMPILER_LAUNCHER STREQUAL "ccache")
      set(CMAKE_${lang}_COMPILER_LAUNCHER "${_launcher}")
    endif()
  endforeach()
endif()
