# Installs the pellark component into a scratch prefix and checks the application folder: the
# program, and the `mysql` link to the MariaDB client.
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --component pellark --prefix ${SCRATCH}/app
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed (${rc}):\n${out}\n${err}")
endif()
if(NOT EXISTS ${SCRATCH}/app/pellark OR IS_DIRECTORY ${SCRATCH}/app/pellark)
  message(FATAL_ERROR "pellark is not in the application folder:\n${out}")
endif()
if(CLIENT)
  if(NOT IS_SYMLINK ${SCRATCH}/app/mysql)
    message(FATAL_ERROR "no mysql link in the application folder:\n${out}")
  endif()
  file(READ_SYMLINK ${SCRATCH}/app/mysql target)
  if(NOT target STREQUAL CLIENT)
    message(FATAL_ERROR "mysql links to '${target}', not to '${CLIENT}'")
  endif()
  # A second install replaces the link.
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --component pellark --prefix ${SCRATCH}/app
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "second install failed (${rc}): ${err}")
  endif()
endif()
file(REMOVE_RECURSE ${SCRATCH})
