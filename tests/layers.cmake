# Checks that each folder includes only from the layers below it: platform/ from nothing of ours but
# itself, kona/ from platform/, the library (files/) from platform/, the board logic (app/logic/)
# from those three; only app/ui/ and the entry see everything. The asset generator sees only the
# colours and the board layout it shares with the program, the fuzz target only the platform layer and the tests' byte
# writers; benchmarks and the tests' support code see the program whole.
# An include is ours whatever its form ("..." or <...>), a path with ".." in it is refused (it
# would hide where it reaches), and a widget header (<QApplication>, <QtWidgets/QWidget>) is refused
# in every layer without widgets, even where Qt's include folders would let it build.
#   cmake -DSOURCE=<source folder> -DQT_INCLUDE_ROOT=<folder holding QtCore/, QtGui/, QtWidgets/> -P this
if(NOT IS_DIRECTORY "${QT_INCLUDE_ROOT}/QtWidgets")
  message(FATAL_ERROR "QT_INCLUDE_ROOT (${QT_INCLUDE_ROOT}) holds no QtWidgets folder")
endif()
# folder|widgets|the folders (patterns) it may include from
set(rules
  "platform/ui/|widgets|platform/"
  "platform/|no|platform/[^/]+$"
  "kona/|no|platform/[^/]+$|kona/"
  "files/logic/|no|platform/[^/]+$|files/logic/"
  "files/ui/|widgets|platform/|files/"
  "app/logic/|no|platform/[^/]+$|kona/|files/logic/|app/logic/"
  "app/|widgets|platform/|kona/|files/|app/"
  "tools/|no|platform/Assets\\.h$|platform/BoardLayout\\.h$|tools/"
  "fuzz/|no|platform/[^/]+$|support/BmpForge\\.h$"
  "bench/|widgets|platform/|kona/|files/|app/|support/|bench/"
  "tests/support/|widgets|platform/|kona/|files/|app/|support/")
# The first folder of a path that is one of ours.
set(ours "^(platform|kona|files|app|tools|fuzz|bench|tests|support)/")
set(faults "")
set(count 0)
file(GLOB_RECURSE sources RELATIVE "${SOURCE}" "${SOURCE}/platform/*" "${SOURCE}/kona/*" "${SOURCE}/files/*"
     "${SOURCE}/app/*" "${SOURCE}/tools/*" "${SOURCE}/fuzz/*" "${SOURCE}/bench/*" "${SOURCE}/tests/support/*")
foreach(src ${sources})
  if(NOT src MATCHES "\\.(h|cpp)$")
    continue()
  endif()
  math(EXPR count "${count} + 1")
  # The most specific rule whose folder holds the file (the rules list the deeper folders first).
  set(allowed "")
  set(widgets "")
  foreach(rule ${rules})
    string(REPLACE "|" ";" parts "${rule}")
    list(POP_FRONT parts folder may)
    string(FIND "${src}" "${folder}" at)
    if(at EQUAL 0 AND widgets STREQUAL "")
      set(allowed ${parts})
      set(widgets ${may})
    endif()
  endforeach()
  file(STRINGS "${SOURCE}/${src}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">].*" "\\1;\\2" parsed "${line}")
    list(GET parsed 0 form)
    list(GET parsed 1 header)
    if(header MATCHES "(^|/)\\.\\.(/|$)")
      string(APPEND faults "\n  ${src} includes \"${header}\" (a path through ..)")
      continue()
    endif()
    # The moc output of the file itself.
    if(form STREQUAL "\"" AND header MATCHES "^[^/]+\\.moc$")
      continue()
    endif()
    if(form STREQUAL "\"" OR header MATCHES "${ours}")
      set(ok FALSE)
      foreach(pattern ${allowed})
        if(header MATCHES "^${pattern}")
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        string(APPEND faults "\n  ${src} includes ${form}${header} (a layer it may not reach)")
      endif()
    elseif(widgets STREQUAL "no")
      # <QtWidgets/QWidget>, <QtWidgets>, or a bare name that only Qt Widgets has.
      string(REGEX REPLACE "^QtWidgets/" "" name "${header}")
      if(header MATCHES "^QtWidgets(/|$)"
         OR (EXISTS "${QT_INCLUDE_ROOT}/QtWidgets/${name}" AND NOT EXISTS "${QT_INCLUDE_ROOT}/QtGui/${name}"
             AND NOT EXISTS "${QT_INCLUDE_ROOT}/QtCore/${name}" AND NOT name STREQUAL ""))
        string(APPEND faults "\n  ${src} includes <${header}> (a widget in a layer without widgets)")
      endif()
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "a layer reaches where it may not:${faults}")
endif()
message(STATUS "${count} files keep to their layers")
