# Client code of a Wayland protocol, made by wayland-scanner from its XML when CMake configures
# (again whenever the XML changes), so that the header is there before anything is built: the
# lint's clang-tidy reads a configured tree that is never built.
find_package(PkgConfig REQUIRED)
pkg_get_variable(PORUKAMI_WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT PORUKAMI_WAYLAND_SCANNER)
  message(FATAL_ERROR "wayland-scanner not found (install libwayland-bin)")
endif()

# Writes NAME-client-protocol.h and NAME-protocol.c for `xml` into `directory`, and sets
# `sources` in the caller to the two files.
function(porukami_wayland_protocol xml name directory sources)
  file(MAKE_DIRECTORY ${directory})
  foreach(kind client-header private-code)
    set(output ${directory}/${name}-client-protocol.h)
    if(kind STREQUAL private-code)
      set(output ${directory}/${name}-protocol.c)
    endif()
    execute_process(COMMAND ${PORUKAMI_WAYLAND_SCANNER} ${kind} ${xml} ${output} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "wayland-scanner ${kind} ${xml} failed")
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${xml})
  set(${sources} ${directory}/${name}-client-protocol.h ${directory}/${name}-protocol.c PARENT_SCOPE)
endfunction()
