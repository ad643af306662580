# Installs the build under an unusual prefix into a staging folder (DESTDIR), as a packager would,
# and checks the tree: the desktop entry names the data folder by the final prefix (without the
# staging folder), and the staged program finds its pictures in ../share/krelvo/ beside its bin/.
#   cmake -DBUILD=<build dir> -DOUT=<scratch folder> -P this
file(REMOVE_RECURSE "${OUT}")
set(prefix "/opt/krelvo test")
set(stage "${OUT}/stage")
set(ENV{DESTDIR} "${stage}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${prefix}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
unset(ENV{DESTDIR})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}\n${err}")
endif()

set(root "${stage}${prefix}")
foreach(f bin/krelvo share/krelvo/Ukezara.bmp share/krelvo/start0.wav share/krelvo/Krelvo.png
          share/applications/${APP_ID}.desktop share/metainfo/${APP_ID}.metainfo.xml
          share/icons/hicolor/16x16/apps/${APP_ID}.png share/icons/hicolor/256x256/apps/${APP_ID}.png
          share/icons/hicolor/scalable/apps/${APP_ID}.svg share/man/man6/krelvo.6.gz share/man/ja/man6/krelvo.6.gz
          share/krelvo/translations/krelvo_en.qm
          share/doc/krelvo/copyright share/doc/krelvo/changelog.gz)
  if(NOT EXISTS "${root}/${f}")
    message(FATAL_ERROR "${f} is not installed under ${root}")
  endif()
endforeach()

file(STRINGS "${root}/share/applications/${APP_ID}.desktop" path_line REGEX "^Path=")
if(NOT path_line STREQUAL "Path=${prefix}/share/krelvo")
  message(FATAL_ERROR "the desktop entry says '${path_line}', not Path=${prefix}/share/krelvo")
endif()

execute_process(COMMAND "${root}/bin/krelvo" --help RESULT_VARIABLE rc OUTPUT_VARIABLE help ERROR_VARIABLE err
                TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "krelvo --help failed (${rc}): ${err}")
endif()
string(FIND "${help}" "絵のファイル: ${root}/share/krelvo/\n" at)
if(at LESS 0)
  message(FATAL_ERROR "the staged program does not take its pictures from ${root}/share/krelvo/:\n${help}")
endif()
string(FIND "${help}" "黒板の保存先: $ENV{HOME}/.local/share/krelvo/users/\n" at)
if(at LESS 0)
  message(FATAL_ERROR "the staged program does not keep boards in the user's data folder:\n${help}")
endif()
message(STATUS "installed under ${root}; the program finds its data there")
