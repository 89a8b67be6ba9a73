# Shared by the product's build and the fuzz build (tests/fuzz).
#
# Each layer's include path holds only a link to its own sources, so an
# include of a higher layer fails to build:
#   core <- services <- commands <- host;  core <- shell <- host;
#   core <- calculator (the loadable module, which the program never links).
set(PELLIX_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
set(LAYERS ${CMAKE_BINARY_DIR}/layers)
foreach(layer core services commands shell host calculator)
  file(MAKE_DIRECTORY ${LAYERS}/${layer})
  file(CREATE_LINK ${PELLIX_ROOT}/src/${layer} ${LAYERS}/${layer}/${layer} SYMBOLIC)
endforeach()

# The CA bundle is compiled in: the HTTP client does not consult the
# system's certificate store at run time.
set(CA_BUNDLE "/etc/ssl/certs/ca-certificates.crt" CACHE FILEPATH "PEM bundle embedded in the program")
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/ca_bundle.cpp
  COMMAND ${CMAKE_COMMAND} -DINPUT=${CA_BUNDLE} -DOUTPUT=${CMAKE_BINARY_DIR}/ca_bundle.cpp
          -P ${PELLIX_ROOT}/cmake/embed_ca.cmake
  DEPENDS ${CA_BUNDLE} ${PELLIX_ROOT}/cmake/embed_ca.cmake)
