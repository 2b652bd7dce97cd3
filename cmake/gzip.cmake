# cmake -DINPUT=file -DOUTPUT=file.gz -P gzip.cmake: compresses INPUT with gzip's best compression,
# without the file's name and time stamp in the header.
execute_process(COMMAND gzip -9 -n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "gzip failed on ${INPUT}: ${result}")
endif()
