# ks_header_check(name HEADERS dir/a.h dir/b.h ... DEPS ...): one translation unit per public
# header that includes nothing else, compiled with the tests, so a header that leans on what its
# includer happened to include first fails the build.
# A property of the sources, not of the compiler's options: one build folder (the sanitizer build
# of scripts/test) checks it, the others may leave it out with -DKS_HEADER_CHECK=OFF.
option(KS_HEADER_CHECK "Compile each public header on its own" ON)
function(ks_header_check name)
  if(NOT KS_BUILD_TESTS OR NOT KS_HEADER_CHECK)
    return()
  endif()
  cmake_parse_arguments(H "" "" "HEADERS;DEPS" ${ARGN})
  set(sources)
  foreach(h ${H_HEADERS})
    string(MAKE_C_IDENTIFIER "${h}" id)
    set(src ${CMAKE_CURRENT_BINARY_DIR}/${name}/${id}.cpp)
    file(CONFIGURE OUTPUT ${src} CONTENT "#include \"${h}\"\n#include \"${h}\"\n")
    list(APPEND sources ${src})
  endforeach()
  add_library(${name} OBJECT ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${H_DEPS})
endfunction()
