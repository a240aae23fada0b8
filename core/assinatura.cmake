# The tests of the signing step and its export.

qnd_test(core_assinatura_tests
  SOURCES tests/assinatura_test.cpp
  LIBS qnd_core qnd_core_testing qnd_platform ZLIB::ZLIB)
if(TARGET core_assinatura_tests)
  add_dependencies(core_assinatura_tests Dravenol)
endif()
