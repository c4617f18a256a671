# Installing the game like a desktop program, and packaging it as a .deb.
#
# Two layouts, one binary. `cmake --install` puts the binary in bin/ and its data in
# share/stopgo/; the Debian package (component "deb", which only CPack installs) puts them in
# games/ and share/games/stopgo/ as Debian's policy for games asks. The binary looks for its
# assets relative to its own location in both layouts, so it is the same file in either.
include(GNUInstallDirs)

set(SG_ASSETS_FROM_BIN "../${CMAKE_INSTALL_DATAROOTDIR}/stopgo/assets")
set(SG_ASSETS_FROM_GAMES "../${CMAKE_INSTALL_DATAROOTDIR}/games/stopgo/assets")
target_compile_definitions(sg_app PRIVATE SG_INSTALLED_ASSETS="${SG_ASSETS_FROM_BIN}"
                                          SG_INSTALLED_GAMES_ASSETS="${SG_ASSETS_FROM_GAMES}")

# ---- files made at build time: the icon theme's sizes, the compressed manual and changelog ----
set(SG_ICONS_DIR ${CMAKE_BINARY_DIR}/icons)
add_custom_command(OUTPUT ${SG_ICONS_DIR}/256x256/apps/stopgo.png
  COMMAND sg_spritegen --icons ${SG_ICONS_DIR}
  DEPENDS sg_spritegen
  COMMENT "Drawing the game's icon at the icon theme's sizes"
  VERBATIM)
# gzip -n: no name or time stamp inside, so the same sources give the same package.
set(SG_DIST ${CMAKE_SOURCE_DIR}/dist)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/dist/stopgo.6.gz ${CMAKE_BINARY_DIR}/dist/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dist
  COMMAND sh -c "gzip -9n -c '${SG_DIST}/stopgo.6' > '${CMAKE_BINARY_DIR}/dist/stopgo.6.gz'"
  COMMAND sh -c "gzip -9n -c '${SG_DIST}/changelog' > '${CMAKE_BINARY_DIR}/dist/changelog.gz'"
  DEPENDS ${SG_DIST}/stopgo.6 ${SG_DIST}/changelog
  VERBATIM)
add_custom_target(sg_desktop_files ALL
  DEPENDS ${SG_ICONS_DIR}/256x256/apps/stopgo.png ${CMAKE_BINARY_DIR}/dist/stopgo.6.gz
          ${CMAKE_BINARY_DIR}/dist/changelog.gz)

# ---- install rules, once per layout ------------------------------------------------------------
set(SG_APP_ID example.stopgo.StopGo)
function(sg_install_game bindir datadir)
  install(TARGETS stopgo RUNTIME DESTINATION ${bindir} ${ARGN})
  # The data the game reads; the generators that made the sprites and sounds stay behind.
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${datadir}/assets ${ARGN}
          PATTERN generators EXCLUDE PATTERN README.md EXCLUDE)
  install(FILES ${SG_DIST}/${SG_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications ${ARGN})
  install(FILES ${SG_DIST}/${SG_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo ${ARGN})
  install(DIRECTORY ${SG_ICONS_DIR}/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor ${ARGN})
  install(FILES ${CMAKE_BINARY_DIR}/dist/stopgo.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 ${ARGN})
  install(FILES ${CMAKE_BINARY_DIR}/dist/changelog.gz ${SG_DIST}/copyright
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/stopgo ${ARGN})
endfunction()
sg_install_game(${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_DATAROOTDIR}/stopgo)
sg_install_game(games ${CMAKE_INSTALL_DATAROOTDIR}/games/stopgo COMPONENT deb EXCLUDE_FROM_ALL)

# ---- the .deb (scripts/package) -------------------------------------------------------------------
# `cpack` installs only what it packs: the build need not have built the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME stopgo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Stop & Go maintainers")
set(CPACK_PACKAGE_CONTACT "Seed c5f7bac0 maintainers <maintainers@users.noreply.c-seed-c5f7bac0.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "casual 3D runner: run on green, freeze on red")
# Wrapped by hand: the package's control file keeps the lines as they are.
set(CPACK_PACKAGE_DESCRIPTION "A straight course, a light board at its far end that flips between green
and red, a crowd of computer-driven contestants, guns that punish anyone who
moves during red, and a countdown clock. Cross the finish line before the
clock runs out to win coins for the skin shop.

Plays with the mouse, a touch screen or the keyboard.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL deb)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_NAME stopgo)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' packages from dpkg-shlibdeps; the font is read at run time, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
