# The tool reads the password from standard input and round-trips it through decode.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/credcodec_input.txt "S3cr'et\\\"pass\n")
execute_process(COMMAND ${CREDCODEC} encode INPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/credcodec_input.txt
                OUTPUT_VARIABLE stored RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/credcodec_input.txt)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "encode failed: ${rc}")
endif()
execute_process(COMMAND ${CREDCODEC} decode ${stored} OUTPUT_VARIABLE clear RESULT_VARIABLE rc
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT clear STREQUAL "S3cr'et\\\"pass")
  message(FATAL_ERROR "decode gave '${clear}' (${rc})")
endif()
execute_process(COMMAND ${CREDCODEC} bogus RESULT_VARIABLE rc ERROR_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "an unknown verb must fail")
endif()
