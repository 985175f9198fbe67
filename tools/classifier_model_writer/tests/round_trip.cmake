# Writes a model with classifier_model_writer, decodes it with protoc and
# compares; then checks that bad input fails without leaving an output file.
#   cmake -DWRITER=... -DPROTOC=... -DSOURCE_ROOT=... -DWORK_DIR=... -P round_trip.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(schema learning/halvern/zentrope/classifier/message_classifier.proto)

# protoc's decoder prints this same text back.
set(description [[classifier_model {
  class_id: SEND_IMAGE
  class_label: "sensitive"
  classifier_threshold: 0.625
  feature_weight {
    name: "bank"
    weight: 0.9
  }
  feature_weight {
    name: "caf\303\251 "
    weight: -1.5
  }
}
]])
file(WRITE ${WORK_DIR}/model.textproto "${description}")
execute_process(COMMAND ${WRITER} ${WORK_DIR}/model.textproto ${WORK_DIR}/model.pb
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "writer failed on a valid description: ${status}")
endif()
execute_process(
  COMMAND ${PROTOC} --proto_path=${SOURCE_ROOT}
          --decode=halvern.zentrope.classifier.ClassifierProto ${schema}
  INPUT_FILE ${WORK_DIR}/model.pb
  OUTPUT_VARIABLE decoded RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT decoded STREQUAL description)
  message(FATAL_ERROR "decoded model differs:\n${decoded}\nexpected:\n${description}")
endif()

file(WRITE ${WORK_DIR}/bad.textproto "classifier_model {\n  feature_weight { weigth: 1 }\n}\n")
execute_process(COMMAND ${WRITER} ${WORK_DIR}/bad.textproto ${WORK_DIR}/bad.pb
  RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 1 OR NOT errors MATCHES "bad.textproto:2:" OR EXISTS ${WORK_DIR}/bad.pb)
  message(FATAL_ERROR "bad description: status ${status}, errors: ${errors}")
endif()

execute_process(COMMAND ${WRITER} ${WORK_DIR}/missing.textproto ${WORK_DIR}/missing.pb
  RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 1 OR NOT errors MATCHES "cannot read")
  message(FATAL_ERROR "missing description: status ${status}, errors: ${errors}")
endif()

# A directory opens like a file but every read fails; it must not pass for an
# empty description.
file(MAKE_DIRECTORY ${WORK_DIR}/directory.textproto)
execute_process(COMMAND ${WRITER} ${WORK_DIR}/directory.textproto ${WORK_DIR}/directory.pb
  RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 1 OR NOT errors MATCHES "cannot read" OR EXISTS ${WORK_DIR}/directory.pb)
  message(FATAL_ERROR "directory as description: status ${status}, errors: ${errors}")
endif()
