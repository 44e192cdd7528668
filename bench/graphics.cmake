# GIF decode and encode against giflib, when it is installed.
find_package(GIF QUIET)
if(GIF_FOUND)
  qx_add_bench(graphics_bench graphics_bench.cpp PEERS GIF::GIF)
  target_compile_definitions(graphics_bench PRIVATE QX_HAVE_GIFLIB=1)
else()
  qx_add_bench(graphics_bench graphics_bench.cpp)
endif()
