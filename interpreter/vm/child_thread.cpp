/*
 * Runs a VM thread on code and stack blocks borrowed from another thread. Attach reserves the
 * blocks through the parent, records which thread owns the memory and points the child's areas at
 * them; the destructor hands them back. The overrides pass memory requests to that owner and give
 * a failing or empty answer before Attach. Only a plain pointer to the owner is kept, so the owner
 * must outlive the child.
 */
#include "interpreter/vm/child_thread.h"

namespace kve {

DCTChildThread::DCTChildThread(CThread* list_head, std::uint32_t evaluation_words,
                               std::uint32_t schedule_mode)
    : CThread(list_head, evaluation_words, 0, 0, false, schedule_mode) {}

DCTChildThread::~DCTChildThread() {
  // The flag is set only at the end of a successful Attach, so a child that never got its blocks
  // releases nothing.
  if (attached_ != 0) memory_owner_->ReleaseChildArea(this);
}

ResultCode DCTChildThread::Attach(CThread* parent, std::uint32_t code_size,
                                  std::uint32_t stack_size, std::uint32_t initial_ip) {
  // One object holds one pair of blocks; a second Attach would replace the areas and the owner
  // while the first blocks were still reserved.
  if (attached_ != 0) return kChildAlreadyAttached;
  std::uint32_t code_at = 0;
  std::uint32_t stack_at = 0;
  const ResultCode reserved =
      parent->ReserveChildArea(code_at, stack_at, this, code_size, stack_size);
  // Nothing in the child has changed yet, so Attach can be tried again after a failed reservation.
  if (reserved != kResultOk) return reserved;
  // When the parent is itself an attached child, this is the parent's owner, so a grandchild
  // points straight at the thread with the memory. The reservation above was forwarded to the same
  // owner.
  memory_owner_ = parent->GetMemoryOwner();
  SetAreas(memory_owner_->GetCodeBase(), code_at, code_size, memory_owner_->GetStackBase(),
           stack_at, stack_size);
  SetInstructionPointer(initial_ip);
  // Joins the list only after the areas and the instruction pointer are set, so the scheduler does
  // not meet a half-built thread.
  if (GetScheduleMode() == 0) GetListHead()->AppendToList(this);
  attached_ = 1;
  return kResultOk;
}

// Before Attach there is no owner: the child then has no memory at all.

bool DCTChildThread::IsCodeOffset(std::uint32_t offset) const {
  return memory_owner_ != nullptr && memory_owner_->IsCodeOffset(offset);
}

bool DCTChildThread::IsStackOffset(std::uint32_t offset) const {
  return memory_owner_ != nullptr && memory_owner_->IsStackOffset(offset);
}

std::uint32_t DCTChildThread::AllocLocal(std::uint32_t size) {
  return memory_owner_ != nullptr ? memory_owner_->AllocLocal(size) : 0xFFFFFFFF;
}

bool DCTChildThread::FreeLocal(std::uint32_t offset) {
  return memory_owner_ != nullptr && memory_owner_->FreeLocal(offset);
}

std::uint8_t* DCTChildThread::LocalToHost(std::uint32_t offset) {
  return memory_owner_ != nullptr ? memory_owner_->LocalToHost(offset) : nullptr;
}

std::uint32_t DCTChildThread::GetLocalHeapSize() const {
  return memory_owner_ != nullptr ? memory_owner_->GetLocalHeapSize() : 0;
}

std::vector<ProgramTableEntry> DCTChildThread::GetProgramTable(bool whole_tree) const {
  if (whole_tree && memory_owner_ != nullptr) return memory_owner_->GetProgramTable(true);
  // The qualified name calls the base version directly; a virtual call would come back here
  // without end. An unattached child asked for the whole tree also ends up here.
  return CThread::GetProgramTable(false);
}

CThread* DCTChildThread::GetMemoryOwner() {
  // An unattached child names itself, but Attach does not record it as an owner, because
  // ReserveChildArea fails first.
  return memory_owner_ != nullptr ? memory_owner_ : this;
}

ResultCode DCTChildThread::ReserveChildArea(std::uint32_t& code_offset, std::uint32_t& stack_offset,
                                            CThread* child, std::uint32_t code_size,
                                            std::uint32_t stack_size) {
  if (memory_owner_ == nullptr) return kNoRoomInCodeArea;
  return memory_owner_->ReserveChildArea(code_offset, stack_offset, child, code_size, stack_size);
}

bool DCTChildThread::ReleaseChildArea(CThread* child) {
  return memory_owner_ != nullptr && memory_owner_->ReleaseChildArea(child);
}

}  // namespace kve
