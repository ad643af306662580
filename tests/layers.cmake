# Checks that each folder includes only from the layers below it: platform/ from nothing of ours but
# itself, kona/ from platform/, the library (files/) from platform/, the board logic (app/logic/)
# from those three; only app/ui/ and the entry see everything. The asset generator (tools/) builds on its
# own and may read only the two headers that say what it draws: the chalk palette and sheet names, and
# the board layout. The linker keeps widgets out of
# krelvo_core; this keeps a lower layer from reaching up into a higher one.
#   cmake -DSOURCE=<source folder> -P this
set(rules
  "platform/ui/|platform/"
  "platform/|platform/[^/]+$"
  "kona/|platform/[^/]+$|kona/"
  "files/logic/|platform/[^/]+$|files/logic/"
  "files/ui/|platform/|files/"
  "app/logic/|platform/[^/]+$|kona/|files/logic/|app/logic/"
  "tools/|platform/Assets\\.h$|platform/BoardLayout\\.h$")
set(faults "")
file(GLOB_RECURSE sources RELATIVE "${SOURCE}" "${SOURCE}/platform/*" "${SOURCE}/kona/*" "${SOURCE}/files/*"
     "${SOURCE}/app/logic/*" "${SOURCE}/tools/*")
foreach(src ${sources})
  if(NOT src MATCHES "\\.(h|cpp)$")
    continue()
  endif()
  # The most specific rule whose folder holds the file.
  set(allowed "")
  foreach(rule ${rules})
    string(REPLACE "|" ";" parts "${rule}")
    list(POP_FRONT parts folder)
    string(FIND "${src}" "${folder}" at)
    if(at EQUAL 0 AND allowed STREQUAL "")
      set(allowed ${parts})
    endif()
  endforeach()
  file(STRINGS "${SOURCE}/${src}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    # The moc output of the file itself.
    if(header MATCHES "^[^/]+\\.moc$")
      continue()
    endif()
    set(ok FALSE)
    foreach(pattern ${allowed})
      if(header MATCHES "^${pattern}")
        set(ok TRUE)
      endif()
    endforeach()
    if(NOT ok)
      string(APPEND faults "\n  ${src} includes \"${header}\"")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "a lower layer reaches up:${faults}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files keep to their layers")
