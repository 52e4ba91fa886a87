# cmake -DIN=FILE -DOUT=FILE.gz -DGZIP=gzip -P gzip-file.cmake
# Compresses IN into OUT as Debian's policy asks for manual pages and
# changelogs: the best compression, and no name or time stamp in the header
# (gzip -9n), so the same input always gives the same bytes.
execute_process(COMMAND "${GZIP}" -9n -c "${IN}" OUTPUT_FILE "${OUT}.part" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUT}.part")
  message(FATAL_ERROR "gzip -9n ${IN}: ${status}")
endif()
file(RENAME "${OUT}.part" "${OUT}")
