// The engine's process-wide objects: a fixed set of places, each owned by one subsystem, that
// are built in a fixed order before the engine starts and destroyed in exactly the reverse order
// after it has shut down. One holder keeps them all, so the order never depends on how the
// linker happens to arrange static set-up across files.
//
// Each subsystem registers how to build the object of its place (typically in a function
// Register...EngineObjects(EngineObjects&) of its own), the program's entry function calls
// every such function, then Build() first thing and Destroy() last thing. Places nobody
// registered stay empty.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <typeinfo>

namespace kve {

// The places, in the order in which they are built.
enum class EngineObject : std::uint32_t {
  kPreloadedDataManager,      // DCPrlddDtMngr, empty
  kChildWindowSlots,          // eight child-window slots, empty
  kChildWindowMap,            // map shared by child windows and message image characters
  kPendingTextLayouts,        // list of pending text layout results
  kScriptToolWindowMap,       // map of the script tool window
  kDeviceLock,                // DCLock of the display device
  kEngineLocks,               // DCExclusionControl; its five locks are made at start-up
  kScriptLocks,               // DCExclusionControl for the locks scripts create
  kFontTable,                 // font table
  kPrivateFonts,              // set of privately loaded fonts
  kProgramIdentifier,         // DCString holding the game's program identifier
  kSharedMemoryTable1,        // first shared-memory handle table (256 records)
  kSharedMemoryTable2,        // second shared-memory handle table (256 records)
  kStrategyEvaluatorRecords,  // map of strategy-evaluator records
  kDialogCentringSize,        // stored dialog size used once to centre a window
  kAudioLock,                 // CExclusionCtrlLight of the audio library
  kAudioChannelTable1,        // audio library's first channel table
  kAudioChannelTable2,        // audio library's second channel table
  kAudioLastError,            // audio library's last error text
  kArchiveRegistry,           // archive path to DCArchive
};
inline constexpr std::size_t kEngineObjectCount =
    static_cast<std::size_t>(EngineObject::kArchiveRegistry) + 1;

class EngineObjects {
 public:
  EngineObjects() = default;
  // Destroys whatever is still built.
  ~EngineObjects();
  EngineObjects(const EngineObjects&) = delete;
  EngineObjects& operator=(const EngineObjects&) = delete;

  // The process's holder.
  static EngineObjects& Instance();

  // Says how to build the object of a place. Refused (false) once built, or when the place
  // already has a registration.
  template <typename T>
  bool Register(EngineObject place, std::function<std::unique_ptr<T>()> make) {
    if (!make) return false;
    return RegisterErased(place, typeid(T), [make = std::move(make)]() -> Erased {
      return Erased(make().release(), [](void* object) { delete static_cast<T*>(object); });
    });
  }
  // The same with the object's default constructor.
  template <typename T>
  bool Register(EngineObject place) {
    return Register<T>(place, [] { return std::make_unique<T>(); });
  }

  // Builds every registered place in order. Refused (false) when already built. Main thread,
  // before any engine code runs.
  bool Build();
  // Destroys the built objects in reverse order; the registrations stay. Main thread, after
  // the engine has shut down.
  void Destroy();
  bool IsBuilt() const { return built_; }

  // The object of a place once built; null when the place is empty, not built yet, or holds
  // another type. Safe from any thread between Build and Destroy.
  template <typename T>
  T* Get(EngineObject place) const {
    const Place& slot = places_[Index(place)];
    if (!slot.object || slot.type == nullptr || *slot.type != typeid(T)) return nullptr;
    return static_cast<T*>(slot.object.get());
  }

 private:
  using Erased = std::unique_ptr<void, void (*)(void*)>;
  struct Place {
    const std::type_info* type = nullptr;
    std::function<Erased()> make;
    Erased object{nullptr, nullptr};
  };

  static std::size_t Index(EngineObject place) { return static_cast<std::size_t>(place); }
  bool RegisterErased(EngineObject place, const std::type_info& type, std::function<Erased()> make);

  std::array<Place, kEngineObjectCount> places_;
  bool built_ = false;
};

// Registers the places that the foundation owns: the preloaded-data manager, the display device
// lock, the engine-lock and script-lock registries, the audio library's lock and the archive
// registry.
void RegisterFoundationEngineObjects(EngineObjects& objects);

}  // namespace kve
