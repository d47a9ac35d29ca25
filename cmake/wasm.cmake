# The WebAssembly build (the `wasm` preset, Debian's emscripten): the core
# alone, the palette subsystem, the engine, the buffer entry points and the
# platform layer, linked into one ES module, duviza_core.js, whose
# WebAssembly travels inside it (-sSINGLE_FILE), copied to js/lib/ for the
# npm package.  That one file loads the same way in Node and in a browser,
# from any static server, with nothing else to fetch.  It is built for the
# web and workers only: emscripten's Node glue reaches for __dirname and
# require(), which an ES module does not have under Node 20, while the web
# glue needs nothing Node lacks (atob, WebAssembly.instantiate).
#
# Single-threaded: threads in WebAssembly need a page served with
# cross-origin isolation, and the page must open from any static server.
# The requests never set RDB_THREADS, so the parallel layer runs every piece
# on the calling thread.  The tool, formats/ and the tests are not built
# here: js/test holds the package's results to the native tool's.

add_subdirectory(resources)
add_subdirectory(platform)
add_subdirectory(include)
add_subdirectory(colour)
add_subdirectory(parallel)
add_subdirectory(tova32)
add_subdirectory(engine_link)
add_subdirectory(frame)
add_subdirectory(palette)
add_subdirectory(quantize)
add_subdirectory(engine)
add_subdirectory(reduce)

set(DUVIZA_WASM_EXPORTS
  _ZeDadavaBuffer_CB _ZeDadavaBufferFreePalette_CB _ZeDadavaBufferOptimalPalette_CB
  _ZeDadavaBufferFreePaletteDiffuse_CB _ZeDadavaBufferFreePaletteDither_CB
  _LoadStringA _DuvizaVersion _DuvizaConstants _malloc _free)
list(JOIN DUVIZA_WASM_EXPORTS "," DUVIZA_WASM_EXPORT_LIST)

add_executable(duviza_core ${PROJECT_SOURCE_DIR}/js/core/wasm_exports.c)
target_link_libraries(duviza_core PRIVATE duviza_reduce duviza_include)
set_target_properties(duviza_core PROPERTIES SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/js)
target_link_options(duviza_core PRIVATE
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createDuvizaCore -sSINGLE_FILE=1
  -sENVIRONMENT=web,worker -sFILESYSTEM=0
  # A 12-megapixel photograph needs some 100 MB (its RGBA pixels, the index
  # rows, the palette search's work); wasm32 reaches 4 GB at most, and a
  # request that cannot get its memory answers RDE_NO_MEMORY.
  -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB -sINITIAL_MEMORY=32MB
  -sALLOW_TABLE_GROWTH=1 -sABORTING_MALLOC=0
  # Compiled and started within the factory's call, so that the package
  # needs no top-level await and bundles into a classic worker script (a
  # page opened from the file system can start no module worker).  Its
  # WebAssembly is far below the size browsers compile synchronously on a
  # page's own thread.
  -sWASM_ASYNC_COMPILATION=0
  "-sEXPORTED_FUNCTIONS=${DUVIZA_WASM_EXPORT_LIST}"
  "-sEXPORTED_RUNTIME_METHODS=addFunction,removeFunction,UTF8ToString")
add_custom_command(TARGET duviza_core POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:duviza_core> ${PROJECT_SOURCE_DIR}/js/lib/duviza_core.js
  VERBATIM)

# The package's own tests in Node, against this module and the native tool
# (build/native/bin/duviza, or DUVIZA_TOOL).
find_program(DUVIZA_NODE node)
file(GLOB DUVIZA_JS_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/js/test/*.test.js)
if(DUVIZA_NODE)
  add_test(NAME js_package
    COMMAND ${DUVIZA_NODE} --test ${DUVIZA_JS_TESTS}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/js)
endif()
