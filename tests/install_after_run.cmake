# The install README describes, from a build folder where only the program was built, as run.sh
# leaves it: a fresh folder configured like the run preset holds nothing but the program, and
# `cmake --install` must make what else it installs (the manual pages, the changelog, the
# translations) by itself.
# The program is the one this build made, copied in: building it again would only repeat minutes
# of compiling that the install does not depend on.
#   cmake -DSOURCE=<source dir> -DPROGRAM=<built krelvo> -DOUT=<scratch folder> -P this
file(REMOVE_RECURSE "${OUT}")
set(build "${OUT}/build")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${build}" -DBUILD_TESTING=OFF -DKRELVO_BENCH=OFF
                        -DCMAKE_BUILD_TYPE=RelWithDebInfo
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring a fresh build folder failed (${rc}):\n${out}\n${err}")
endif()
if(EXISTS "${build}/dist/krelvo.6.gz")
  message(FATAL_ERROR "configuring alone already made the manual page: the check would prove nothing")
endif()
file(COPY "${PROGRAM}" DESTINATION "${build}")

set(prefix "${OUT}/prefix")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${build}" --prefix "${prefix}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install after building only the program failed (${rc}):\n${out}\n${err}")
endif()
foreach(f bin/krelvo share/man/man6/krelvo.6.gz share/man/ja/man6/krelvo.6.gz share/krelvo/translations/krelvo_en.qm
          share/doc/krelvo/changelog.gz share/doc/krelvo/copyright)
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "${f} is not installed under ${prefix}")
  endif()
endforeach()
file(REMOVE_RECURSE "${OUT}")
