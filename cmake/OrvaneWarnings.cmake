# orvane_warnings: the warnings every target of the project builds with, the build machine's tools
# (cmake/HostBuild.cmake) included. Third-party headers come in as system headers.
if(NOT TARGET orvane_warnings)
  add_library(orvane_warnings INTERFACE)
  target_compile_options(orvane_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                         -Wno-sign-conversion -Wformat=2)
endif()
