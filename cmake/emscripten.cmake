# Building for the web page with Emscripten (Debian's emscripten): CMake's
# description of that target is the one Emscripten ships beside its em++,
# which sets EMSCRIPTEN and gives the programs a .js with a .wasm beside it.
find_program(EMSCRIPTEN_CXX em++ REQUIRED)
# Debian's em++ is a link to a wrapper in Emscripten's own folder.
file(REAL_PATH "${EMSCRIPTEN_CXX}" emscripten_wrapper)
get_filename_component(emscripten_root "${emscripten_wrapper}" DIRECTORY)
include("${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")
