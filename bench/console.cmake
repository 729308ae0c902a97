# The console's benchmarks: every console_*.cpp beside this file.
file(GLOB sorgenti_console CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/console_*.cpp)
if(sorgenti_console)
  add_executable(bench_console ${sorgenti_console})
  target_link_libraries(bench_console PRIVATE tavolux_console benchmark::benchmark)
endif()
