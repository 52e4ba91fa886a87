# Installs web/'s npm packages as the lock file pins them, unless
# node_modules already holds them (npm ci leaves its own copy of the lock
# file there, newer than web/package-lock.json).
#   cmake -DNPM=... -DWEB=... -P npm-ci.cmake
set(installed ${WEB}/node_modules/.package-lock.json)
if(EXISTS ${installed} AND NOT ${WEB}/package-lock.json IS_NEWER_THAN ${installed}
   AND NOT ${WEB}/package.json IS_NEWER_THAN ${installed})
  return()
endif()
execute_process(COMMAND ${NPM} ci --no-audit --no-fund WORKING_DIRECTORY ${WEB} COMMAND_ERROR_IS_FATAL ANY)
