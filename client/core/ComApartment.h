// The component runtime for the calling thread while this object lives;
// the framework's, shared with the command-line packer.
#pragma once

#include <comfw/ComApartment.h>

namespace packdesk {

using ComApartment = comfw::ComApartment;

}  // namespace packdesk
