// DCTChildThread: a VM thread without memory of its own. It reserves one block in the code area
// and one in the stack area of another thread, its memory owner, and runs there, sharing the
// owner's loaded programs and local heap. Every memory operation goes to the owner; the program
// table answers for the child's own programs unless the whole tree is asked for.
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/vm/vm_thread.h"

namespace kve {

inline constexpr ResultCode kChildAlreadyAttached = 0x80000004;

class DCTChildThread : public CThread {
 public:
  // Schedule mode 0 joins the scheduler's list when attached; 1 stays out of it.
  DCTChildThread(CThread* list_head, std::uint32_t evaluation_words, std::uint32_t schedule_mode);
  // Gives the blocks back to the memory owner.
  ~DCTChildThread() override;

  // Reserves the blocks in the parent's memory owner and starts at the IP. 0, kNoRoomInCodeArea,
  // kNoRoomInStackArea, or kChildAlreadyAttached.
  ResultCode Attach(CThread* parent, std::uint32_t code_size, std::uint32_t stack_size,
                    std::uint32_t initial_ip);

  bool IsCodeOffset(std::uint32_t offset) const override;
  bool IsStackOffset(std::uint32_t offset) const override;
  std::uint32_t AllocLocal(std::uint32_t size) override;
  bool FreeLocal(std::uint32_t offset) override;
  std::uint8_t* LocalToHost(std::uint32_t offset) override;
  std::uint32_t GetLocalHeapSize() const override;
  std::vector<ProgramTableEntry> GetProgramTable(bool whole_tree) const override;
  CThread* GetMemoryOwner() override;
  ResultCode ReserveChildArea(std::uint32_t& code_offset, std::uint32_t& stack_offset,
                              CThread* child, std::uint32_t code_size,
                              std::uint32_t stack_size) override;
  bool ReleaseChildArea(CThread* child) override;

 private:
  std::uint32_t attached_ = 0;
  CThread* memory_owner_ = nullptr;
};

}  // namespace kve
