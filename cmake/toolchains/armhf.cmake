# 32-bit ARM with hardware floating point (Debian armhf, the 32-bit build
# beside Android armeabi-v7a): scripts/setup-cross.sh armhf, then
# ./run cross armhf.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(VUND_TRIPLET arm-linux-gnueabihf)
set(VUND_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)
