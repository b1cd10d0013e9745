#include "LanCore/Peer/PeerOriginProvider.hpp"

#include "LanCore/Peer/PeerOriginError.hpp"

namespace kestrava {

// The interfaces are header-only; this unit keeps the library non-empty and
// checks that the headers stand on their own.

}  // namespace kestrava
