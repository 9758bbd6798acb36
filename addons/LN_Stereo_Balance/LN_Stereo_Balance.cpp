// LN_Stereo_Balance add-on library: one SDK 1 module, exported through main.
#include "addons/LN_Stereo_Balance/StereoBalance.h"

TW_SDK1_MAIN(Module)
