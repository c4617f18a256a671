# The web browser build's two programs, linked from the same libraries as the desktop's stopgo:
#  - stopgo.js/.wasm/.data, the page's game: WebGL 2, the assets and the text font preloaded,
#    the browser's storage (IDBFS) mounted over the data folder before main (web/pre.js);
#  - stopgo-node.js/.wasm, the same game for node with the machine's own file system
#    (NODERAWFS), run headless with a bot by the tests to compare it with the desktop build.
# web/index.html is our own page (emcc writes no page here); scripts/web copies it beside them.
set(SG_WEB_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" CACHE FILEPATH "the texts' font file the page ships")
if(NOT EXISTS "${SG_WEB_FONT}")
  message(FATAL_ERROR "SG_WEB_FONT: no font file at '${SG_WEB_FONT}' (Debian package fonts-dejavu-core)")
endif()
# The page ships the font cut down to the characters the game draws, printable ASCII (the content
# test holds the scenes' texts to it): 38 KB instead of 740. Every name record stays, the
# copyright and the licence among them, as the font's licence asks of a modified copy; the name is
# still DejaVu Sans, which the licence allows. fontTools writes the same bytes on every run.
find_program(SG_PYFTSUBSET pyftsubset NO_CMAKE_FIND_ROOT_PATH)
if(NOT SG_PYFTSUBSET)
  message(FATAL_ERROR "SG_PYFTSUBSET: no pyftsubset found (Debian package fonttools)")
endif()
set(SG_WEB_FONT_SUBSET "${CMAKE_BINARY_DIR}/fonts/DejaVuSans.ttf")
add_custom_command(OUTPUT "${SG_WEB_FONT_SUBSET}"
  COMMAND "${SG_PYFTSUBSET}" "${SG_WEB_FONT}" --unicodes=U+0020-007E "--layout-features=*" "--name-IDs=*"
          "--name-languages=*" "--output-file=${SG_WEB_FONT_SUBSET}"
  DEPENDS "${SG_WEB_FONT}"
  COMMENT "Cutting the page's font down to printable ASCII"
  VERBATIM)
add_custom_target(sg_web_font DEPENDS "${SG_WEB_FONT_SUBSET}")
set(SG_WEB_COMMON_LINK
  -sALLOW_MEMORY_GROWTH=1
  # Both programs hold the renderer, whose WebGL 2 calls (queries among them) only the WebGL 2
  # library defines; the node build never makes a context but links the same code.
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  # SDL's audio resumes the browser's audio context through these (web/library-funcs.json).
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/library-funcs.json")

# The sprites drawn before the menu's PLAY shows go in stopgo.data with the rest of the assets;
# the others in stopgo-later.data, which the page fetches once the game has started, so that the
# start waits for less (web/first-sprites.txt, docs/web.md).
file(STRINGS "${CMAKE_SOURCE_DIR}/web/first-sprites.txt" SG_WEB_FIRST_SPRITES REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/web/first-sprites.txt")
file(GLOB SG_WEB_SPRITES CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}/assets/sprites" "${CMAKE_SOURCE_DIR}/assets/sprites/*.png")
foreach(name IN LISTS SG_WEB_FIRST_SPRITES)
  if(NOT name IN_LIST SG_WEB_SPRITES)
    message(FATAL_ERROR "web/first-sprites.txt: '${name}' is no sprite in assets/sprites")
  endif()
endforeach()
set(SG_WEB_LATER_SPRITES ${SG_WEB_SPRITES})
list(REMOVE_ITEM SG_WEB_LATER_SPRITES ${SG_WEB_FIRST_SPRITES})
set(SG_WEB_LATER_EXCLUDES)
set(SG_WEB_LATER_INPUTS)
foreach(name IN LISTS SG_WEB_LATER_SPRITES)
  list(APPEND SG_WEB_LATER_EXCLUDES "--exclude-file=${CMAKE_SOURCE_DIR}/assets/sprites/${name}")
  list(APPEND SG_WEB_LATER_INPUTS "${CMAKE_SOURCE_DIR}/assets/sprites/${name}")
endforeach()
find_program(SG_NODE node NO_CMAKE_FIND_ROOT_PATH)
if(NOT SG_NODE)
  message(FATAL_ERROR "SG_NODE: no node found (Debian package nodejs)")
endif()
set(SG_WEB_LATER_DATA "${CMAKE_BINARY_DIR}/page/stopgo-later.data")
add_custom_command(OUTPUT "${SG_WEB_LATER_DATA}"
  COMMAND "${SG_NODE}" "${CMAKE_SOURCE_DIR}/web/later-files.mjs" "${SG_WEB_LATER_DATA}"
          "/assets/sprites=${CMAKE_SOURCE_DIR}/assets/sprites" ${SG_WEB_LATER_SPRITES}
  DEPENDS "${CMAKE_SOURCE_DIR}/web/later-files.mjs" ${SG_WEB_LATER_INPUTS}
  COMMENT "Packing the sprites the page fetches once the game has started"
  VERBATIM)
add_custom_target(sg_web_later DEPENDS "${SG_WEB_LATER_DATA}")

target_link_options(stopgo PRIVATE ${SG_WEB_COMMON_LINK} -Oz
  -sFORCE_FILESYSTEM=1 -lidbfs.js
  "--pre-js=${CMAKE_SOURCE_DIR}/web/lastrun.js" "--pre-js=${CMAKE_SOURCE_DIR}/web/pre.js"
  "--preload-file=${CMAKE_SOURCE_DIR}/assets@/assets"
  "--preload-file=${SG_WEB_FONT_SUBSET}@/fonts/DejaVuSans.ttf"
  "--exclude-file=${CMAKE_SOURCE_DIR}/assets/generators"
  ${SG_WEB_LATER_EXCLUDES})
# The assets are packed into stopgo.data at link time: any change to one (a scene regenerated, a
# sound) relinks the page, or it would serve the old ones.
file(GLOB_RECURSE SG_WEB_ASSET_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/*")
list(FILTER SG_WEB_ASSET_FILES EXCLUDE REGEX "/assets/generators/")
set_target_properties(stopgo PROPERTIES SUFFIX ".js"
  LINK_DEPENDS "${CMAKE_SOURCE_DIR}/web/pre.js;${CMAKE_SOURCE_DIR}/web/lastrun.js;${SG_WEB_FONT_SUBSET};${SG_WEB_ASSET_FILES}")
add_dependencies(stopgo sg_web_font sg_web_later)

add_executable(stopgo-node app/main.cpp)
target_link_libraries(stopgo-node PRIVATE sg_app)
target_link_options(stopgo-node PRIVATE ${SG_WEB_COMMON_LINK} -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sENVIRONMENT=node
  # Compiled at once: the toolchain's loader would fetch() the .wasm by its path, which node's fetch refuses.
  -sWASM_ASYNC_COMPILATION=0)
set_target_properties(stopgo-node PROPERTIES SUFFIX ".js")

# Nothing is installed beside a web build: the page names its assets (--assets /assets), and the
# node build finds the source tree's.
target_compile_definitions(sg_app PRIVATE SG_INSTALLED_ASSETS="" SG_INSTALLED_GAMES_ASSETS="")

# The page's folder: the game's three files and our own page.
set_target_properties(stopgo PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/page")
configure_file(web/index.html "${CMAKE_BINARY_DIR}/page/index.html" COPYONLY)
