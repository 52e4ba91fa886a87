# Configures (once) and builds the WebAssembly module and the playground page:
#   cmake -DEMCMAKE=... -DSOURCE=... -DBINARY=... -P build-wasm.cmake
if(NOT EXISTS ${BINARY}/CMakeCache.txt)
  execute_process(
    COMMAND ${EMCMAKE} ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G Ninja
            -DCMAKE_BUILD_TYPE=Release -DBRELT_WASM=ON
    COMMAND_ERROR_IS_FATAL ANY)
endif()
cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
if(jobs GREATER 8)
  set(jobs 8)  # leaves room for the other tests running beside this one
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --parallel ${jobs} COMMAND_ERROR_IS_FATAL ANY)
