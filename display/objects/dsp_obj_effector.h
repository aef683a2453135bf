// CDspObjEffector: the full-screen effect objects, as far as the compositor needs them. Every
// effector joins one list for its lifetime, so that two questions can be answered for a whole
// scene: whether any effector is drawable (the scene is then composed whole each frame) and
// whether the drawable ones allow the screen to be cut into bands (every kind but the plain
// afterimage reads pixels outside its own band). The effect kinds themselves extend this class.
#pragma once

#include <cstdint>

#include "display/objects/dsp_obj.h"

namespace kve {

class CDspObjEffector : public CDspObj {
 public:
  static constexpr std::uint32_t kKindNone = 0xFFFFFFFF;
  static constexpr std::uint32_t kKindAfterimage = 4;

  explicit CDspObjEffector(std::uint32_t serial);
  ~CDspObjEffector() override;

  std::uint32_t GetKind() const { return kind_; }

 protected:
  void SetKind(std::uint32_t kind) { kind_ = kind; }

 private:
  friend bool EffectorsAllowBandSplit();
  friend bool AnyEffectorDrawable();

  std::uint32_t kind_ = kKindNone;
  CDspObjEffector* next_ = nullptr;  // the list of every effector, newest first
};

// False while a drawable effector has a kind other than the afterimage (and not none).
bool EffectorsAllowBandSplit();
// True while any effector is drawable.
bool AnyEffectorDrawable();

}  // namespace kve
