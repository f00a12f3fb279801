# SPDX-FileCopyrightText: 2026 The zemplay developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package (`scripts/dev package`, or `cpack` in the build folder): the program in
# /usr/bin, its library and modules in /usr/lib/zemplay, the desktop files and the manual
# page, with dependencies read from the shared libraries it links.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zemplay)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The address the project's own commits are made under.
set(CPACK_PACKAGE_CONTACT "The zemplay developers <maintainers@users.noreply.c-seed-219cca1f.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small desktop audio player")
set(CPACK_PACKAGE_DESCRIPTION
    "zemplay plays one sound file at a time (MP1, MP2, MP3, MPEG audio in RIFF,
WAV, FLAC, Ogg Vorbis, Opus, M4A, AIFF) in a small window of fixed size: play,
pause, stop, seek, volume and repeat, with an optional analyzer in which a
little dancer moves with the music. The desktop's media controls reach it
through MPRIS, and a file named on the command line while a player runs is
handed to that player.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window needs a platform plugin on Wayland; X11's comes with the toolkit. SDL2 is the sound
# output where no sound server answers: loaded only then, so no library dependency names it, and
# recommended rather than required, since the desktops it is installed on have a server.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, libsdl2-2.0-0")
# Directories as the Debian policy has them, whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Debian's policy: a copyright file and a changelog for every package.
set(package_docs ${CMAKE_BINARY_DIR}/package-docs)
execute_process(COMMAND date -u -R -d ${ZEMPLAY_RELEASE_DATE}
                OUTPUT_VARIABLE ZEMPLAY_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${package_docs}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${package_docs}/changelog @ONLY)
add_custom_command(OUTPUT ${package_docs}/changelog.gz
                   COMMAND gzip -9n -c ${package_docs}/changelog > ${package_docs}/changelog.gz
                   DEPENDS ${package_docs}/changelog)
add_custom_target(package_docs ALL DEPENDS ${package_docs}/changelog.gz)
install(FILES ${package_docs}/copyright ${package_docs}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DropLdconfigScripts.cmake)
include(CPack)
