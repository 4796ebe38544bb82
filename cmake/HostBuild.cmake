# The build machine's own programs for a cross-build: a native build of this project in
# host/ of the build folder, made with the build machine's compiler and the project's warnings,
# of the three targets the cross-build runs:
#
#   ORVANE_HOST_WRITE_RESOURCE_SCRIPT  writes orvane-setup.exe's resource script (ui/win32)
#   ORVANE_HOST_DRAW_ARTWORK           draws its icon and logo (ui/win32)
#   ORVANE_HOST_READER_SIM             the simulated reader the Windows tests talk to (tests/windows)
#
# Targets that need them depend on orvane_host_build.
include(ExternalProject)

set(ORVANE_HOST_COMPILER c++ CACHE STRING "The build machine's C++ compiler, for its own programs")
set(host_dir ${CMAKE_BINARY_DIR}/host)
set(ORVANE_HOST_WRITE_RESOURCE_SCRIPT
    ${host_dir}/resources/windows/orvane_write_resource_script)
set(ORVANE_HOST_DRAW_ARTWORK ${host_dir}/resources/orvane_draw_artwork)
set(ORVANE_HOST_READER_SIM ${host_dir}/tools/reader_sim/orvane-reader-sim
    CACHE FILEPATH "orvane-reader-sim for the build machine, which the Windows tests run")

ExternalProject_Add(orvane_host_build
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${host_dir}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=${ORVANE_HOST_COMPILER}
             -DORVANE_BUILD_QT_UI=OFF -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF
             -DORVANE_BUILD_FUZZ=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${host_dir} --target orvane_write_resource_script
                orvane_draw_artwork orvane-reader-sim
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${ORVANE_HOST_WRITE_RESOURCE_SCRIPT} ${ORVANE_HOST_DRAW_ARTWORK}
                   ${ORVANE_HOST_READER_SIM})
