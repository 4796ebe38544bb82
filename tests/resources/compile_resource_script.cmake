# Writes the pictures and the resource script into WORK and compiles them with WINDRES; fails on
# any error of the three.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(step
    "${ARTWORK};--windows;${WORK}"
    "${WRITER};${WORK}/orvane-setup.rc;${WORK}/orvane-setup.manifest;${WORK}/icon.ico;${WORK}/logo.bmp"
    "${WINDRES};${WORK}/orvane-setup.rc;-O;coff;-o;${WORK}/orvane-setup.res")
  execute_process(COMMAND ${step} RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${step} failed (${result}): ${errors}")
  endif()
endforeach()
file(SIZE ${WORK}/orvane-setup.res size)
if(size LESS 160000)
  message(FATAL_ERROR "the compiled resources are ${size} bytes: the logo bitmap is missing")
endif()
