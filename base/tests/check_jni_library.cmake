# Fails unless the shared library LIBRARY exports nothing but Java_* symbols
# and does not itself register any process-wide Abseil hook.
#   cmake -DNM=<nm> -DLIBRARY=<path> -P check_jni_library.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE defined RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${defined}")
set(exports 0)
foreach(line IN LISTS lines)
  # Version nodes of a version script are absolute symbols, not exports.
  if(line MATCHES "^[0-9a-fA-F]* [B-Zb-z] (.+)$")
    set(symbol ${CMAKE_MATCH_1})
    if(NOT symbol MATCHES "^Java_")
      message(SEND_ERROR "${LIBRARY} exports ${symbol}")
    endif()
    math(EXPR exports "${exports} + 1")
  endif()
endforeach()
if(exports EQUAL 0)
  message(SEND_ERROR "${LIBRARY} exports no Java_ symbol")
endif()

execute_process(COMMAND ${NM} -D -C --undefined-only ${LIBRARY} OUTPUT_VARIABLE undefined)
if(undefined MATCHES "raw_logging_internal::Register")
  message(SEND_ERROR "${LIBRARY} registers an Abseil raw-logging hook itself")
endif()
