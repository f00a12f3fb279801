# SPDX-FileCopyrightText: 2026 The zemplay developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# A player parses files from anywhere, so its builds take the distribution's hardening flags
# (dpkg-buildflags with every hardening feature on) where it has them. Optimization and debug
# information stay the build type's. Sanitizer and fuzz builds keep their own flags, which the
# fortified functions and immediate binding would only get in the way of.
option(ZEMPLAY_HARDENING "Build with the distribution's hardening flags (dpkg-buildflags)" ON)
find_program(ZEMPLAY_DPKG_BUILDFLAGS dpkg-buildflags)
if(ZEMPLAY_HARDENING AND ZEMPLAY_DPKG_BUILDFLAGS AND NOT ZEMPLAY_SANITIZE AND NOT ZEMPLAY_FUZZ)
  include(CheckCXXCompilerFlag)
  function(zemplay_buildflags kind out)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${ZEMPLAY_DPKG_BUILDFLAGS} --get ${kind}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*)$")
    set(${out} ${flags} PARENT_SCOPE)
  endfunction()
  zemplay_buildflags(CPPFLAGS cppflags)
  # Fortified functions need the optimizer; a debug build would only warn about them.
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    list(FILTER cppflags EXCLUDE REGEX "^-D_FORTIFY_SOURCE")
  endif()
  zemplay_buildflags(CXXFLAGS cxxflags)
  zemplay_buildflags(LDFLAGS ldflags)
  # Debian 12's dpkg predates these two; later releases add them themselves.
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "ZEMPLAY_HAS${flag}" has_flag)
    check_cxx_compiler_flag(${flag} ${has_flag})
    if(${has_flag} AND NOT flag IN_LIST cxxflags)
      list(APPEND cxxflags ${flag})
    endif()
  endforeach()
  # C and C++ take the same set here; the C side is only a few test stand-ins.
  add_compile_options(${cppflags} ${cxxflags})
  add_link_options(${ldflags})
  message(STATUS "Hardening: ${cppflags} ${cxxflags} ${ldflags}")
endif()
