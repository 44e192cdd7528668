qx_add_fuzzer(gif_fuzz gif_fuzz.cpp CORPUS corpus/gif)
qx_add_fuzzer(gif_roundtrip_fuzz gif_roundtrip_fuzz.cpp CORPUS corpus/gif_roundtrip)

# With giflib installed, gif_fuzz also compares our pixels with its.
find_package(GIF QUIET)
if(GIF_FOUND)
  target_link_libraries(gif_fuzz PRIVATE GIF::GIF)
  target_compile_definitions(gif_fuzz PRIVATE QX_HAVE_GIFLIB=1)
endif()
