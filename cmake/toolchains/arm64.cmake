# 64-bit ARM (Debian arm64, Android arm64-v8a): scripts/setup-cross.sh arm64,
# then ./run cross arm64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VUND_TRIPLET aarch64-linux-gnu)
set(VUND_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)
