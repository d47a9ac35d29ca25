# The project's one version number, project(VERSION) in the top
# CMakeLists.txt, reaches everything that shows a version from here:
#   generated/include/zadir32e_version.h  ZADIR32E_VERSION_MAJOR/MINOR/PATCH
#                                         and the string, which the public
#                                         header includes and the tool prints;
#   a VERSIONINFO resource in each DLL    (duviza_add_version_resources()).
#
# The public header includes the version header as its sibling,
# "zadir32e_version.h", so that the two can be copied into any folder; the
# generated include/ folder is therefore an include directory of its own.
# Code in the tree reaches the version through "include/zadir32e.h".

set(DUVIZA_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

configure_file(${CMAKE_SOURCE_DIR}/include/zadir32e_version.h.in
  ${DUVIZA_GENERATED_DIR}/include/zadir32e_version.h @ONLY)

# The folder every target that includes the public header needs; the top
# CMakeLists.txt names it for all, and a target that names its include
# directories itself links this.
add_library(duviza_version INTERFACE)
target_include_directories(duviza_version INTERFACE
  $<BUILD_INTERFACE:${DUVIZA_GENERATED_DIR}/include>)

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
