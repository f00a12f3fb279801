# SPDX-FileCopyrightText: 2026 The zemplay developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Reads res/audio-types.txt, the one list of what the player opens, into
#   ZEMPLAY_AUDIO_EXTENSIONS  file-name extensions, in the open dialog's order
#   ZEMPLAY_MIME_TYPES        MIME types, each once (for the desktop entry, MPRIS, metainfo)
#   ZEMPLAY_URI_SCHEMES       URI schemes a client may hand over
# and the kinds by name with their extensions (the library's table of kinds and the program's
# tag module name the same kinds), and writes the program's view of it, AudioTypes.h, into
# ZEMPLAY_AUDIO_TYPES_INCLUDE_DIR.
set(audio_types_file ${CMAKE_CURRENT_LIST_DIR}/audio-types.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${audio_types_file}
                                                               ${CMAKE_CURRENT_LIST_DIR}/AudioTypes.h.in)
file(STRINGS ${audio_types_file} audio_types_lines REGEX "^[^#]")

set(ZEMPLAY_AUDIO_EXTENSIONS)
set(ZEMPLAY_MIME_TYPES)
set(ZEMPLAY_URI_SCHEMES)
set(audio_kinds_cxx)
foreach(line IN LISTS audio_types_lines)
  string(REPLACE "|" ";" fields "${line}")
  list(TRANSFORM fields STRIP)
  list(GET fields 0 what)
  list(LENGTH fields count)
  if(what STREQUAL "scheme" AND count EQUAL 2)
    list(GET fields 1 scheme)
    list(APPEND ZEMPLAY_URI_SCHEMES ${scheme})
  elseif(what STREQUAL "kind" AND count EQUAL 4)
    # The description names the kind: the library's table of kinds uses the same names.
    list(GET fields 1 kind_name)
    list(GET fields 2 extensions)
    list(APPEND audio_kinds_cxx "{\"${kind_name}\", \" ${extensions} \"}")
    list(GET fields 3 types)
    separate_arguments(extensions UNIX_COMMAND "${extensions}")
    separate_arguments(types UNIX_COMMAND "${types}")
    foreach(extension IN LISTS extensions)
      if(NOT extension MATCHES "^[a-z0-9]+$")
        message(FATAL_ERROR "${audio_types_file}: extension '${extension}' is not lower-case letters and digits")
      endif()
    endforeach()
    list(APPEND ZEMPLAY_AUDIO_EXTENSIONS ${extensions})
    list(APPEND ZEMPLAY_MIME_TYPES ${types})
  else()
    message(FATAL_ERROR "${audio_types_file}: cannot read the line '${line}'")
  endif()
endforeach()
list(REMOVE_DUPLICATES ZEMPLAY_MIME_TYPES)
foreach(list_name ZEMPLAY_AUDIO_EXTENSIONS ZEMPLAY_MIME_TYPES ZEMPLAY_URI_SCHEMES)
  set(unique ${${list_name}})
  list(REMOVE_DUPLICATES unique)
  if(NOT unique STREQUAL ${list_name} OR NOT unique)
    message(FATAL_ERROR "${audio_types_file}: ${list_name} is empty or names one twice")
  endif()
endforeach()

list(JOIN ZEMPLAY_AUDIO_EXTENSIONS "\", \"" audio_extensions_cxx)
list(JOIN ZEMPLAY_MIME_TYPES "\", \"" mime_types_cxx)
list(JOIN ZEMPLAY_URI_SCHEMES "\", \"" uri_schemes_cxx)
list(JOIN audio_kinds_cxx ",\n    " audio_kinds_cxx)
set(ZEMPLAY_AUDIO_TYPES_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/AudioTypes.h.in
               ${ZEMPLAY_AUDIO_TYPES_INCLUDE_DIR}/AudioTypes.h @ONLY)
add_library(audio_types INTERFACE)
target_include_directories(audio_types INTERFACE ${ZEMPLAY_AUDIO_TYPES_INCLUDE_DIR})
