# Installs the TextMate grammar's test runner as tmgrammar/package-lock.json
# pins it, into BINARY (the source folder stays as it is), unless BINARY
# holds that install already.
#   cmake -DNPM=... -DSOURCE=tests/editors/tmgrammar -DBINARY=... -P npm-ci.cmake
set(installed ${BINARY}/node_modules/.package-lock.json)
if(EXISTS ${installed} AND NOT ${SOURCE}/package-lock.json IS_NEWER_THAN ${installed})
  return()
endif()
file(MAKE_DIRECTORY ${BINARY})
file(COPY ${SOURCE}/package.json ${SOURCE}/package-lock.json DESTINATION ${BINARY})
execute_process(COMMAND ${NPM} ci --no-audit --no-fund WORKING_DIRECTORY ${BINARY} COMMAND_ERROR_IS_FATAL ANY)
