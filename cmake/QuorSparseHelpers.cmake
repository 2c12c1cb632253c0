# Warning flags for every target of the project. g++ does not know the sycl:: attributes that
# kernels carry; they are meant for a device compiler, so they are silenced (and exported).
# -Wno-psabi: g++ notes that passing std::complex<float> by value changed ABI in GCC 4.4; every
# part of the project is built by one compiler, so the note says nothing here.
set(QS_WARNINGS -Wall -Wextra -Wno-psabi)
set(QS_SYCL_ATTR_FLAG -Wno-attributes=sycl::)

if(QS_SANITIZE)
  string(REPLACE "," ";" _qs_san_list "${QS_SANITIZE}")
  set(QS_SAN_FLAGS -fsanitize=${QS_SANITIZE} -fno-omit-frame-pointer)
  if("undefined" IN_LIST _qs_san_list)
    list(APPEND QS_SAN_FLAGS -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${QS_SAN_FLAGS})
  add_link_options(-fsanitize=${QS_SANITIZE})
  if("thread" IN_LIST _qs_san_list)
    add_compile_definitions(QS_TSAN=1)
  endif()
  if("address" IN_LIST _qs_san_list)
    add_compile_definitions(QS_ASAN=1)
  endif()
endif()

# qs_target_defaults(<target>): warnings for a target of this project.
function(qs_target_defaults tgt)
  target_compile_options(${tgt} PRIVATE ${QS_WARNINGS} ${QS_SYCL_ATTR_FLAG})
endfunction()

# qs_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s])
# One GoogleTest executable; every test case becomes a CTest test carrying the labels.
# Labels in use: runtime (host SYCL runtime), cpu_sparse (CPU sparse library), opencl (needs an
# OpenCL platform; never run under TSan), library (the sparse library), slow.
function(qs_add_gtest name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  qs_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  # Discovery flattens a list-valued property into separate words: it gets the first label, and
  # several labels are set once the discovered tests are known (<name>_TESTS), by a script that
  # runs after theirs.
  set(first_label "")
  if(A_LABELS)
    list(GET A_LABELS 0 first_label)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${first_label}" TIMEOUT ${A_TIMEOUT})
  list(LENGTH A_LABELS n_labels)
  if(n_labels GREATER 1)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${script} "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${A_LABELS}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
endfunction()
