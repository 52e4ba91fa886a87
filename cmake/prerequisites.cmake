# What a bare machine may lack before a project can even be configured, each
# named by the Debian package that provides it (tools/install-deps installs
# them all). Included before project(), whose own message for a missing build
# program or compiler names no package.

# The missing piece, the package that has it and the script's level.
function(brelt_missing what package level)
  message(FATAL_ERROR "${what} not found: install the Debian package ${package} "
                      "(sudo apt-get install ${package}), or every package brelt needs "
                      "with tools/install-deps ${level}")
endfunction()

if(CMAKE_GENERATOR MATCHES "^Ninja" AND NOT CMAKE_MAKE_PROGRAM)
  find_program(BRELT_NINJA NAMES ninja ninja-build)
  if(NOT BRELT_NINJA)
    brelt_missing("Ninja (the presets' build tool)" ninja-build --build)
  endif()
endif()
if(NOT CMAKE_CXX_COMPILER AND NOT DEFINED ENV{CXX})
  find_program(BRELT_CXX NAMES c++ g++ clang++)
  if(NOT BRELT_CXX)
    brelt_missing("A C++ compiler" g++ --build)
  endif()
elseif(CMAKE_CXX_COMPILER MATCHES "^(clang\\+\\+|g\\+\\+)$")
  # A preset that names its compiler (the fuzzers need clang's).
  find_program(BRELT_NAMED_CXX NAMES ${CMAKE_CXX_COMPILER})
  if(NOT BRELT_NAMED_CXX)
    if(CMAKE_CXX_COMPILER STREQUAL "clang++")
      brelt_missing("The compiler clang++" clang --ci)
    endif()
    brelt_missing("The compiler g++" g++ --build)
  endif()
endif()
