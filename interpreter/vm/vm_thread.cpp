/*
 * Implements a script thread: its memory areas, its place in the thread list, operand fetching,
 * stack, procedure, timer and loaded programs. Programs grow upwards from the start of the code
 * area while blocks for child threads are handed out from the top, and the code limit keeps the
 * two apart. A child points into its owner's areas through SetAreas, so an owner must outlive its
 * children, and its destructor deletes them first. Offsets are widened to 64 bits in the range
 * checks so that sums near 2^32 do not wrap and pass.
 */
#include "interpreter/vm/vm_thread.h"

#include <algorithm>
#include <cstring>

#include "foundation/numeric/little_endian.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/run/engine_run_state.h"
#include "interpreter/run/parallel_script_run.h"
#include "interpreter/services/queued_file_results.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {
namespace {

// Counts every constructed thread of the process; never reset.
std::uint32_t g_next_thread_id = 0;

}  // namespace

// The sizes are stored before they are judged, so a caller can still read them after a refusal,
// except for data under 8 bytes. The sum is taken in 64 bits: a header of 16 with a code size of
// 0xFFFFFFF8 would wrap to 8 in 32 bits and seem to fit.
bool ReadProgramImageLayout(std::span<const std::uint8_t> image, ProgramImageLayout& layout) {
  if (image.size() < 8) return false;
  layout.header_size = ReadU32Le(image.data());
  layout.code_size = ReadU32Le(image.data() + 4);
  if (layout.header_size < 8) return false;
  return static_cast<std::uint64_t>(layout.header_size) + layout.code_size <= image.size();
}

CThread::CThread(CThread* list_head, std::uint32_t evaluation_words, std::uint32_t code_size,
                 std::uint32_t stack_size, bool with_local_heap, std::uint32_t schedule_mode)
    : list_head_(list_head),
      id_(g_next_thread_id++),
      evaluation_(evaluation_words),
      code_area_size_(code_size),
      code_limit_(code_size),
      code_fetch_end_(code_size),
      stack_area_size_(stack_size),
      stack_limit_(stack_size),
      stack_area_end_(stack_size),
      schedule_mode_(schedule_mode == 1 ? 1 : 0) {
  // With size 0 the base stays null and the fetch end is 0, so a fetch reports an error before it
  // touches the pointer.
  if (code_size != 0) {
    code_area_ = std::make_unique<std::uint8_t[]>(code_size);
    code_base_ = code_area_.get();
  }
  if (stack_size != 0) {
    stack_area_ = std::make_unique<std::uint8_t[]>(stack_size);
    stack_base_ = stack_area_.get();
  }
  if (with_local_heap) local_heap_ = std::make_unique<ThreadLocalHeap>();
}

CThread::~CThread() {
  ForgetExclusiveThread(this);
  ForgetQueuedFileResults(*this);
  // Child threads run inside this thread's areas, so they go first. A child normally gives its
  // blocks back when it is deleted; the record is dropped here in any case.
  while (!child_code_blocks_.empty()) {
    CThread* child = child_code_blocks_.front().child;
    // Searched from the head: this thread may already be unlinked from the list.
    GetListHead()->RemoveFromList(child);
    // Dropping the record is what lets the loop end: a child that was not found in the list would
    // otherwise stay at the front for ever.
    if (!child_code_blocks_.empty() && child_code_blocks_.front().child == child) {
      ReleaseChildArea(child);
    }
  }
}

void CThread::SetAreas(std::uint8_t* code_base, std::uint32_t code_region_start,
                       std::uint32_t code_size, std::uint8_t* stack_base,
                       std::uint32_t stack_region_start, std::uint32_t stack_size) {
  code_base_ = code_base;
  code_region_start_ = code_region_start;
  code_area_size_ = code_size;
  code_limit_ = code_size;
  // Usage is counted as an offset from the owner's base, not from the block's start, so the first
  // program of a block at 0x1000 lands at 0x1000.
  code_bytes_used_ = code_region_start;
  // Fetching is bounded by the end of the owner's area, not by the child's block, so a child can
  // also run code that lies elsewhere in that area.
  code_fetch_end_ = GetMemoryOwner()->GetCodeAreaEnd();
  code_write_generation_ = &GetMemoryOwner()->GetCodeWriteGeneration();
  stack_base_ = stack_base;
  stack_region_start_ = stack_region_start;
  stack_area_size_ = stack_size;
  stack_limit_ = stack_size;
  stack_area_end_ = GetMemoryOwner()->GetStackAreaEnd();
  stack_pointer_ = stack_region_start;
}

bool CThread::IsCodeOffset(std::uint32_t offset) const {
  // Just the upper end is tested: with a region start of 0x1000 and a size of 0x200, offsets below
  // 0x1200 pass, those before the region included.
  return static_cast<std::uint64_t>(offset) <
         static_cast<std::uint64_t>(code_region_start_) + code_area_size_;
}

bool CThread::IsStackOffset(std::uint32_t offset) const {
  return static_cast<std::uint64_t>(offset) <
         static_cast<std::uint64_t>(stack_region_start_) + stack_area_size_;
}

std::uint32_t CThread::AllocLocal(std::uint32_t size) {
  if (!local_heap_) return 0xFFFFFFFF;
  if (!shared_local_heap_) return local_heap_->Allocate(size);
  return shared_local_heap_->Allocate(size, ParallelScriptWorkerIndex());
}

bool CThread::FreeLocal(std::uint32_t offset) {
  if (!local_heap_) return false;
  if (!shared_local_heap_) return local_heap_->Free(offset);
  return shared_local_heap_->Free(offset, ParallelScriptWorkerIndex());
}

void CThread::SetLocalHeapShared(std::uint32_t workers) {
  if (!local_heap_) return;
  // The old sharing object goes before a new one is built over the same heap, so two never manage
  // it together.
  shared_local_heap_.reset();
  if (workers != 0) shared_local_heap_ = std::make_unique<SharedLocalHeap>(*local_heap_, workers);
}

std::uint8_t* CThread::LocalToHost(std::uint32_t offset) {
  if (!local_heap_) return nullptr;
  return local_heap_->data() + offset;
}

std::uint32_t CThread::GetLocalHeapSize() const { return local_heap_ ? local_heap_->size() : 0; }

std::vector<ProgramTableEntry> CThread::GetProgramTable(bool whole_tree) const {
  std::vector<ProgramTableEntry> table;
  if (whole_tree) {
    for (const ChildBlock& block : child_code_blocks_) {
      std::vector<ProgramTableEntry> child = block.child->GetProgramTable(false);
      table.insert(table.end(), child.begin(), child.end());
    }
  }
  for (const ProgramRecord& record : programs_) {
    table.push_back({record.name, record.code_size, record.code_offset});
  }
  return table;
}

CThread* CThread::GetMemoryOwner() { return this; }

// Searches from the top of the area downwards for the first gap that is large enough; `blocks`
// must be in descending order of offset, and inserting at `before` keeps it so. Example: area
// 0x1000, blocks of 0x400 at 0xC00 and 0x400, wanted size 0x200. Nothing fits above the first
// block, so top becomes 0xC00; the second ends at 0x800, the gap suffices, and the offset is 0xC00
// - 0x200 = 0xA00.
bool CThread::FindBlockSpot(std::list<ChildBlock>& blocks, std::uint32_t area_size,
                            std::uint32_t size, std::list<ChildBlock>::iterator& before,
                            std::uint32_t& offset) {
  std::uint64_t top = area_size;
  before = blocks.begin();
  for (; before != blocks.end(); ++before) {
    if (static_cast<std::uint64_t>(before->offset) + before->size + size <= top) break;
    top = before->offset;
  }
  if (top < size) return false;
  offset = static_cast<std::uint32_t>(top - size);
  return true;
}

// Both spots are found before either list is changed, so a refusal for lack of stack leaves no
// code block reserved.
ResultCode CThread::ReserveChildArea(std::uint32_t& code_offset, std::uint32_t& stack_offset,
                                     CThread* child, std::uint32_t code_size,
                                     std::uint32_t stack_size) {
  std::list<ChildBlock>::iterator code_before;
  std::uint32_t code_at = 0;
  // A gap that starts below the bytes used would lay the child's block over this thread's own
  // programs.
  if (!FindBlockSpot(child_code_blocks_, code_area_size_, code_size, code_before, code_at) ||
      code_at < code_bytes_used_) {
    return kNoRoomInCodeArea;
  }
  std::list<ChildBlock>::iterator stack_before;
  std::uint32_t stack_at = 0;
  if (!FindBlockSpot(child_stack_blocks_, stack_area_size_, stack_size, stack_before, stack_at)) {
    return kNoRoomInStackArea;
  }
  ++child_block_count_;
  child_code_blocks_.insert(code_before, {child, code_at, code_size});
  child_stack_blocks_.insert(stack_before, {child, stack_at, stack_size});
  code_offset = code_at;
  stack_offset = stack_at;
  RecomputeLimits();
  return kResultOk;
}

// The lowest child block caps the limit, and without blocks the whole area is free. AppendProgram
// tests against the code limit, which keeps the owner's programs below its children.
void CThread::RecomputeLimits() {
  code_limit_ = code_area_size_;
  for (const ChildBlock& block : child_code_blocks_)
    code_limit_ = std::min(code_limit_, block.offset);
  stack_limit_ = stack_area_size_;
  for (const ChildBlock& block : child_stack_blocks_) {
    stack_limit_ = std::min(stack_limit_, block.offset);
  }
}

bool CThread::ReleaseChildArea(CThread* child) {
  auto owned_by_child = [child](const ChildBlock& block) { return block.child == child; };
  bool found = false;
  if (auto it = std::find_if(child_code_blocks_.begin(), child_code_blocks_.end(), owned_by_child);
      it != child_code_blocks_.end()) {
    child_code_blocks_.erase(it);
    found = true;
  }
  if (auto it =
          std::find_if(child_stack_blocks_.begin(), child_stack_blocks_.end(), owned_by_child);
      it != child_stack_blocks_.end()) {
    child_stack_blocks_.erase(it);
    found = true;
  }
  // A child has a record in both lists but counts as one block, so the count drops once; a second
  // call finds nothing and returns false.
  if (found) --child_block_count_;
  return found;
}

void CThread::AppendToList(CThread* thread) {
  CThread* last = this;
  while (last->next_ != nullptr) last = last->next_;
  last->next_ = thread;
}

bool CThread::RemoveFromList(CThread* thread) {
  // The search starts behind this thread, so a thread cannot remove itself.
  for (CThread* before = this; before->next_ != nullptr; before = before->next_) {
    if (before->next_ != thread) continue;
    // The thread is unlinked before it is deleted because its destructor may walk and change the
    // same list to remove its children.
    before->next_ = thread->next_;
    thread->next_ = nullptr;
    delete thread;
    return true;
  }
  return false;
}

void CThread::DeleteFollowingThreads() {
  while (next_ != nullptr) {
    // The last thread is looked up afresh on each pass, since the destructor of the one just
    // deleted may have removed others from the list.
    CThread* before_last = this;
    while (before_last->next_->next_ != nullptr) before_last = before_last->next_;
    CThread* last = before_last->next_;
    before_last->next_ = nullptr;
    delete last;
  }
}

// Gathers 7 bits per byte, lowest first, while bit 7 is set. Bytes 0x80 0x7F give 0x3F80 with
// shift 14; bit 6 of the last byte is the sign, so the bits from 14 up are set and the result is
// -128. Bytes past bit 31 add nothing but are still consumed, which leaves IP behind the whole
// number.
std::int32_t CThread::FetchVarInt() {
  std::uint32_t result = 0;
  std::uint32_t shift = 0;
  std::uint8_t byte = 0;
  do {
    byte = FetchUInt8();
    if (shift < 32) result |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
    shift += 7;
  } while ((byte & 0x80) != 0);
  // Shifting by 32 or more is undefined, and by then no upper bits are left to fill.
  if ((byte & 0x40) != 0 && shift < 32) result |= ~0u << shift;
  return static_cast<std::int32_t>(result);
}

std::int32_t CThread::FetchTypedValue(std::uint32_t* width_code) {
  const std::int32_t number = FetchVarInt();
  if (width_code != nullptr) *width_code = static_cast<std::uint32_t>(number) & 3;
  // The right shift keeps the sign: N = -6 has width code 2 and value -2.
  return number >> 2;
}

bool CThread::FetchBytes(void* destination, std::uint32_t n) {
  if (n == 0) return true;
  const std::uint64_t end = static_cast<std::uint64_t>(instruction_pointer_) + n;
  // The last byte is tested rather than the end, so a copy that finishes exactly at the region's
  // end passes. Its offset must fit 32 bits before the cast, or it would wrap to a low, valid one.
  if (end - 1 > 0xFFFFFFFFull || !IsCodeOffset(static_cast<std::uint32_t>(end - 1)) ||
      end > code_fetch_end_) {
    return false;
  }
  // The destination may lie in the code being read (a script copying code over itself).
  std::memmove(destination, code_base_ + instruction_pointer_, n);
  instruction_pointer_ += n;
  return true;
}

void CThread::ReportInstructionPointerOutOfCode() {
  ReportFatalScriptErrorF(*this, "IPにコード領域のサイズを超える値 [ $%X ] が設定されました",
                          instruction_pointer_);
}

void CThread::PushStackArea(std::uint32_t value) {
  const std::uint64_t region_end =
      static_cast<std::uint64_t>(stack_region_start_) + stack_area_size_;
  // Scripts can set SP freely, so it is checked at each push: against the region start, and
  // against the nearer of the region's end and the end of the memory behind the base.
  if (stack_pointer_ < stack_region_start_ ||
      static_cast<std::uint64_t>(stack_pointer_) + 4 >
          std::min<std::uint64_t>(region_end, stack_area_end_)) {
    kve::ReportFatalScriptError("スタック領域が不足しています", *this);
  }
  WriteU32Le(stack_base_ + stack_pointer_, value);
  stack_pointer_ += 4;
}

std::uint32_t CThread::PopStackArea() {
  const std::uint64_t region_end =
      static_cast<std::uint64_t>(stack_region_start_) + stack_area_size_;
  // A whole word must lie between the region start and SP: with a start of 0x100, an SP of 0x102
  // is refused, as the pop would read from below the region.
  if (stack_pointer_ < static_cast<std::uint64_t>(stack_region_start_) + 4 ||
      stack_pointer_ > std::min<std::uint64_t>(region_end, stack_area_end_)) {
    ReportFatalScriptErrorF(*this, "SPにスタック領域のサイズを超える値 [ $%X ] が設定されました",
                            stack_pointer_);
  }
  stack_pointer_ -= 4;
  return ReadU32Le(stack_base_ + stack_pointer_);
}

bool CThread::PopCallStack() {
  if (call_trace_.empty()) return false;
  call_trace_.pop_back();
  return true;
}

std::vector<std::uint32_t> CThread::GetCallStack() const {
  return {call_trace_.rbegin(), call_trace_.rend()};
}

void CThread::SetProcedure(std::unique_ptr<CProcedure> procedure) {
  // A procedure still held from before is destroyed by this assignment. The waiting flag goes with
  // the new one until PollProcedure sees it finish.
  procedure_ = std::move(procedure);
  state_ |= kThreadWaiting;
}

std::int32_t CThread::PollProcedure(bool quitting) {
  if (!procedure_) return -1;
  // The pending mark belongs to the thread and is cleared after the post, so further polls while
  // quitting do not repeat the cancel message.
  if (quitting && cancel_pending_ == 1) {
    procedure_->PostMessage(kProcedureCancel, 0, 0);
    cancel_pending_ = 0;
  }
  std::int32_t result;
  try {
    result = procedure_->Step();
  } catch (...) {
    // A step that ended the script (a fatal error) is the procedure's last: the engine, which
    // steps waiting threads until it quits, must not meet the same failure again.
    procedure_.reset();
    ClearWaiting();
    throw;
  }
  // Here 1 and -1 end the wait; other results keep the procedure and the waiting flag for the next
  // poll.
  if (result == 1 || result == -1) {
    procedure_.reset();
    ClearWaiting();
  }
  return result;
}

bool CThread::PostProcedureMessage(std::uint32_t code, std::uint32_t a, std::uint32_t b) {
  if (!procedure_) return false;
  procedure_->PostMessage(code, a, b);
  return true;
}

bool CThread::ReceiveMessage(std::uint32_t& value) {
  if (messages_.empty()) return false;
  value = messages_.front();
  messages_.pop_front();
  return true;
}

void CThread::SetTimer(std::uint32_t ms) { timer_deadline_ = GetEngineMilliseconds() + ms; }

std::int32_t CThread::GetTimerRemaining() const {
  // The difference is taken modulo 2^32 and then read as signed, so a wrap of the clock does no
  // harm: deadline 0x10 at time 0xFFFFFFF0 leaves 32 ms. A passed deadline is negative and becomes
  // 0; a delay of 2^31 ms or more would look passed too.
  const std::int32_t left = static_cast<std::int32_t>(timer_deadline_ - GetEngineMilliseconds());
  return std::max(left, 0);
}

std::uint32_t CThread::AppendProgram(std::span<const std::uint8_t> image, std::string_view name) {
  ProgramImageLayout layout;
  if (!ReadProgramImageLayout(image, layout)) return kAppendProgramFailed;
  if (static_cast<std::uint64_t>(code_bytes_used_) + layout.code_size > GetCodeLimit() ||
      static_cast<std::uint64_t>(code_bytes_used_) + layout.code_size > code_fetch_end_) {
    return kAppendProgramFailed;
  }
  const std::uint32_t offset = code_bytes_used_;
  if (layout.code_size != 0) {
    std::memcpy(code_base_ + offset, image.data() + layout.header_size, layout.code_size);
    code_write_generation_->Bump();
  }
  // Newest first is what RemoveLastProgram relies on: the front record must be the one that ends
  // at the bytes used.
  programs_.push_front({std::string(name), layout.code_size, offset});
  code_bytes_used_ += layout.code_size;
  ++program_count_;
  return offset;
}

std::uint32_t CThread::RemoveLastProgram() {
  if (programs_.empty()) return kNoProgramLoaded;
  // Programs lie back to back, so taking off the newest one's size gives its start: 0x300 used
  // less 0x80 is 0x280, where the next append writes.
  code_bytes_used_ -= programs_.front().code_size;
  programs_.pop_front();
  return --program_count_;
}

void CThread::FreePrograms() {
  programs_.clear();
  program_count_ = 0;
}

std::span<char> CThread::TranslatePointer(std::uint32_t pointer) {
  // The qualified name is needed because this member hides the free function of the same name.
  const std::span<std::uint8_t> memory = kve::TranslatePointer(pointer, *this);
  return {reinterpret_cast<char*>(memory.data()), memory.size()};
}

void CThread::RaiseFatalScriptError(const std::string& message) {
  kve::ReportFatalScriptError(message, *this);
}

CThread* CreateScriptThread(CThread* any, std::uint32_t evaluation_words, std::uint32_t code_size,
                            std::uint32_t stack_size) {
  CThread* last = any;
  while (last->next() != nullptr) last = last->next();
  // `any` may stand anywhere in the list. If the head is the sole element, GetListHead gives the
  // head itself, so the new thread still gets the right head.
  CThread* thread =
      new CThread(last->GetListHead(), evaluation_words, code_size, stack_size, true, 0);
  last->AppendToList(thread);
  return thread;
}

CThread* FindScriptThread(CThread* start, std::uint32_t id) {
  // Ids count from 0, so the first thread constructed in the process cannot be found by id; 0 is
  // also what a failed LoadProgramIntoThread returns, and looking that up gives null.
  if (id == 0) return nullptr;
  for (CThread* thread = start; thread != nullptr; thread = thread->next()) {
    if (thread->GetId() == id) return thread;
  }
  return nullptr;
}

}  // namespace kve
