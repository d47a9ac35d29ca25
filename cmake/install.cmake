# What `cmake --install build/native --prefix P` puts under P:
#   bin/duviza                          the command-line tool
#   share/man/man1/duviza.1             its manual page
#   lib/lib*.a                          the static libraries of the library
#   lib/libzadir32e.so*                 the shared library (SONAME
#                                       libzadir32e.so.MAJOR), its link name
#   include/duviza/                     the public headers: zadir32e.h,
#                                       zadir32e_version.h, duviza_buffer.h,
#                                       zadir32e_platform.h (the native
#                                       platform layer's types and calls the
#                                       API needs), tova32.h
#   lib/cmake/duviza/                   find_package(duviza): duviza::zadir32e
#                                       (static), duviza::zadir32e_shared,
#                                       duviza::tova32
#   lib/pkgconfig/duviza.pc             pkg-config --cflags --libs duviza
#                                       (static archives)
#   lib/pkgconfig/duviza-shared.pc      the same over libzadir32e.so
#
# P/include is the include root: a caller writes
# #include <duviza/zadir32e.h>, as for any installed library.  The headers
# name each other as siblings, except that the source tree's zadir32e.h
# reaches the platform layer by its folder ("platform/win32_compat.h"); the
# installed copy is that header with this one line pointing at its
# installed sibling, so no header named after a Windows one is installed.
# Both the CMake package and the .pc files find their prefix from where they
# lie, so an unpacked copy of the tree works wherever it is put.
#
# The static libraries that are installed are what the reduction library
# links, as its targets say: the link graph from duviza_library (or, before
# there is one, duviza_reduce) is walked here, so a new library joins the
# package by being linked, and duviza.pc lists the archives in an order that
# links.  The archives are C++: the C++ runtime and libm are part of the
# static target's link interface, so a C-only project links it with nothing
# added by hand.
#
# Natively only: the Windows artefacts ship in the release zip
# (scripts/package.sh).
if(WIN32)
  return()
endif()

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(DUVIZA_INSTALL_INCLUDE_ROOT ${CMAKE_INSTALL_INCLUDEDIR})
set(DUVIZA_INSTALL_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/duviza)
set(DUVIZA_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/duviza)

if(TARGET duviza_library)
  set(duviza_install_root duviza_library)
else()
  set(duviza_install_root duviza_reduce)
endif()

# duviza::zadir32e: the one target a caller links.
add_library(duviza_zadir32e INTERFACE)
set_target_properties(duviza_zadir32e PROPERTIES EXPORT_NAME zadir32e)
target_link_libraries(duviza_zadir32e INTERFACE ${duviza_install_root})
# The C++ runtime the archives were built against, for a caller whose
# linker is the C compiler's.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_link_libraries(duviza_zadir32e INTERFACE stdc++ m)
endif()
# duviza::tova32: the engine alone.
set_target_properties(tova32_api PROPERTIES EXPORT_NAME tova32)

# Walks the link graph below `target` depth first; DUVIZA_LINK_ORDER ends as
# the targets in post-order (each after everything it links), and
# DUVIZA_LINK_SYSTEM collects what is linked by plain name (-lm and such).
function(duviza_walk_links target)
  get_property(visited GLOBAL PROPERTY DUVIZA_LINK_VISITED)
  if(target IN_LIST visited)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY DUVIZA_LINK_VISITED ${target})
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    duviza_walk_links(${aliased})
    return()
  endif()
  get_target_property(imported ${target} IMPORTED)
  if(imported)
    message(FATAL_ERROR "${target} is linked by the installed libraries; "
      "the package's config file would have to find it (cmake/install.cmake)")
  endif()
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|INTERFACE_LIBRARY)$")
    message(FATAL_ERROR "${target} (${type}) is linked by the installed "
      "libraries, which install only static and interface libraries")
  endif()
  get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  if(type STREQUAL "STATIC_LIBRARY")
    # A static library's private links are needed by whoever links it.
    get_target_property(private_links ${target} LINK_LIBRARIES)
    list(APPEND links ${private_links})
  endif()
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    if(link STREQUAL "" OR link MATCHES "NOTFOUND$" OR link MATCHES "^\\$<")
      continue()
    endif()
    if(TARGET ${link})
      duviza_walk_links(${link})
    else()
      set_property(GLOBAL APPEND PROPERTY DUVIZA_LINK_SYSTEM ${link})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY DUVIZA_LINK_ORDER ${target})
endfunction()

duviza_walk_links(duviza_zadir32e)
duviza_walk_links(tova32_api)
get_property(duviza_install_targets GLOBAL PROPERTY DUVIZA_LINK_ORDER)
get_property(duviza_link_system GLOBAL PROPERTY DUVIZA_LINK_SYSTEM)

# The build tree's include roots stay in the build tree; an installed target
# has the installed root.
foreach(target IN LISTS duviza_install_targets)
  get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  set(fixed_dirs)
  if(dirs)
    foreach(dir IN LISTS dirs)
      if(dir MATCHES "^\\$<")
        list(APPEND fixed_dirs "${dir}")
      else()
        list(APPEND fixed_dirs "$<BUILD_INTERFACE:${dir}>")
      endif()
    endforeach()
  endif()
  list(APPEND fixed_dirs "$<INSTALL_INTERFACE:${DUVIZA_INSTALL_INCLUDE_ROOT}>")
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${fixed_dirs}")
endforeach()

install(TARGETS ${duviza_install_targets}
  EXPORT duvizaTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET zadir32e_shared)
  set_target_properties(zadir32e_shared PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
    "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>;$<INSTALL_INTERFACE:${DUVIZA_INSTALL_INCLUDE_ROOT}>")
  install(TARGETS zadir32e_shared
    EXPORT duvizaTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(EXPORT duvizaTargets
  NAMESPACE duviza::
  DESTINATION ${DUVIZA_INSTALL_CMAKE_DIR})

configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/duvizaConfig.cmake.in
  ${DUVIZA_GENERATED_DIR}/duvizaConfig.cmake
  INSTALL_DESTINATION ${DUVIZA_INSTALL_CMAKE_DIR})
write_basic_package_version_file(${DUVIZA_GENERATED_DIR}/duvizaConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${DUVIZA_GENERATED_DIR}/duvizaConfig.cmake
  ${DUVIZA_GENERATED_DIR}/duvizaConfigVersion.cmake
  DESTINATION ${DUVIZA_INSTALL_CMAKE_DIR})

# duviza.pc: the archives in reverse post-order link (each before what it
# needs); the C++ runtime last, since a C caller's linker does not add it.
set(DUVIZA_PC_LIBS "")
set(duviza_pc_order ${duviza_install_targets})
list(REVERSE duviza_pc_order)
foreach(target IN LISTS duviza_pc_order)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
      set(name ${target})
    endif()
    string(APPEND DUVIZA_PC_LIBS " -l${name}")
  endif()
endforeach()
list(REMOVE_DUPLICATES duviza_link_system)
foreach(link IN LISTS duviza_link_system)
  if(link STREQUAL "Threads::Threads")
    # The threads library as a C compiler driver links it.
    string(APPEND DUVIZA_PC_LIBS " -pthread")
  elseif(link MATCHES "^-")
    string(APPEND DUVIZA_PC_LIBS " ${link}")
  else()
    string(APPEND DUVIZA_PC_LIBS " -l${link}")
  endif()
endforeach()
string(STRIP "${DUVIZA_PC_LIBS}" DUVIZA_PC_LIBS)
file(RELATIVE_PATH DUVIZA_PC_UP
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" DUVIZA_PC_UP "${DUVIZA_PC_UP}")
set(DUVIZA_PC_NAME duviza)
set(DUVIZA_PC_KIND "static libraries")
configure_file(${CMAKE_SOURCE_DIR}/cmake/duviza.pc.in
  ${DUVIZA_GENERATED_DIR}/duviza.pc @ONLY)
# duviza-shared.pc: libzadir32e.so, which carries its own dependencies.
# The run path is the library folder of the prefix the .pc file lies in, so
# a program built against an unpacked tree runs without LD_LIBRARY_PATH.
set(DUVIZA_PC_NAME duviza-shared)
set(DUVIZA_PC_KIND "shared library")
set(DUVIZA_PC_LIBS "-Wl,-rpath,\${libdir} -lzadir32e")
configure_file(${CMAKE_SOURCE_DIR}/cmake/duviza.pc.in
  ${DUVIZA_GENERATED_DIR}/duviza-shared.pc @ONLY)
install(FILES ${DUVIZA_GENERATED_DIR}/duviza.pc ${DUVIZA_GENERATED_DIR}/duviza-shared.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The public headers, side by side under include/duviza/.  The installed
# zadir32e.h is the source's with its one include of the platform layer
# renamed; the configure step fails if that line is ever not found, rather
# than install a header that names a file it does not install.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/include/zadir32e.h)
file(READ ${CMAKE_SOURCE_DIR}/include/zadir32e.h duviza_public_header)
set(duviza_platform_include "#include \"platform/win32_compat.h\"")
string(FIND "${duviza_public_header}" "${duviza_platform_include}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "include/zadir32e.h no longer includes ${duviza_platform_include}; "
    "say in cmake/install.cmake how its installed copy reaches the platform layer")
endif()
string(REPLACE "${duviza_platform_include}" "#include \"zadir32e_platform.h\""
  duviza_public_header "${duviza_public_header}")
file(WRITE ${DUVIZA_GENERATED_DIR}/installed/zadir32e.h.new "${duviza_public_header}")
configure_file(${DUVIZA_GENERATED_DIR}/installed/zadir32e.h.new
  ${DUVIZA_GENERATED_DIR}/installed/zadir32e.h COPYONLY)
file(GLOB duviza_public_headers ${CMAKE_SOURCE_DIR}/include/*.h)
list(REMOVE_ITEM duviza_public_headers ${CMAKE_SOURCE_DIR}/include/zadir32e.h)
install(FILES ${DUVIZA_GENERATED_DIR}/installed/zadir32e.h ${duviza_public_headers}
  ${DUVIZA_GENERATED_DIR}/include/zadir32e_version.h
  ${CMAKE_SOURCE_DIR}/tova32/tova32.h
  DESTINATION ${DUVIZA_INSTALL_HEADER_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/platform/win32_compat.h
  DESTINATION ${DUVIZA_INSTALL_HEADER_DIR} RENAME zadir32e_platform.h)

# The tool and its manual page; the page's version line is the project's.
if(TARGET duviza)
  install(TARGETS duviza RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
foreach(page IN ITEMS ${CMAKE_SOURCE_DIR}/docs/duviza.1 ${CMAKE_SOURCE_DIR}/tool/duviza.1)
  if(EXISTS ${page})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page})
    file(READ ${page} page_text)
    string(REGEX REPLACE "(\\.TH [^\n]*\"duviza )[0-9]+(\\.[0-9]+)*\"" "\\1${PROJECT_VERSION}\""
      page_text "${page_text}")
    file(WRITE ${DUVIZA_GENERATED_DIR}/duviza.1.new "${page_text}")
    configure_file(${DUVIZA_GENERATED_DIR}/duviza.1.new ${DUVIZA_GENERATED_DIR}/duviza.1 COPYONLY)
    install(FILES ${DUVIZA_GENERATED_DIR}/duviza.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    break()
  endif()
endforeach()
