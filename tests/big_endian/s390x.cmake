# Debian's cross compiler for IBM Z (big-endian), static programs run by qemu's user emulation (a
# static program needs no binfmt registration and no s390x libraries on the machine).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(TEXSCENE_EXPECTED_BYTE_ORDER big)
# qemu's static user emulator: qemu-s390x-static from qemu-user-static up to QEMU 9 (Debian 12, 13), plain
# qemu-s390x from qemu-user, which took it over in QEMU 10 (Debian testing).
find_program(TEXSCENE_QEMU_S390X NAMES qemu-s390x-static qemu-s390x NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TEXSCENE_QEMU_S390X})
