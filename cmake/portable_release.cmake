# Links a release program for Linux systems that have only the C and C++ runtime, the Vulkan
# loader and driver and a desktop's X11, Wayland and sound libraries: SDL2, libpng and zlib are
# linked in from Debian's static libraries; what Debian ships only shared (libmpg123, kissfft,
# LodePNG) is found in lib/ beside the program through $ORIGIN (tools/release.sh copies those
# libraries there). The C++ runtime stays shared: linked in, it would need a newer glibc (2.36 for
# std::random_device's arc4random, 2.35 for the unwinder) than the program does (2.34).
function(vantorel_link_portable target)
    find_library(VANTOREL_SDL2_ARCHIVE libSDL2.a REQUIRED)
    find_library(VANTOREL_PNG_ARCHIVE libpng16.a REQUIRED)
    find_library(VANTOREL_Z_ARCHIVE libz.a REQUIRED)
    find_library(VANTOREL_MPG123_LIBRARY NAMES mpg123 REQUIRED)
    # SDL2's own dependencies, as its pkg-config file lists them for a static link (X11, Wayland,
    # ALSA, PulseAudio, ...); --as-needed keeps only those it calls.
    set(sdl_dependencies ${SDL2_STATIC_LIBRARIES})
    list(REMOVE_ITEM sdl_dependencies SDL2)
    list(TRANSFORM sdl_dependencies PREPEND "-l")
    target_link_libraries(${target} PRIVATE ${VANTOREL_SDL2_ARCHIVE} ${sdl_dependencies} ${VANTOREL_PNG_ARCHIVE}
        ${VANTOREL_Z_ARCHIVE} ${VANTOREL_MPG123_LIBRARY} PkgConfig::KISSFFT ${LODEPNG_LIBRARY} Vulkan::Vulkan Threads::Threads
        ${CMAKE_DL_LIBS} m)
    target_link_options(${target} PRIVATE LINKER:--as-needed
        LINKER:--disable-new-dtags)
    set_target_properties(${target} PROPERTIES BUILD_RPATH "\$ORIGIN/lib" SKIP_BUILD_RPATH OFF)
endfunction()
