/*
 * Keeps the two installed layout functions and passes each job to the matching one. While a
 * function is empty, its call returns 0 and leaves the job as it was.
 */
#include "text/layout/message_text_layout.h"

#include <utility>

namespace kve::layout {
namespace {

MessageTextLayout horizontal_layout;
MessageTextLayout vertical_layout;

std::uint32_t Run(const MessageTextLayout& layout, MessageTextJob* job) {
  return layout ? layout(job) : 0;
}

}  // namespace

void SetMessageTextLayouts(MessageTextLayout horizontal, MessageTextLayout vertical) {
  horizontal_layout = std::move(horizontal);
  vertical_layout = std::move(vertical);
}

std::uint32_t LayoutMessageText(MessageTextJob* job) { return Run(horizontal_layout, job); }

std::uint32_t LayoutMessageTextVertical(MessageTextJob* job) { return Run(vertical_layout, job); }

}  // namespace kve::layout
