#include "LoadEngine/Stream/LoadWire.hpp"

namespace kestrava::load {

static_assert(LoadWire::openingSize == 29);
static_assert(LoadWire::queryHeaderSize == 1 + 4 + 8 + 4 + 2);

}  // namespace kestrava::load
