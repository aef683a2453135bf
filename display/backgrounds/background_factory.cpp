/*
 * Turns a kind number into a newly allocated background, which the caller owns and handles through
 * the base class. The number only selects the class and is not passed on: the blend class, for
 * one, gives its own kind constant to the base, so that constant and the case here have to agree.
 */
#include "display/backgrounds/background_factory.h"

#include "display/backgrounds/dsp_obj_back_b.h"
#include "display/backgrounds/dsp_obj_back_d.h"
#include "display/backgrounds/dsp_obj_back_dst.h"
#include "display/backgrounds/dsp_obj_back_f.h"
#include "display/backgrounds/dsp_obj_back_grd.h"
#include "display/backgrounds/dsp_obj_back_ml.h"
#include "display/backgrounds/dsp_obj_back_msc.h"
#include "display/backgrounds/dsp_obj_back_n.h"
#include "display/backgrounds/dsp_obj_back_rpl.h"
#include "display/backgrounds/dsp_obj_back_rtt.h"
#include "display/backgrounds/dsp_obj_back_s.h"
#include "display/backgrounds/dsp_obj_back_str.h"

namespace kve {

std::unique_ptr<CDspObjBack> CreateBackgroundObject(std::uint32_t kind) {
  switch (kind) {
    case kBackgroundBlend:
      return std::make_unique<CDspObjBackB>();
    case kBackgroundScroll:
      return std::make_unique<CDspObjBackS>();
    case kBackgroundForeground:
      return std::make_unique<CDspObjBackF>();
    case kBackgroundFrames:
      return std::make_unique<CDspObjBackD>();
    case kBackgroundDisplace:
      return std::make_unique<CDspObjBackDST>();
    case kBackgroundGradientWipe:
      return std::make_unique<CDspObjBackGRD>();
    case kBackgroundRipple:
      return std::make_unique<CDspObjBackRPL>();
    case kBackgroundStretch:
      return std::make_unique<CDspObjBackSTR>();
    case kBackgroundRotate:
      return std::make_unique<CDspObjBackRTT>();
    case kBackgroundMosaic:
      return std::make_unique<CDspObjBackMSC>();
    case kBackgroundLayers:
      return std::make_unique<CDspObjBackML>();
    // Kind 1, the single picture, has no case of its own and arrives here together with unknown
    // numbers such as 0 or 13. A new kind left out of the switch would therefore show up as a
    // single picture, not as an error.
    default:
      return std::make_unique<CDspObjBackN>();
  }
}

}  // namespace kve
