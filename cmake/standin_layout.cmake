# Lays out the install directory the program expects beside its executable:
#   bin/data/resources/{node/node, agent/agent.cjs, backend/index.cjs, postgres/bin}
# with the stand-in of the outside components in place of the real ones.
find_program(NODE_EXECUTABLE node REQUIRED)
set(VELTORA_RESOURCES ${CMAKE_BINARY_DIR}/bin/data/resources)
file(MAKE_DIRECTORY ${VELTORA_RESOURCES}/node)
file(CREATE_LINK ${NODE_EXECUTABLE} ${VELTORA_RESOURCES}/node/node SYMBOLIC)
foreach(entry agent backend postgres)
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/standin/${entry} ${VELTORA_RESOURCES}/${entry} SYMBOLIC)
endforeach()
if(NOT EXISTS ${PROJECT_SOURCE_DIR}/standin/node_modules/better-sqlite3)
  message(WARNING "The stand-in's packages are not installed: run scripts/setup (npm ci in standin/).")
endif()
