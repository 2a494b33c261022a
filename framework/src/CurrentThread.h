// Which thread is running, as the platform numbers its live threads.
#pragma once

#include <cstdint>

namespace comfw::detail {

std::uintptr_t CurrentThread() noexcept;

}  // namespace comfw::detail
