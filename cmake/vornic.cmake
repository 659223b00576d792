# Warnings as errors for the project's own code.
function(vornic_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# vornic_library(name DEPS ...): a static library of every .cpp file in the
# calling folder, included from the source root as "folder/header.h".
function(vornic_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  vornic_warnings(${name})
endfunction()

# The way from the installed program's bin directory to its content
# (share/vornic), as GNUInstallDirs lays them out: the game finds content
# installed beside it by this relative path, wherever the tree is unpacked.
include(GNUInstallDirs)
file(RELATIVE_PATH VORNIC_BIN_TO_DATA "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_DATADIR}/vornic")
