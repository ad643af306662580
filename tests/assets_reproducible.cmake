# Runs the asset generator into a fresh folder and checks that it draws every committed asset byte
# for byte, and nothing that is not committed: the committed files are the generator's, and the
# generator is deterministic.
#   cmake -DGENERATOR=<krelvo-make-assets> -DASSETS=<assets folder> -DOUT=<scratch folder> -P this
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${GENERATOR}" "${OUT}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 300)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the generator failed (${rc}):\n${out}\n${err}")
endif()
if(err MATCHES "Klee One not found")
  message(FATAL_ERROR "the lettering font Klee One (Debian package fonts-klee) is missing, so Moji.bmp "
                      "cannot be drawn as committed:\n${err}")
endif()

file(GLOB_RECURSE committed RELATIVE "${ASSETS}" "${ASSETS}/*")
list(REMOVE_ITEM committed LICENSES.md)
file(GLOB_RECURSE drawn RELATIVE "${OUT}" "${OUT}/*")
list(SORT committed)
list(SORT drawn)
if(NOT committed STREQUAL drawn)
  message(FATAL_ERROR "the generator draws\n  ${drawn}\nbut assets/ holds\n  ${committed}")
endif()
set(differ "")
foreach(f ${committed})
  file(SHA256 "${ASSETS}/${f}" a)
  file(SHA256 "${OUT}/${f}" b)
  if(NOT a STREQUAL b)
    list(APPEND differ "${f}")
  endif()
endforeach()
if(differ)
  message(FATAL_ERROR "regenerated assets differ from the committed ones: ${differ}")
endif()
list(LENGTH committed n)
message(STATUS "${n} assets drawn again, all identical")
