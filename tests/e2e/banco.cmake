# The bench shared by the end-to-end tests and the endurance benchmarks:
# the console's window on the real port, the decoder emulator as a program.
if(NOT TARGET tavolux_banco)
  add_library(tavolux_banco STATIC ${CMAKE_CURRENT_LIST_DIR}/banco.cpp ${CMAKE_CURRENT_LIST_DIR}/banco.h
    ${CMAKE_CURRENT_LIST_DIR}/ser2net.cpp ${CMAKE_CURRENT_LIST_DIR}/ser2net.h
    ${CMAKE_CURRENT_LIST_DIR}/inondatore.cpp ${CMAKE_CURRENT_LIST_DIR}/inondatore.h)
  target_include_directories(tavolux_banco PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(tavolux_banco PUBLIC tavolux_console tavolux_test_comune Qt6::Network)
  target_compile_definitions(tavolux_banco PRIVATE EMULATORE_BINARIO="$<TARGET_FILE:decoder-emulator>")
  add_dependencies(tavolux_banco decoder-emulator)
endif()
