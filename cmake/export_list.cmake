# Module definition files written from the export lists
# (include/zadir32e_exports.inc, tova32/tova32_exports.inc), so that each
# DLL's ordinals are written down once for every flavour of the build.
#
#   duviza_write_def(OUTPUT file LIST list MACRO name LIBRARY module [NONAME])
#
# Each line MACRO(ordinal, name, argument_bytes) of LIST becomes an export.
# i686 (CMAKE_SIZEOF_VOID_P 4): the objects define stdcall-decorated names,
# name@bytes (the tools add the leading underscore), so the export names its
# decorated symbol; with NONAME the export carries no name at all, else the
# plain name is exported as an alias.  x86_64: there is one calling
# convention and no decoration, so the plain name is the symbol.
#
# The file is rewritten only when its text changes, and the list is a
# configure dependency, so an edit of the list reaches the DLL.

function(duviza_write_def)
  cmake_parse_arguments(D "NONAME" "OUTPUT;LIST;MACRO;LIBRARY" "" ${ARGN})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${D_LIST})
  file(STRINGS ${D_LIST} lines REGEX "^${D_MACRO}\\(")
  file(RELATIVE_PATH from ${PROJECT_SOURCE_DIR} ${D_LIST})
  set(text "; Written by the build from ${from}; edit the list, not this file.\n")
  string(APPEND text "LIBRARY \"${D_LIBRARY}\"\nEXPORTS\n")
  set(count 0)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^${D_MACRO}\\(([0-9]+), *([A-Za-z_][A-Za-z0-9_]*), *([0-9]+)\\)$")
      message(FATAL_ERROR "${D_LIST}: cannot read the export line '${line}'")
    endif()
    set(ordinal ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      set(symbol "${name}@${CMAKE_MATCH_3}")
    else()
      set(symbol "${name}")
    endif()
    if(D_NONAME)
      string(APPEND text "  ${symbol} @${ordinal} NONAME\n")
    elseif(symbol STREQUAL name)
      string(APPEND text "  ${name} @${ordinal}\n")
    else()
      string(APPEND text "  ${name} = ${symbol} @${ordinal}\n")
    endif()
    math(EXPR count "${count} + 1")
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${D_LIST}: no ${D_MACRO} lines")
  endif()
  file(CONFIGURE OUTPUT ${D_OUTPUT} CONTENT "${text}" @ONLY)
endfunction()

# The dlltool of the toolchain, for import libraries, and its machine for
# this flavour.
function(duviza_find_dlltool)
  if(NOT DUVIZA_DLLTOOL)
    if(CMAKE_DLLTOOL)
      set(tool ${CMAKE_DLLTOOL})
    elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(tool x86_64-w64-mingw32-dlltool)
    else()
      set(tool i686-w64-mingw32-dlltool)
    endif()
    set(DUVIZA_DLLTOOL ${tool} CACHE FILEPATH "dlltool for the import libraries")
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(DUVIZA_DLLTOOL_MACHINE i386:x86-64 PARENT_SCOPE)
  else()
    set(DUVIZA_DLLTOOL_MACHINE i386 PARENT_SCOPE)
  endif()
endfunction()
