# The project's one version number, project(VERSION) in the top
# CMakeLists.txt, reaches everything that shows a version from here:
#   generated/include/zadir32e_version.h  ZADIR32E_VERSION_MAJOR/MINOR/PATCH
#                                         and the string, which the public
#                                         header includes and the tool prints;
#   a VERSIONINFO resource in each DLL    (duviza_add_version_resources()).
#
# The generated tree is an include root like the source tree, so the header
# is named "include/zadir32e_version.h" wherever it is included from.

set(DUVIZA_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

configure_file(${CMAKE_SOURCE_DIR}/include/zadir32e_version.h.in
  ${DUVIZA_GENERATED_DIR}/include/zadir32e_version.h @ONLY)

include_directories(${DUVIZA_GENERATED_DIR})

# For targets that name their include roots themselves.
add_library(duviza_version INTERFACE)
target_include_directories(duviza_version INTERFACE
  $<BUILD_INTERFACE:${DUVIZA_GENERATED_DIR}>)

# duviza_add_version_resource(TARGET FILE_NAME DESCRIPTION)
# Compiles a VERSIONINFO resource (file and product version, description,
# original file name, company and product "duviza") into TARGET.
function(duviza_add_version_resource target file_name description)
  set(DUVIZA_RC_FILE "${file_name}")
  set(DUVIZA_RC_DESCRIPTION "${description}")
  get_filename_component(DUVIZA_RC_INTERNAL "${file_name}" NAME_WE)
  set(rc ${DUVIZA_GENERATED_DIR}/version_info_${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version_info.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# Both DLLs of the Windows build; nothing on other platforms.
function(duviza_add_version_resources)
  if(NOT WIN32)
    return()
  endif()
  if(TARGET ZaDIR32E)
    duviza_add_version_resource(ZaDIR32E "ZaDIR32E.dll" "ZaDIR32E colour reduction library")
  endif()
  if(TARGET TOVA32)
    duviza_add_version_resource(TOVA32 "TOVA32.DLL" "TOVA32 colour-mapping engine")
  endif()
endfunction()
