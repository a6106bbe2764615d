# Shared part of the cross toolchain files: a Debian cross compiler for
# VUND_TRIPLET, the target's libraries as multiarch packages
# (/usr/lib/<triplet>, installed by scripts/setup-cross.sh), and the tests run
# through qemu's user-mode emulator VUND_QEMU.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${VUND_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VUND_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${VUND_TRIPLET})

# Headers and libraries of the target only; programs (python3, javac, the
# emulator) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VUND_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# FindCURL and every pkg_check_modules ask pkg-config, which would answer
# with the build machine's x86_64 libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${VUND_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# No -L: it makes the emulator load the cross sysroot's dynamic loader, which
# then runs with the multiarch libc the target's packages brought, and every
# pthread_create spins forever. Without it the multiarch loader
# (/lib/ld-linux-*.so) and libraries are used throughout.
find_program(VUND_QEMU_PATH NAMES ${VUND_QEMU}-static ${VUND_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VUND_QEMU_PATH})
