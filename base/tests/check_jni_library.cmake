# Fails unless the shared library LIBRARY exports nothing but Java_* symbols
# and takes nothing of Abseil from outside itself (it carries a private copy,
# so its hooks and registries cannot be another library's).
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
if(undefined MATCHES "absl::")
  message(SEND_ERROR "${LIBRARY} binds to an Abseil outside itself")
endif()
