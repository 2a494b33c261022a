// The Worst Fit class: a packer behind IOneDBin2 that puts each item into
// the emptiest bin that fits it.
#pragma once

#include <BinIntf.h>

// {4B041AE4-B5B2-48CF-873F-9CB38A6592BC}
inline constexpr comrt::Guid Class_WorstFit{
    0x4B041AE4, 0xB5B2, 0x48CF, {0x87, 0x3F, 0x9C, 0xB3, 0x8A, 0x65, 0x92, 0xBC}};
