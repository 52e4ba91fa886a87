# The brelt package for CMake projects:
#
#   find_package(brelt REQUIRED)
#   brelt_add_scripts(TARGET scripts SOURCES main.c lib/util.c)
#
# brelt::brelt is the installed translator (an imported executable).
# brelt_add_scripts adds the target TARGET, built by default, that translates
# every source into a script in the build folder: a source under the current
# source folder keeps its relative folder there (lib/util.c gives lib/util.qsc),
# a source under the current build folder (a generated one) its folder below
# that, and any other source lands directly in the build folder. Each script's
# name follows brelt's own rule (everything from the first ".c" of the file
# name on becomes ".qsc"). Each script is rebuilt when its source or brelt
# changes, and the scripts are independent of each other, so the generator
# builds them in parallel. brelt prints its messages as GNU lines
# (FILE:LINE: error: ...), so a step that fails names its source in the log.
# The target's property BRELT_SCRIPTS lists the scripts' paths, for
# install(FILES) and the like.

if(CMAKE_VERSION VERSION_LESS 3.20)
  set(brelt_FOUND FALSE)
  set(brelt_NOT_FOUND_MESSAGE "brelt's CMake package needs CMake 3.20 or newer")
  return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/brelt-targets.cmake")

function(brelt_add_scripts)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET" "SOURCES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "brelt_add_scripts: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_TARGET)
    message(FATAL_ERROR "brelt_add_scripts: TARGET needs a name")
  endif()
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "brelt_add_scripts(TARGET ${arg_TARGET}): no SOURCES")
  endif()

  set(scripts "")
  foreach(source IN LISTS arg_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
               OUTPUT_VARIABLE input)
    cmake_path(IS_PREFIX CMAKE_CURRENT_BINARY_DIR "${input}" NORMALIZE inbuild)
    cmake_path(IS_PREFIX CMAKE_CURRENT_SOURCE_DIR "${input}" NORMALIZE insource)
    if(inbuild)
      cmake_path(RELATIVE_PATH input BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
                 OUTPUT_VARIABLE relative)
    elseif(insource)
      cmake_path(RELATIVE_PATH input BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
                 OUTPUT_VARIABLE relative)
    else()
      cmake_path(GET input FILENAME relative)
    endif()
    cmake_path(GET relative PARENT_PATH folder)
    cmake_path(GET relative FILENAME name)
    string(FIND "${name}" ".c" dotc)
    if(dotc GREATER_EQUAL 0)
      string(SUBSTRING "${name}" 0 ${dotc} name)
    endif()
    set(outdir "${CMAKE_CURRENT_BINARY_DIR}")
    if(folder)
      string(APPEND outdir "/${folder}")
    endif()
    set(script "${outdir}/${name}.qsc")
    if(script IN_LIST scripts)
      message(FATAL_ERROR "brelt_add_scripts(TARGET ${arg_TARGET}): two sources give ${script}")
    endif()
    # brelt creates no folders; the script's folder must be there. Ninja
    # makes an output's folder itself before the step; with the other
    # generators the step makes it, so that a build folder's subfolder
    # deleted since the configure comes back at the next build.
    file(MAKE_DIRECTORY "${outdir}")
    set(makefolder "")
    if(NOT CMAKE_GENERATOR MATCHES "Ninja")
      set(makefolder COMMAND "${CMAKE_COMMAND}" -E make_directory "${outdir}")
    endif()
    add_custom_command(
      OUTPUT "${script}"
      ${makefolder}
      COMMAND brelt::brelt --diagnostics-format=gnu -o "${script}" "${input}"
      DEPENDS "${input}" "$<TARGET_FILE:brelt::brelt>"
      COMMENT "brelt ${relative}"
      VERBATIM)
    list(APPEND scripts "${script}")
  endforeach()

  add_custom_target(${arg_TARGET} ALL DEPENDS ${scripts})
  set_property(TARGET ${arg_TARGET} PROPERTY BRELT_SCRIPTS "${scripts}")
endfunction()
