# Run in the copied libjpeg-turbo source: leaves out the decoder features the
# program never uses for its one baseline picture (scaled, fast or floating
# IDCT, progressive decoding, merged upsampling, colour quantisation). Each
# left-out feature still answers "not compiled" if a picture asks for it.
file(READ jmorecfg.h config)
foreach(feature DCT_IFAST_SUPPORTED DCT_FLOAT_SUPPORTED D_PROGRESSIVE_SUPPORTED
                BLOCK_SMOOTHING_SUPPORTED IDCT_SCALING_SUPPORTED UPSAMPLE_MERGING_SUPPORTED
                QUANT_1PASS_SUPPORTED QUANT_2PASS_SUPPORTED)
  string(REGEX REPLACE "#define ${feature}" "#undef ${feature}" config "${config}")
endforeach()
file(WRITE jmorecfg.h "${config}")
