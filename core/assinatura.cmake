# The signing step and its export; the certificate signer is bound at run
# time, so nothing here links it.
target_sources(qnd_core PRIVATE assinatura.cpp)
target_sources(Dravenol PRIVATE exportacoes_assinatura.cpp)

qnd_test(core_assinatura_tests
  SOURCES tests/assinatura_test.cpp
  LIBS qnd_core qnd_core_testing qnd_platform ZLIB::ZLIB)
if(TARGET core_assinatura_tests)
  add_dependencies(core_assinatura_tests Dravenol)
endif()
