# The tests of validation and sealing, the preparation steps and the receipt
# file.

qnd_test(core_validacao_tests
  SOURCES
    tests/validacao_test.cpp
    tests/preparacao_test.cpp
    tests/recibo_test.cpp
    tests/gravacao_recibo_test.cpp
    tests/gerador_recibo.cpp
    tests/identificacao_real_test.cpp
  LIBS qnd_core qnd_core_testing qnd_receipt_auth qnd_codec_stormlib qnd_platform
  GUI)
if(TARGET core_validacao_tests)
  add_dependencies(core_validacao_tests Dravenol VELTRA32 ValidadorFalso Pandrel32 Korvane32 Tramelon)
  # Identifies and validates in a process of its own, for the fault tests.
  add_executable(validacao_driver tests/validacao_driver.cpp)
  set_target_properties(validacao_driver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(validacao_driver PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(validacao_driver PRIVATE Dravenol qnd_text)
  target_link_libraries(core_validacao_tests PRIVATE qnd_fault_testing)
  # Writes a receipt in a process of its own, for the fault tests.
  add_executable(recibo_driver tests/recibo_driver.cpp)
  set_target_properties(recibo_driver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(recibo_driver PRIVATE qnd_core qnd_platform)
  target_compile_definitions(core_validacao_tests PRIVATE QND_VALIDACAO_DRIVER="$<TARGET_FILE:validacao_driver>"
    QND_RECIBO_DRIVER="$<TARGET_FILE:recibo_driver>")
  add_dependencies(core_validacao_tests validacao_driver recibo_driver)
endif()

# The same steps against the transmission library, the reception server and a
# local web server.
qnd_test(core_servidor_tests
  SOURCES tests/preparacao_servidor_test.cpp
  LIBS qnd_core qnd_core_testing qnd_reception_loopback qnd_platform
  GUI)
if(TARGET core_servidor_tests)
  add_dependencies(core_servidor_tests Korvane32 QX_MED32 QXSOFT32 PYRKIT ValidadorFalso)
endif()
