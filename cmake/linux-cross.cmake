# The body of the cross toolchains for Linux on another processor, with Debian's
# g++-TRIPLET and its libraries under /usr/TRIPLET. A toolchain file sets
# CMAKE_SYSTEM_PROCESSOR and TARNQUELL_TRIPLET and includes this one. Tests run under
# qemu-<processor> (Debian's qemu-user), which CTest starts in front of every test
# program and the tests in front of the program they run.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${TARNQUELL_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TARNQUELL_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${TARNQUELL_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TARNQUELL_QEMU qemu-${CMAKE_SYSTEM_PROCESSOR})
if(TARNQUELL_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TARNQUELL_QEMU} -L /usr/${TARNQUELL_TRIPLET})
endif()
