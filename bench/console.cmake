# The console's benchmarks: every console_*.cpp beside this file.
file(GLOB sorgenti_console CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/console_*.cpp)
if(sorgenti_console)
  add_executable(bench_console ${sorgenti_console})
  target_link_libraries(bench_console PRIVATE tavolux_console benchmark::benchmark)
endif()

# Start-up to the first window, side by side with a general serial terminal
# and a bare Qt 6 window (see bench_avvio's header); on an X display.
add_executable(bench_finestra_nuda avvio_finestra_nuda.cpp)
target_link_libraries(bench_finestra_nuda PRIVATE Qt6::Widgets)
add_executable(bench_avvio avvio_confronto.cpp)
target_link_libraries(bench_avvio PRIVATE Qt6::Core xcb)
target_compile_definitions(bench_avvio PRIVATE
  TAVOLUX_ESEGUIBILE_CONSOLE="$<TARGET_FILE:tavolux-race>"
  TAVOLUX_FINESTRA_NUDA="$<TARGET_FILE:bench_finestra_nuda>")
add_dependencies(bench_avvio tavolux-race bench_finestra_nuda)

# The passings window with a million rows, waiting for a screen reader:
# bench/atspi_passaggi.py starts it and reads it through the accessibility bus.
add_executable(bench_atspi_passaggi atspi_passaggi.cpp)
target_link_libraries(bench_atspi_passaggi PRIVATE tavolux_console)
