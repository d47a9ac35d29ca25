# libzadir32e.so: the reduction library, its engine and the platform layer
# as one shared object for the native build, so that a program in any
# language that loads shared objects (a C program, Python's ctypes, ...) can
# use the library without carrying a copy of it.
#
#   zadir32e_shared   libzadir32e.so.MAJOR.MINOR.PATCH in bin/, SONAME
#                     libzadir32e.so.MAJOR; exported as duviza::zadir32e_shared
#
# What it exports is the union of three lists, each written once:
# include/zadir32e_exports.inc (the library's entry points),
# tova32/tova32_exports.inc (the engine's) and platform/platform_exports.inc
# (the global-memory calls and the string table).  A version script made from
# them names those symbols in the version node DUVIZA_MAJOR and hides every
# other one, so the C++ inside (and its inline and template copies) cannot
# clash with a caller's symbols.  Each export is also named to the linker as
# undefined, which pulls its object out of the static archives; nothing is
# linked in whole.  The C++ runtime is a dependency of the shared object
# itself, so a C program links -lzadir32e and nothing else.
#
# The dialog procedure and the error display exist only where there are
# dialogs (the Windows build); the native build neither defines nor exports
# them.
#
# Rejected: -fvisibility=hidden with an export attribute on each
# declaration.  It would change every object of the static archives and the
# public headers for one flavour of the build, where a version script leaves
# both as they are.
if(WIN32)
  return()
endif()

set(duviza_native_absent_exports ReductionDlgProcDLL ZeDadavaDispError)

# duviza_read_export_names(VAR LIST MACRO): the names of MACRO(...) lines in
# LIST, the name being the first argument that is an identifier.
function(duviza_read_export_names var list macro)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  file(STRINGS ${list} lines REGEX "^${macro}\\(")
  set(names)
  foreach(line IN LISTS lines)
    if(line MATCHES "^${macro}\\(([0-9]+, *)?([A-Za-z_][A-Za-z0-9_]*)[,)]")
      list(APPEND names ${CMAKE_MATCH_2})
    else()
      message(FATAL_ERROR "${list}: cannot read the export line '${line}'")
    endif()
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "${list}: no ${macro} lines")
  endif()
  set(${var} ${names} PARENT_SCOPE)
endfunction()

duviza_read_export_names(duviza_library_exports
  ${PROJECT_SOURCE_DIR}/include/zadir32e_exports.inc ZADIR32E_EXPORT)
duviza_read_export_names(duviza_engine_exports
  ${PROJECT_SOURCE_DIR}/tova32/tova32_exports.inc TOVA32_EXPORT)
duviza_read_export_names(duviza_platform_exports
  ${PROJECT_SOURCE_DIR}/platform/platform_exports.inc PLATFORM_EXPORT)
set(DUVIZA_SHARED_EXPORTS ${duviza_library_exports} ${duviza_engine_exports}
  ${duviza_platform_exports})
list(REMOVE_ITEM DUVIZA_SHARED_EXPORTS ${duviza_native_absent_exports})

set(duviza_version_node DUVIZA_${PROJECT_VERSION_MAJOR})
set(text "/* Written by the build from the export lists (cmake/shared_library.cmake). */\n")
string(APPEND text "${duviza_version_node} {\n  global:\n")
foreach(name IN LISTS DUVIZA_SHARED_EXPORTS)
  string(APPEND text "    ${name};\n")
endforeach()
string(APPEND text "  local:\n    *;\n};\n")
set(duviza_version_script ${DUVIZA_GENERATED_DIR}/zadir32e.map)
file(CONFIGURE OUTPUT ${duviza_version_script} CONTENT "${text}" @ONLY)
# The exported names, one a line, for the package check to hold the built
# object to.
string(REPLACE ";" "\n" text "${DUVIZA_SHARED_EXPORTS}")
file(CONFIGURE OUTPUT ${DUVIZA_GENERATED_DIR}/zadir32e_shared_exports.txt CONTENT "${text}\n" @ONLY)

# A shared library needs a source of its own; everything else comes from the
# archives.
set(duviza_shared_source ${DUVIZA_GENERATED_DIR}/zadir32e_shared.c)
file(CONFIGURE OUTPUT ${duviza_shared_source} CONTENT
  "/* Written by the build: libzadir32e.so is made of the static archives alone. */\ntypedef int duviza_shared_library_unit;\n" @ONLY)

add_library(zadir32e_shared SHARED ${duviza_shared_source})
set_target_properties(zadir32e_shared PROPERTIES
  OUTPUT_NAME zadir32e
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  EXPORT_NAME zadir32e_shared
  LINK_DEPENDS ${duviza_version_script})
target_link_libraries(zadir32e_shared PRIVATE duviza_library duviza_platform tova32_core)
target_include_directories(zadir32e_shared INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
target_link_options(zadir32e_shared PRIVATE "LINKER:--version-script=${duviza_version_script}")
foreach(name IN LISTS DUVIZA_SHARED_EXPORTS)
  target_link_options(zadir32e_shared PRIVATE "LINKER:--undefined=${name}")
endforeach()
if(NOT DUVIZA_SANITIZE AND NOT DUVIZA_FUZZERS)
  # Every symbol resolved at link time: the object names what it needs
  # (libstdc++, libm, libc) itself.  Sanitizer runtimes come from the
  # program, so the check is left to the plain builds.
  target_link_options(zadir32e_shared PRIVATE "LINKER:--no-undefined")
endif()
