# The import library of ZaDIR32E.dll, lib/libZaDIR32E.dll.a, for callers
# that link against the DLL instead of finding its exports by ordinal.
#
# The DLL exports its functions under their plain names (ZeDadavaDIB_CB),
# while a 32-bit caller compiled with the public header refers to the stdcall
# name (_ZeDadavaDIB_CB@16).  The linker's own import library defines only
# the plain names, so no caller could link against it.  This one is made by
# dlltool from the same export list, with the decorated names, and --kill-at:
# its symbols are _ZeDadavaDIB_CB@16 and __imp__ZeDadavaDIB_CB@16, and what
# they import from the DLL is the plain name.
#
# On x64 there is no stdcall decoration and the linker's import library is
# already the right one.
if(NOT WIN32 OR NOT TARGET ZaDIR32E)
  return()
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  # The linker's own import library (lib/libZaDIR32E.dll.a) is the caller's.
  add_library(zadir32e_import INTERFACE)
  target_link_libraries(zadir32e_import INTERFACE ZaDIR32E)
  return()
endif()

# The export list as dll/ wrote it for this build (cmake/export_list.cmake).
set(ZADIR32E_DEF ${CMAKE_BINARY_DIR}/dll/zadir32e.def)
set(ZADIR32E_IMPORT_DEF ${DUVIZA_GENERATED_DIR}/zadir32e_import.def)
set(ZADIR32E_IMPLIB ${CMAKE_BINARY_DIR}/lib/libZaDIR32E.dll.a)

# "Name = Name@16 @5" in the export list becomes "Name@16 @5".
file(STRINGS ${ZADIR32E_DEF} zadir32e_def_lines)
set(zadir32e_import_text "LIBRARY \"ZaDIR32E.dll\"\nEXPORTS\n")
set(zadir32e_import_count 0)
foreach(line IN LISTS zadir32e_def_lines)
  if(line MATCHES "^[ \t]*([A-Za-z_][A-Za-z0-9_]*)[ \t]*=[ \t]*([A-Za-z_][A-Za-z0-9_]*@[0-9]+)[ \t]+(@[0-9]+)")
    string(APPEND zadir32e_import_text "  ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}\n")
    math(EXPR zadir32e_import_count "${zadir32e_import_count} + 1")
  endif()
endforeach()
if(zadir32e_import_count EQUAL 0)
  message(FATAL_ERROR "no exports of the form 'Name = Name@N @ordinal' in ${ZADIR32E_DEF}")
endif()
# Written through a copy so that an unchanged list does not remake the library.
file(WRITE ${ZADIR32E_IMPORT_DEF}.new "${zadir32e_import_text}")
configure_file(${ZADIR32E_IMPORT_DEF}.new ${ZADIR32E_IMPORT_DEF} COPYONLY)

# The linker's import library is kept out of lib/, so that this one is the
# only one a caller finds there.
set_target_properties(ZaDIR32E PROPERTIES
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/dll/linker-implib)

if(NOT DUVIZA_DLLTOOL)
  set(DUVIZA_DLLTOOL i686-w64-mingw32-dlltool)
endif()
add_custom_command(
  OUTPUT ${ZADIR32E_IMPLIB}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib
  COMMAND ${DUVIZA_DLLTOOL} -m i386 --kill-at --input-def ${ZADIR32E_IMPORT_DEF}
          --dllname ZaDIR32E.dll --output-lib ${ZADIR32E_IMPLIB}
  DEPENDS ${ZADIR32E_IMPORT_DEF}
  COMMENT "Making the ZaDIR32E import library (stdcall names)"
  VERBATIM)
add_custom_target(zadir32e_implib ALL DEPENDS ${ZADIR32E_IMPLIB})

# What a caller that links the DLL names: the import library, made, and the
# DLL itself built beside it in bin/.
add_library(zadir32e_import INTERFACE)
target_link_libraries(zadir32e_import INTERFACE ${ZADIR32E_IMPLIB})
add_dependencies(zadir32e_import zadir32e_implib ZaDIR32E)
