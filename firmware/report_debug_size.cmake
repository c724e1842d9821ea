# Reports the debug image's size beside the release image's; no budget applies to it.
#   cmake -DIMAGE=EarlyIoInitDebug.efi -DRELEASE=EarlyIoInit.efi -P report_debug_size.cmake
cmake_minimum_required(VERSION 3.22)
file(SIZE ${IMAGE} debug_size)
file(SIZE ${RELEASE} release_size)
math(EXPR extra "${debug_size} - ${release_size}")
message("EarlyIoInitDebug.efi: ${debug_size} bytes (EarlyIoInit.efi: ${release_size} bytes, "
        "${extra} more; not budgeted)")
