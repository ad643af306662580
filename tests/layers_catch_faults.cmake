# The layer check itself, on a small tree of its own: every way of reaching past a layer is named,
# and a tree that keeps to its layers passes.
#   cmake -DCHECK=<layers.cmake> -DQT_INCLUDE_ROOT=<...> -DOUT=<scratch folder> -P this
file(REMOVE_RECURSE "${OUT}")
function(write path text)
  file(WRITE "${OUT}/${path}" "${text}\n")
endfunction()
function(run_check result output)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE=${OUT} -DQT_INCLUDE_ROOT=${QT_INCLUDE_ROOT} -P "${CHECK}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} ${rc} PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

# A tree that keeps to its layers.
write(platform/Canvas.h "#pragma once\n#include <QImage>\n#include <vector>")
write(platform/ui/Dialogs.cpp "#include \"platform/Canvas.h\"\n#include <QMessageBox>\n#include <QtWidgets/QDialog>")
write(kona/Unit_Kona.cpp "#include \"kona/Unit_Kona.h\"\n#include <platform/Canvas.h>")
write(app/logic/Unit_Main.cpp "#include \"kona/Unit_Kona.h\"\n#include <QAction>")
write(app/ui/Window.cpp "#include \"app/logic/Unit_Main.h\"\n#include <QWidget>")
write(tests/support/E2e.cpp "#include \"app/ui/Window.h\"\n#include \"support/E2e.h\"")
write(tools/make.cpp "#include \"platform/Assets.h\"\n#include <QPainter>")
run_check(rc out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a tree that keeps to its layers was refused:\n${out}")
endif()

# Each line below reaches past its layer, in one of the forms the check must see through.
set(faults
  "kona/Up.cpp|#include <app/logic/Unit_Main.h>"
  "kona/Dots.cpp|#include \"../app/logic/Unit_Main.h\""
  "platform/Widget.cpp|#include <QtWidgets/QApplication>"
  "platform/Bare.cpp|#include <QApplication>"
  "platform/Module.cpp|#include <QtWidgets>"
  "files/logic/Rules.cpp|#include \"files/ui/Unit_Files.h\""
  "app/logic/Board.cpp|#include <QWidget>"
  "app/logic/Above.cpp|#include \"app/ui/Window.h\""
  "platform/Quoted.cpp|#include \"kona/Unit_Kona.h\""
  "tools/Gen.cpp|#include \"platform/Canvas.h\""
  "fuzz/Fuzz.cpp|#include \"app/logic/Unit_Main.h\""
  "tests/support/Sneak.cpp|#include \"support/../../app/ui/Window.h\"")
foreach(fault ${faults})
  string(REPLACE "|" ";" parts "${fault}")
  list(GET parts 0 path)
  list(GET parts 1 line)
  write("${path}" "${line}")
  run_check(rc out)
  if(rc EQUAL 0)
    message(FATAL_ERROR "${path} with '${line}' passed the layer check")
  endif()
  string(FIND "${out}" "${path} includes" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the layer check refused the tree but did not name ${path}:\n${out}")
  endif()
  file(REMOVE "${OUT}/${path}")
endforeach()
file(REMOVE_RECURSE "${OUT}")
