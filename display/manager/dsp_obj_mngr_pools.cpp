// The pools: finding an object by handle, making objects in the first free slot and the one path
// by which every object is deleted.
#include <utility>

#include "display/backgrounds/dsp_obj_back.h"
#include "display/manager/deletion_listener.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/dsp_obj_sprite.h"
#include "display/scene/object_manager.h"
#include "interpreter/services/script_locks.h"

namespace kve {

// Handle 0 stands for the background, which is in no pool; the result may still be null if none is
// set. Other handles are tried in pool order and the first match wins. Callers that must not touch
// the background have to rule out 0 themselves, as DeleteObject and CreateKnob do.
CDspObj* DCDspObjMngr::FindObject(std::uint32_t handle) const {
  if (handle == 0) return background_.get();
  for (const ObjectPool& pool : pools_) {
    if (CDspObj* object = pool.Find(handle)) return object;
  }
  return nullptr;
}

// Looks in one pool only and gives handle 0 no special meaning, unlike FindObject.
CDspObj* DCDspObjMngr::FindIn(PoolKind pool, std::uint32_t handle) const {
  return Pool(pool).Find(handle);
}

// Makes the object, stores it, enters it in the display list if the pool uses one, and only then
// writes the handle. On kFull or kRefused *handle stays as the caller set it, which the creators
// that return a bare handle rely on.
DCDspObjMngr::CreateResult DCDspObjMngr::CreateIn(PoolKind kind, const ObjectSetup& setup,
                                                  std::uint32_t* handle) {
  ObjectPool& pool = Pool(kind);
  const ObjectMaker& make = classes_[static_cast<std::size_t>(kind)].make;
  // A kind without a maker is reported as full. Sprites are exempt because they are built directly
  // below and need no maker.
  if (pool.IsFull() || (kind != PoolKind::kSprite && !make)) return CreateResult::kFull;
  const std::uint32_t index = pool.FirstFreeSlot();
  // The serial is taken before the object is built, so a set-up that is then refused has used one
  // too.
  const std::uint32_t serial = pool.TakeSerial();
  std::unique_ptr<CDspObj> object =
      kind == PoolKind::kSprite ? std::make_unique<CDspObjSprite>(serial, 1) : make(serial, setup);
  if (object == nullptr) return CreateResult::kRefused;
  // The pool takes over ownership in the next step and leaves the local pointer null, so the plain
  // pointer must be saved first.
  CDspObj* made = object.get();
  pool.Store(index, std::move(object));
  if (pool.in_display_list()) object_manager_->AddObject(made);
  *handle = pool.HandleOf(index);
  made->SetHandle(*handle);
  return CreateResult::kDone;
}

// A full pool or a refusal leaves handle at its initial 0, so 0 means that nothing was made. The
// lock is the one DeleteSprite holds, which keeps the two from changing the sprite pool at the
// same time.
std::uint32_t DCDspObjMngr::CreateSprite() {
  EngineLockGuard lock(EngineLock::kDisplayObjectPools);
  std::uint32_t handle = 0;
  CreateIn(PoolKind::kSprite, {}, &handle);
  return handle;
}

std::uint32_t DCDspObjMngr::CreateFilter() {
  std::uint32_t handle = 0;
  CreateIn(PoolKind::kFilter, {}, &handle);
  return handle;
}

std::uint32_t DCDspObjMngr::CreateEffector() {
  std::uint32_t handle = 0;
  CreateIn(PoolKind::kEffector, {}, &handle);
  return handle;
}

std::uint32_t DCDspObjMngr::CreateMap() {
  std::uint32_t handle = 0;
  CreateIn(PoolKind::kMap, {}, &handle);
  return handle;
}

std::uint32_t DCDspObjMngr::CreateLandscape(const std::array<std::uint32_t, 6>& values) {
  ObjectSetup setup;
  setup.values = values;
  std::uint32_t handle = 0;
  CreateIn(PoolKind::kLandscape, setup, &handle);
  return handle;
}

namespace {

// The codes of a sized creation: done, all slots used, set-up refused.
std::uint32_t SizedResult(bool done, bool full, std::uint32_t full_code,
                          std::uint32_t refused_code) {
  if (done) return 0;
  return full ? full_code : refused_code;
}

}  // namespace

std::uint32_t DCDspObjMngr::CreateWindow(std::uint32_t* handle, std::uint32_t width,
                                         std::uint32_t height) {
  ObjectSetup setup;
  setup.width = width;
  setup.height = height;
  const CreateResult r = CreateIn(PoolKind::kWindow, setup, handle);
  // A full pool gives 9 and a refused size 10. The other sized creators use smaller numbers, so
  // the codes have to be read per row.
  return SizedResult(r == CreateResult::kDone, r == CreateResult::kFull, 9, 10);
}

std::uint32_t DCDspObjMngr::CreatePrtclScrn(std::uint32_t* handle, std::uint32_t width,
                                            std::uint32_t height) {
  ObjectSetup setup;
  setup.width = width;
  setup.height = height;
  const CreateResult r = CreateIn(PoolKind::kPrtclScrn, setup, handle);
  return SizedResult(r == CreateResult::kDone, r == CreateResult::kFull, 1, 2);
}

std::uint32_t DCDspObjMngr::CreateRainScrn(std::uint32_t* handle, std::uint32_t width,
                                           std::uint32_t height) {
  ObjectSetup setup;
  setup.width = width;
  setup.height = height;
  const CreateResult r = CreateIn(PoolKind::kRainScrn, setup, handle);
  return SizedResult(r == CreateResult::kDone, r == CreateResult::kFull, 1, 3);
}

std::uint32_t DCDspObjMngr::CreateKnob(std::uint32_t* handle, std::uint32_t target) {
  const ObjectPool& knobs = Pool(PoolKind::kKnob);
  // Repeats the test of CreateIn so that a full pool answers 1 before the target is looked at,
  // even if the target is wrong too.
  if (knobs.IsFull() || !classes_[static_cast<std::size_t>(PoolKind::kKnob)].make) return 1;
  ObjectSetup setup;
  // The background is replaced whenever its kind changes, and a target that another object
  // holds already could be let go and deleted under the knob.
  setup.target = target != 0 ? FindObject(target) : nullptr;
  // Target 0 and an unknown handle both arrive here as null and give 2, as does a target that
  // already has an owner; a type from kObjectVirtual upwards gives 3.
  if (setup.target == nullptr) return 2;
  if (setup.target->GetObjectType() >= kObjectVirtual) return 3;
  if (setup.target->GetOwner() != nullptr) return 2;
  const CreateResult r = CreateIn(PoolKind::kKnob, setup, handle);
  return r == CreateResult::kDone ? 0 : 1;
}

std::uint32_t DCDspObjMngr::CreateGroup() {
  std::uint32_t handle = 0;
  CreateIn(PoolKind::kGroup, {}, &handle);
  return handle;
}

// The order matters: mark the screen, leave the display list, tell the listeners, then free the
// object. The slot must be in use, because the object is not tested for null. With emptying set,
// the redraw and the removal from the display list are skipped, but the listeners are still told.
void DCDspObjMngr::Destroy(PoolKind kind, std::uint32_t index, bool emptying) {
  ObjectPool& pool = Pool(kind);
  CDspObj* object = pool.At(index);
  if (!emptying && pool.in_display_list()) {
    if (object->IsDrawable()) {
      // An effector's output depends on the whole screen.
      if (object->GetObjectType() == kObjectEffector) {
        object_manager_->RequestWholeScreen();
      } else {
        object->Invalidate();
      }
    }
    // The display list was given a plain pointer in CreateIn, so it must drop it before the object
    // is freed below.
    object_manager_->RemoveObject(object);
  }
  // Listeners receive a reference to the object while it is still alive; releasing it earlier
  // would leave them with a dead one.
  for (DisplayObjectDeletionListener* listener : listeners_) listener->OnDeletingObject(*object);
  // Release hands the ownership back and reset ends the object's life at this point.
  pool.Release(index).reset();
}

std::uint32_t DCDspObjMngr::DeleteIn(PoolKind kind, std::uint32_t h) {
  ObjectPool& pool = Pool(kind);
  CDspObj* object = pool.Find(h);
  if (object == nullptr) return 0;
  // Something else still holds the object: its owner's child list or its independent process.
  if (object->GetOwner() != nullptr || object->GetCooperatingProcedure() != nullptr) return 0;
  // The low 24 bits of a handle are the slot index: 0x02000005 gives slot 5. Find has already
  // matched the full handle, so the slot is known to be in use.
  Destroy(kind, h & 0xFFFFFF, false);
  return 1;
}

std::uint32_t DCDspObjMngr::DeleteSprite(std::uint32_t h) {
  EngineLockGuard lock(EngineLock::kDisplayObjectPools);
  return DeleteIn(PoolKind::kSprite, h);
}

std::int32_t DCDspObjMngr::DeleteObject(std::uint32_t h) {
  // Handle 0 would find the background, which no pool owns, so it is turned away here and gives
  // -1.
  const CDspObj* object = h != 0 ? FindObject(h) : nullptr;
  if (object == nullptr) return -1;
  std::uint32_t deleted = 0;
  switch (object->GetObjectType()) {
    case kObjectMap:
      deleted = DeleteLandscape(h);
      // Landscapes and chip maps both report kObjectMap, so the landscape pool is tried first. If
      // the landscape is still there after a failed deletion, it was refused, and the map pool
      // must not be tried with its handle.
      if (deleted == 0 && FindLandscape(h) == nullptr) deleted = DeleteMap(h);
      break;
    case kObjectSprite:
      deleted = DeleteSprite(h);
      break;
    case kObjectWindow:
      deleted = DeleteWindow(h);
      break;
    case kObjectParticleScreen:
      deleted = DeletePrtclScrn(h);
      break;
    case kObjectRainScreen:
      deleted = DeleteRainScrn(h);
      break;
    case kObjectEffector:
      deleted = DeleteEffector(h);
      break;
    case kObjectFilter:
      deleted = DeleteFilter(h);
      break;
    case kObjectGroup:
      deleted = DeleteGroup(h);
      break;
    case kObjectKnob:
      deleted = DeleteKnob(h);
      break;
    default:
      break;
  }
  // Turns the 1 or 0 of the pool rows into 0 or -1. A type without a case above keeps deleted at 0
  // and gives -1 as well.
  return deleted != 0 ? 0 : -1;
}

// Empties a pool without the owner and process tests of DeleteIn, so objects that are still held
// go too. The counters are reset last, once no slot is in use.
void DCDspObjMngr::DeleteAllIn(PoolKind kind) {
  ObjectPool& pool = Pool(kind);
  for (std::uint32_t i = 0; i < pool.size(); ++i) {
    if (pool.At(i) != nullptr) Destroy(kind, i, true);
  }
  pool.ResetCounters();
}

}  // namespace kve
