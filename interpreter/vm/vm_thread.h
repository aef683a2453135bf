// CThread: one script thread of the virtual machine. It owns a ring of 32-bit words as its
// evaluation stack, a code area into which program images are appended, a stack area for return
// offsets and frames, an optional local heap, the procedure it waits on, a queue of messages from
// other threads and a timer. All threads of the engine form one singly linked list whose first
// element, the head, has no areas. Child threads derive from CThread and run inside blocks of
// another thread's areas.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/engine/result_code.h"
#include "foundation/text/script_value_source.h"
#include "interpreter/memory/shared_local_heap.h"
#include "interpreter/memory/thread_local_heap.h"
#include "interpreter/run/procedure.h"
#include "interpreter/vm/decoded_loops.h"
#include "interpreter/vm/evaluation_ring.h"

namespace kve {

template <typename Ring>
class DispatchLoop;

inline constexpr ResultCode kAppendProgramFailed = 0x80000000;
inline constexpr ResultCode kNoProgramLoaded = 0x80000001;
inline constexpr ResultCode kNoRoomInCodeArea = 0x80000002;
inline constexpr ResultCode kNoRoomInStackArea = 0x80000003;

inline constexpr std::uint32_t kThreadWaiting = 0x00000001;
inline constexpr std::uint32_t kThreadEnded = 0x80000000;

// One loaded program as reported by CThread::GetProgramTable.
struct ProgramTableEntry {
  std::string name;
  std::uint32_t code_size = 0;
  std::uint32_t code_offset = 0;
};

// The header of a program image: the code starts at header_size and runs code_size bytes.
struct ProgramImageLayout {
  std::uint32_t header_size = 0;
  std::uint32_t code_size = 0;
};
// The layout of an image, or false when the image is shorter than its 8-byte header or its
// header and code run past the end of the data.
bool ReadProgramImageLayout(std::span<const std::uint8_t> image, ProgramImageLayout& layout);

class CThread : public ScriptValueSource {
 public:
  CThread(CThread* list_head, std::uint32_t evaluation_words, std::uint32_t code_size,
          std::uint32_t stack_size, bool with_local_heap, std::uint32_t schedule_mode);
  ~CThread() override;
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Memory that a child thread forwards to its owner.
  virtual bool IsCodeOffset(std::uint32_t offset) const;
  virtual bool IsStackOffset(std::uint32_t offset) const;
  // Offset of a new local block, or 0xFFFFFFFF without a heap or when it cannot grow.
  virtual std::uint32_t AllocLocal(std::uint32_t size);
  virtual bool FreeLocal(std::uint32_t offset);
  // Heap buffer + offset (null without a heap). The address moves when the heap grows.
  virtual std::uint8_t* LocalToHost(std::uint32_t offset);
  virtual std::uint32_t GetLocalHeapSize() const;
  // The loaded programs, newest first; with whole_tree, first those of every child thread in
  // the areas (highest block first), then this thread's own.
  virtual std::vector<ProgramTableEntry> GetProgramTable(bool whole_tree) const;
  virtual CThread* GetMemoryOwner();
  virtual ResultCode ReserveChildArea(std::uint32_t& code_offset, std::uint32_t& stack_offset,
                                      CThread* child, std::uint32_t code_size,
                                      std::uint32_t stack_size);
  virtual bool ReleaseChildArea(CThread* child);

  // Shares this thread's local heap among that many parallel workers (0: no longer shared). The
  // heap grows in place, so no worker's address moves under it.
  void SetLocalHeapShared(std::uint32_t workers);

  // The list.
  CThread* GetListHead() { return list_head_ != nullptr ? list_head_ : this; }
  void AppendToList(CThread* thread);
  // Unlinks and deletes a thread that follows this one; false when it does not.
  bool RemoveFromList(CThread* thread);
  // Deletes every thread after this one, the last first.
  void DeleteFollowingThreads();
  CThread* next() const { return next_; }

  std::uint32_t GetId() const { return id_; }
  std::uint32_t GetScheduleMode() const { return schedule_mode_; }
  std::int32_t GetInterpreterNumber() const { return interpreter_number_; }
  void SetInterpreterNumber(std::int32_t number) { interpreter_number_ = number; }
  std::uint32_t GetChildBlockCount() const { return child_block_count_; }

  // Evaluation stack: a ring without overflow or underflow checks.
  void Push(std::uint32_t value) {
    WrappedEvaluationRing ring = EvaluationRing();
    ring.Push(value);
    evaluation_index_ = ring.index();
  }
  std::uint32_t Pop() final {
    WrappedEvaluationRing ring = EvaluationRing();
    const std::uint32_t value = ring.Pop();
    evaluation_index_ = ring.index();
    return value;
  }
  std::uint32_t GetEvaluationIndex() const { return evaluation_index_; }
  std::uint32_t GetEvaluationCapacity() const {
    return static_cast<std::uint32_t>(evaluation_.size());
  }

  // Code stream. A fetch that would read outside the code area is a fatal script error.
  std::uint8_t FetchOpcode() {
    instruction_start_ = instruction_pointer_;
    return FetchUInt8();
  }
  std::uint8_t FetchUInt8() { return FetchRaw<std::uint8_t>(); }
  std::int8_t FetchInt8() { return static_cast<std::int8_t>(FetchRaw<std::uint8_t>()); }
  std::uint16_t FetchUInt16() { return FetchRaw<std::uint16_t>(); }
  std::int16_t FetchInt16() { return static_cast<std::int16_t>(FetchRaw<std::uint16_t>()); }
  std::uint32_t FetchUInt32() { return FetchRaw<std::uint32_t>(); }
  std::int32_t FetchInt32() { return static_cast<std::int32_t>(FetchRaw<std::uint32_t>()); }
  std::int64_t FetchInt64() { return static_cast<std::int64_t>(FetchRaw<std::uint64_t>()); }
  // A signed LEB128 number, truncated to 32 bits.
  std::int32_t FetchVarInt();
  // A signed LEB128 number N: the width code is N & 3, the value N >> 2 (sign kept).
  std::int32_t FetchTypedValue(std::uint32_t* width_code);
  // Copies n code bytes; false (IP unchanged) when they run past the code area.
  bool FetchBytes(void* destination, std::uint32_t n);
  void SetInstructionPointer(std::uint32_t offset) {
    instruction_start_ = offset;
    instruction_pointer_ = offset;
  }
  std::uint32_t GetInstructionPointer() const { return instruction_pointer_; }
  std::uint32_t GetInstructionStart() const { return instruction_start_; }

  // Stack area. Pushing or popping outside this thread's stack region is a fatal script error.
  void PushStackArea(std::uint32_t value);
  std::uint32_t PopStackArea();
  std::uint32_t GetStackPointer() const { return stack_pointer_; }
  void SetStackPointer(std::uint32_t sp) { stack_pointer_ = sp; }
  std::uint32_t GetStackOffset() const { return stack_region_start_; }
  std::uint32_t GetStackLimit() const { return stack_region_start_ + stack_limit_; }
  std::uint32_t GetCodeLimit() const { return code_region_start_ + code_limit_; }
  std::uint8_t* GetCodeBase() const { return code_base_; }
  std::uint8_t* GetStackBase() const { return stack_base_; }
  // Bytes of the code and stack areas behind the base pointers.
  std::uint32_t GetCodeAreaEnd() const { return code_fetch_end_; }
  // The write generation of the code area the thread runs in, shared with the threads that run in
  // the same area; anything that may write code bytes bumps it.
  CodeWriteGeneration& GetCodeWriteGeneration() const { return *code_write_generation_; }
  // The thread's decoded hot loops, made when first asked for.
  DecodedLoops& GetDecodedLoops() {
    if (decoded_loops_ == nullptr) [[unlikely]]
      decoded_loops_ = std::make_unique<DecodedLoops>();
    return *decoded_loops_;
  }
  std::uint32_t GetStackAreaEnd() const { return stack_area_end_; }

  // Call trace for error reports.
  void PushCallStack() { call_trace_.push_back(instruction_start_); }
  bool PopCallStack();
  // The recorded instruction starts, newest first.
  std::vector<std::uint32_t> GetCallStack() const;

  // State, procedure, messages, timer.
  std::uint32_t GetStateFlags() const { return state_; }
  void AddStateFlags(std::uint32_t bits) { state_ |= bits; }
  void ClearWaiting() { state_ &= ~kThreadWaiting; }
  void SetProcedure(std::unique_ptr<CProcedure> procedure);
  CProcedure* GetProcedure() const { return procedure_.get(); }
  // -1 without a procedure; otherwise the procedure's step result (the procedure is deleted
  // when it is done or failed). Once quitting, the procedure gets one cancel message first.
  std::int32_t PollProcedure(bool quitting);
  bool PostProcedureMessage(std::uint32_t code, std::uint32_t a, std::uint32_t b);
  void PostMessage(std::uint32_t value) { messages_.push_back(value); }
  bool ReceiveMessage(std::uint32_t& value);
  void SetTimer(std::uint32_t ms);
  void AddTimer(std::uint32_t ms) { timer_deadline_ += ms; }
  std::int32_t GetTimerRemaining() const;

  // Programs.
  // Appends the image's code at the bytes used; the offset, or kAppendProgramFailed when the
  // image is malformed or does not fit below the code limit.
  std::uint32_t AppendProgram(std::span<const std::uint8_t> image, std::string_view name);
  // The new count, or kNoProgramLoaded.
  std::uint32_t RemoveLastProgram();
  void FreePrograms();
  std::uint32_t GetProgramCount() const { return program_count_; }
  std::uint32_t GetCodeBytesUsed() const { return code_bytes_used_; }

  // ScriptValueSource: the memory at a script pointer as seen by this thread.
  std::span<char> TranslatePointer(std::uint32_t pointer) override;

 protected:
  void RaiseFatalScriptError(const std::string& message) override;

  // For child threads, which run in blocks of their owner's areas: the bases are the owner's, the
  // regions start at the block offsets, SP starts at the stack block and programs are appended
  // from the code block's start. GetMemoryOwner must already give the owner.
  void SetAreas(std::uint8_t* code_base, std::uint32_t code_region_start, std::uint32_t code_size,
                std::uint8_t* stack_base, std::uint32_t stack_region_start,
                std::uint32_t stack_size);

 private:
  struct ProgramRecord {
    std::string name;
    std::uint32_t code_size = 0;
    std::uint32_t code_offset = 0;
  };
  struct ChildBlock {
    CThread* child = nullptr;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
  };

  // The loop keeps IP, the instruction start, the evaluation index and SP in registers while it
  // runs and stores them back before any handler sees the thread.
  template <typename Ring>
  friend class DispatchLoop;

  WrappedEvaluationRing EvaluationRing() {
    return {evaluation_.data(), static_cast<std::uint32_t>(evaluation_.size()), evaluation_index_};
  }
  template <typename T>
  T FetchRaw() {
    T value;
    CheckFetch(sizeof(T));
    const std::uint8_t* source = code_base_ + instruction_pointer_;
    std::uint8_t* out = reinterpret_cast<std::uint8_t*>(&value);
    for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = source[i];
    instruction_pointer_ += sizeof(T);
    return value;
  }
  void CheckFetch(std::uint32_t width) {
    if (static_cast<std::uint64_t>(instruction_pointer_) + width > code_fetch_end_) {
      ReportInstructionPointerOutOfCode();
    }
  }
  [[noreturn]] void ReportInstructionPointerOutOfCode();
  static bool FindBlockSpot(std::list<ChildBlock>& blocks, std::uint32_t area_size,
                            std::uint32_t size, std::list<ChildBlock>::iterator& before,
                            std::uint32_t& offset);
  void RecomputeLimits();

  CThread* list_head_ = nullptr;
  std::uint32_t id_ = 0;
  CThread* next_ = nullptr;
  std::vector<std::uint32_t> evaluation_;
  std::uint32_t code_area_size_ = 0;
  std::uint32_t code_region_start_ = 0;
  std::uint32_t code_limit_ = 0;
  std::unique_ptr<std::uint8_t[]> code_area_;
  std::uint8_t* code_base_ = nullptr;
  std::uint32_t code_fetch_end_ = 0;  // offsets below this can be fetched from code_base_
  CodeWriteGeneration own_code_write_generation_;
  CodeWriteGeneration* code_write_generation_ = &own_code_write_generation_;
  std::unique_ptr<DecodedLoops> decoded_loops_;
  std::list<ProgramRecord> programs_;  // newest first
  std::uint32_t program_count_ = 0;
  std::uint32_t code_bytes_used_ = 0;
  std::uint32_t stack_area_size_ = 0;
  std::uint32_t stack_region_start_ = 0;
  std::uint32_t stack_limit_ = 0;
  std::unique_ptr<std::uint8_t[]> stack_area_;
  std::uint8_t* stack_base_ = nullptr;
  std::uint32_t stack_area_end_ = 0;  // offsets below this lie in the memory at stack_base_
  std::unique_ptr<ThreadLocalHeap> local_heap_;
  std::unique_ptr<SharedLocalHeap> shared_local_heap_;  // while parallel workers share it
  std::uint32_t schedule_mode_ = 0;
  std::int32_t interpreter_number_ = -1;
  std::vector<std::uint32_t> call_trace_;  // oldest first
  std::unique_ptr<CProcedure> procedure_;
  std::uint32_t cancel_pending_ = 1;
  std::deque<std::uint32_t> messages_;
  std::uint32_t child_block_count_ = 0;
  std::list<ChildBlock> child_code_blocks_;   // descending offsets
  std::list<ChildBlock> child_stack_blocks_;  // descending offsets
  std::uint32_t state_ = 0;
  std::uint32_t evaluation_index_ = 0;
  std::uint32_t instruction_start_ = 0;
  std::uint32_t instruction_pointer_ = 0;
  std::uint32_t stack_pointer_ = 0;
  std::uint32_t timer_deadline_ = 0;
};

// A new thread with a local heap at the end of the list that `any` belongs to.
CThread* CreateScriptThread(CThread* any, std::uint32_t evaluation_words, std::uint32_t code_size,
                            std::uint32_t stack_size);
// The thread with the id after start (start included); null for id 0 or when none has it.
CThread* FindScriptThread(CThread* start, std::uint32_t id);
inline CThread* NextScriptThread(CThread* thread) { return thread->next(); }

}  // namespace kve
