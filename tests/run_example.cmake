# Runs the example program with several argument lists and fails unless every
# run exits 0 and writes nothing at all. Arguments must make no difference.
if(NOT DEFINED EXAMPLE)
  message(FATAL_ERROR "pass -DEXAMPLE=<path of the example program>")
endif()

# One run per entry; "|" separates the arguments of a run.
set(argument_lists
  "<none>"
  "--help"
  "-v|--entropy=1|extra words"
  "-|/nonexistent/file")

foreach(arguments IN LISTS argument_lists)
  string(REPLACE "|" ";" arguments "${arguments}")
  if(arguments STREQUAL "<none>")
    set(arguments "")
  endif()
  execute_process(
    COMMAND "${EXAMPLE}" ${arguments}
    INPUT_FILE /dev/null
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "arguments [${arguments}]: exit status ${status}, expected 0")
  endif()
  string(LENGTH "${out}" out_length)
  string(LENGTH "${err}" err_length)
  if(NOT out_length EQUAL 0 OR NOT err_length EQUAL 0)
    message(FATAL_ERROR "arguments [${arguments}]: wrote ${out_length} bytes to stdout and ${err_length} to stderr, expected none")
  endif()
endforeach()
