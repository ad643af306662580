# Runs the asset generator into a fresh folder and checks that it draws every committed asset, and
# nothing that is not committed: the committed files are the generator's, and the generator is
# deterministic (the icons up to the rounding of the CPU's SIMD path; see --compare).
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

# Sheets, sound and SVG byte for byte; the antialiased PNG icons by their pixels, within the
# generator's stated tolerance (its SIMD rounding differs between CPUs).
execute_process(COMMAND "${GENERATOR}" --compare "${ASSETS}" "${OUT}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${out}${err}")
endif()
message(STATUS "${out}")
