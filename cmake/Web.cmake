# The face's files, staged flat by tools/stage-web.mjs and embedded as the RyWeb table.
# Staging runs at configure time; editing or adding a page file re-runs the configure step.

file(GLOB ZUZOV_WEB_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/ry/web/*" "${CMAKE_SOURCE_DIR}/zuzov/web/*")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${ZUZOV_WEB_SOURCES} "${CMAKE_SOURCE_DIR}/tools/stage-web.mjs" "${CMAKE_SOURCE_DIR}/zuzov/settings.json"
    "${CMAKE_SOURCE_DIR}/tools/settings-table.mjs")

find_program(NODE_PROGRAM node REQUIRED)
set(ZUZOV_WEB_DIR "${CMAKE_BINARY_DIR}/web")
execute_process(
    COMMAND "${NODE_PROGRAM}" "${CMAKE_SOURCE_DIR}/tools/stage-web.mjs" "${ZUZOV_WEB_DIR}"
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
    RESULT_VARIABLE stageResult)
if(NOT stageResult EQUAL 0)
    message(FATAL_ERROR "Staging the web pages failed (see above; run npm ci first if node's modules are missing)")
endif()

file(GLOB ZUZOV_WEB_FILES "${ZUZOV_WEB_DIR}/*")
list(SORT ZUZOV_WEB_FILES)
juce_add_binary_data(RyWeb NAMESPACE RyWeb HEADER_NAME RyWeb.h SOURCES ${ZUZOV_WEB_FILES})
set_target_properties(RyWeb PROPERTIES POSITION_INDEPENDENT_CODE ON)
