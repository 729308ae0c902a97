# Endurance runs of the console against the decoder emulator (minutes each;
# not part of CTest): plain programs that print their figures.
#   QT_QPA_PLATFORM=offscreen build/bench/bench_e2e_ingest --minutes 1
#   QT_QPA_PLATFORM=offscreen build/bench/bench_e2e_soak --minutes 1
#   QT_QPA_PLATFORM=offscreen build/bench/bench_e2e_linea [--scale 0.1]
#   QT_QPA_PLATFORM=offscreen build/bench/bench_e2e_piena [--seconds 15] [--label NAME]
if(TARGET decoder-emulator AND TARGET tavolux_test_comune)
  include(${CMAKE_SOURCE_DIR}/tests/e2e/banco.cmake)
  foreach(prova ingest soak linea piena)
    add_executable(bench_e2e_${prova} ${CMAKE_CURRENT_SOURCE_DIR}/e2e_${prova}.cpp)
    target_link_libraries(bench_e2e_${prova} PRIVATE tavolux_banco tavolux_test_comune)
  endforeach()
endif()
